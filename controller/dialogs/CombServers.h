#pragma once
// Server selection: a combo box of the configured servers by name, each
// carrying its server id and drawn in the colour of its state. In mapping
// mode the first entry is "No mapping" and the local server is not offered.

#include <QString>
#include <QWidget>

class QHBoxLayout;
class UIComboBox;

namespace Ui {
struct CombServers {
    QHBoxLayout *horizontalLayout = nullptr;
    UIComboBox *m_combServers = nullptr;
    void setupUi(QWidget *w);
};
}  // namespace Ui

class CombServers : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *kNoMapping = "No mapping";

    explicit CombServers(QWidget *parent = nullptr);

    void setMappingMode() { m_bMappingMode = true; }
    bool mappingMode() const { return m_bMappingMode; }

    Ui::CombServers ui;

signals:
    void sigIndexChanged(int index);

public slots:
    // Rebuilds the entries from the settings and selects strId (the
    // previous choice when empty); bAddServer selects silently.
    void initCombServers(QString strId = QString(), bool bAddServer = false);
    // Adds or refreshes the entry of one server; the choice stays, silently.
    void combServersChanged(QString strServerId);

private:
    QString currentId() const;
    int indexOfId(const QString &id) const;

    bool m_bMappingMode = false;
};
