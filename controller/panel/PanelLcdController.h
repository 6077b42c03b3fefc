#pragma once
// The writing side of one panel's LCD: owns the LCD state, the main
// screen-mode view and any compact views, and changes the state (soft keys,
// title, cursor, channel texts, server page, extended messages), emitting
// the state's signal after each change.

#include <QByteArray>
#include <QDataStream>
#include <QList>
#include <QMap>
#include <QObject>
#include <QStringList>
#include <QVariant>

#include <vector>

#include "PanelLcdState.h"

class PanelLcdView;
class QWidget;

class PanelLcdController : public QObject {
    Q_OBJECT
public:
    PanelLcdController();
    ~PanelLcdController() override;

    PanelLcdState &state() { return m_state; }
    const PanelLcdState &state() const { return m_state; }
    PanelLcdView *mainView() const { return m_pMainView; }
    const std::vector<PanelLcdView *> &views() const { return m_views; }

    void setSoftKey(int menu, int key, const SoftKeyInfo &info);
    void setTitle(const QString &text);
    void setCursor(int value);
    void showMessage(const QString &text, int timeoutMs);
    QWidget *addView(int layoutMode, bool screenMode);
    void removeView(QWidget *view);
    // -2 while the panel's picture belongs in the browser, -1 otherwise.
    void setViewMode(int mode) { m_iViewMode = mode; }
    int viewMode() const { return m_iViewMode; }
    void setServers(const QStringList &servers) { m_servers = servers; }
    const QStringList &servers() const { return m_servers; }
    void updateServerList(int page);
    void setPgmInfoState(int pgm, bool value);
    void setPgmInfo(int pgm, const QString &text);
    void setPgmInfoAll(const QString &text);

    void showFKeyList(const QStringList &list);
    void showMsgExList(const QStringList &list);
    void setMsgExIndex(int value);
    void showRating(int value);
    void showMsgExMap(const QList<QVariant> &results, int value, const QMap<qint32, QString> &texts);
    void showMsgExSelection(int value);
    // Codes 6 and 7: the search's From and To dates.
    void showMsgExText(int code, const QString &text);

signals:
    void sigShowTitle(QString strMsg);
    void sigServersChanged(QStringList servers);

private:
    // Starts a new extended message: the writer's bytes and status cleared.
    QDataStream &beginMsgEx(qint32 code);
    void endMsgEx();

    PanelLcdState m_state;
    PanelLcdView *m_pMainView;
    std::vector<PanelLcdView *> m_views;
    QStringList m_servers;
    int m_iViewMode = -1;
    QByteArray m_msgExBytes;
    QDataStream m_msgExStream;
};
