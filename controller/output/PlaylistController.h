#pragma once
// Thin playlist controller: the panel it belongs to, the one or two output
// channels it drives, its current playlist location and the browser. The
// editing, preview and play-out of playlists come with the controller's
// playlist work; until then it holds what the main controller creates,
// names, lists and asks.

#include <QObject>
#include <QString>

#include "ClipNum.h"

class PanelController;
class PgmController;
class Playlist;
class UIBrowser;

class PlaylistController : public QObject {
    Q_OBJECT
public:
    PlaylistController(PanelController *panel, PgmController *first, PgmController *second);

    PanelController *panel() const { return m_pPanel; }
    PgmController *firstPgm() const { return m_pPgm1; }
    PgmController *secondPgm() const { return m_pPgm2; }
    void setBrowser(UIBrowser *browser) { m_pBrowser = browser; }
    UIBrowser *browser() const { return m_pBrowser; }

    // Follows the browser's storyboard, or (null) none; logs the choice.
    void connectStoryBoard(QObject *storyBoard);
    QObject *storyBoard() const { return m_pStoryBoard; }

    // The local playlist at the current location; null when there is none.
    Playlist *curPlaylist() const;
    ClipLoc curLocation() const { return m_curLoc; }
    void setCurPlaylist(const ClipLoc &loc, bool takeHold, bool refresh);
    bool hasAuxClip() const;
    bool usesClip(const QString &serverId, const ClipNum &clip) const;
    int activePos() const { return m_iActivePos; }
    void setActivePos(int pos) { m_iActivePos = pos; }
    int state() const { return m_iState; }
    // The view refresh the repository's changes ask for; counted until the
    // storyboard exists.
    void refreshPlaylistView(bool storyBoardVisible, bool keepCursor, bool reload);
    int viewRefreshCount() const { return m_iViewRefreshes; }

public slots:
    void loadPlaylistDone(ClipLoc iPlaylist, bool bSucceed, QString strMsg);

signals:
    void sigPlaylistLimitReached(const ClipLoc &loc);

private:
    PanelController *m_pPanel;
    PgmController *m_pPgm1;
    PgmController *m_pPgm2;
    UIBrowser *m_pBrowser = nullptr;
    QObject *m_pStoryBoard = nullptr;
    ClipLoc m_curLoc;
    int m_iActivePos = 0;
    int m_iState = 0;
    int m_iViewRefreshes = 0;
};
