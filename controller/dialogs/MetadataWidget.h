#pragma once
// The metadata and search view of the clip dialogs, as far as the panel LCD
// drives it: title, function-key page, selection list with its mask,
// rating, the search's From and To texts, the result table and an entry
// line. The clip dialogs complete it.

#include <QList>
#include <QMap>
#include <QStringList>
#include <QVariant>
#include <QWidget>

class QLabel;
class QLineEdit;
class QSpacerItem;
class QTableWidget;
class QVBoxLayout;

class MetadataWidget : public QWidget {
    Q_OBJECT
public:
    explicit MetadataWidget(QWidget *parent = nullptr);

    void setSearchResults(const QList<QVariant> &results);
    void setFunctionKeyText(int label, const QString &text);
    void setSelectionList(const QStringList &texts);
    void setSelectionMask(int mask);
    void setFromText(const QString &text);
    void setToText(const QString &text);
    void showSearchValue(int value, const QMap<qint32, QString> &texts);

    int m_iDateMode = 0;  // 1 while a date is typed
    int m_iAction = 0;
    QLabel *m_labelTitle = nullptr;
    QWidget *m_fkeyPage = nullptr;
    QList<QLabel *> m_fkeyLabels;
    QWidget *m_searchArea = nullptr;
    QList<QLabel *> m_selectionLabels;
    QLabel *m_labelFrom = nullptr;
    QLabel *m_labelTo = nullptr;
    QLabel *m_labelRating = nullptr;
    QLineEdit *m_editEntry = nullptr;
    QTableWidget *m_tblResult = nullptr;
    QSpacerItem *m_bottomSpacer = nullptr;
    QVBoxLayout *m_layout = nullptr;
    int m_iSearchValue = 0;
    QMap<qint32, QString> m_searchTexts;
};
