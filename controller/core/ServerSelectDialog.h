#pragma once
// Picks one server out of the configured servers, in pages of ten next to
// the function keys F1 to F10, and one of four modes. The owners fill it,
// move the selection and read the result.

#include <QStringList>

#include "ConfirmDialog.h"

class QLabel;

class ServerSelectDialog : public ConfirmDialog {
    Q_OBJECT
public:
    explicit ServerSelectDialog(PanelController *panel = nullptr);

    void setServerLabels(const QStringList &texts);
    bool isPositionFilled(int pos) const;
    void highlightServer(int pos);
    void updateModeLabels(int mode);
    void showPage(int page);
    void updatePageButtons();
    void nextPage();
    int pageCount() const;
    QLabel *nameLabel(int pos) const;
    QLabel *modeLabel(int mode) const;
    QLabel *prevLabel() const { return m_labelPrev; }
    QLabel *nextLabel() const { return m_labelNext; }

    int m_iSelectedPos = 0;
    int m_iMode = 0;
    int m_iPage = 0;
    QStringList m_listServers;
    int m_iLocalPos = 0;

public slots:
    void slotServerSelected(int iServer);
    void slotUpdateServers(QStringList servers);

private:
    QLabel *m_labelPrev = nullptr;
    QLabel *m_labelNext = nullptr;
};
