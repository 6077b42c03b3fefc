#pragma once
// The on-screen image of one panel's LCD. It renders a PanelLcdState and
// never writes to it: in screen mode it fills a monitor with large fonts;
// compact views sit in the browser window in layout mode 0 or 1.

#include <QHash>
#include <QImage>
#include <QList>
#include <QString>
#include <QWidget>

#include "LcdMenuBase.h"

class PanelLcdState;
class QLabel;
class QScreen;
class QTableWidget;
class SettingData;
class SoftKeyLabel;

class PanelLcdView : public QWidget {
    Q_OBJECT
public:
    explicit PanelLcdView(bool screenMode);
    ~PanelLcdView() override;

    void setState(PanelLcdState *state);
    void setLayoutMode(int mode);
    void showMessage(const QString &text, int timeoutMs);
    void hideMessage();
    void setScreen(QScreen *screen);
    void identifyScreen();

    // How long a monitor identification shows (3000 ms; tests shorten it).
    static void setIdentifyTimeoutMs(int ms);

    // Read-only access for the window that hosts a view and for tests.
    const LcdMenuBase &form() const { return ui; }
    QLabel *messageOverlay() const { return m_lblMessage; }
    QTableWidget *playlistTable() const { return m_tblPlaylist; }
    const QList<QLabel *> &serverLabels() const { return m_serverLabels; }
    SoftKeyLabel *softKeyLabel(int menu, int key) const { return m_softKeyLabels.value((menu << 16) | key); }
    bool isScreenMode() const { return m_bScreenMode; }
    int layoutMode() const { return m_iLayoutMode; }
    bool identifying() const { return m_iIdentifyTimer != -1; }
    QString pgmLabel() const { return m_strPgmLabel; }
    QString remainText() const { return m_strRemain; }
    int activePos() const { return m_iActivePos; }

public slots:
    void slotPgmInfoChanged(int iPgm);
    void slotPageChanged();
    void slotBankChanged();
    void slotActionChanged();
    void slotMenuChanged();
    void slotMsgChanged();
    void slotTitleChanged();
    void slotPlaylistChanged();
    void slotSoftKeyChanged(int iMenu, int iKey);
    void slotPlaylistClipChanged(int iIndex);
    void slotClipsLocChanged();
    void slotCursorChanged();
    void screenRemoved();
    void serverChanged();
    void serverListChanged();
    void slotServerChanged();
    void slotSearchResultChanged();
    void slotMsgExChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    void connectState(bool on);
    bool settingsMode() const;
    void initScreenMode();
    void arrangeTextArea();
    void updateAreas();
    void showPageLine();
    void showTitle();
    void updateCursorMark();
    void showMessageLine();
    void refreshSoftKey(int menu, int key);
    void placeMessage();
    void showPgmInfos();
    void arrangeChannelArea();
    void refreshPlaylist();
    void showPlaylistLine();
    void fillPlaylistTable();
    bool handleMsgCommand(const QString &msg);
    bool cursorMarkShown() const;

    PanelLcdState *m_pState = nullptr;
    SettingData *m_pSetting = nullptr;
    bool m_bScreenReady = false;
    QHash<int, SoftKeyLabel *> m_softKeyLabels;
    QLabel *m_lblMessage = nullptr;
    int m_iMsgTimer = -1;
    QList<QLabel *> m_serverLabels;
    LcdMenuBase ui;
    QTableWidget *m_tblPlaylist = nullptr;
    QScreen *m_pScreen = nullptr;
    bool m_bScreenMode;
    int m_iLayoutMode = 0;
    int m_iIdentifyTimer = -1;
    QString m_strSavedMsg;
    QString m_strRemain;
    QImage m_imgAudio;
    QImage m_imgLoop;
    int m_iActivePos = 0;
    int m_iMsgTimeout = 0;
    QString m_strPgmLabel = QStringLiteral("PGM1");
};
