#pragma once
// The operator's side of one current playlist: which playlist of the
// repository is edited or played, where its cursor stands, the insertions
// (tried on a scratch copy first), the load on the channel with pre- and
// post-roll, and the play-out with the server's jumps. One object serves the
// main window's storyboard and one each enabled control panel. GUI thread
// only.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVector>

#include <functional>

#include "ClipNum.h"
#include "Playlist.h"
#include "ServerClipId.h"
#include "TimeCode.h"

class AppClipManager;
class AppClipObj;
class ChannelPanel;
class PgmController;
class PlaylistMng;
class PlaylistBoard;
class ChannelDisplay;

class PlaylistController : public QObject {
    Q_OBJECT
public:
    // Called once: whether items went in, the first position (-1: none),
    // whether the high-frame-rate question was asked.
    using InsertCallback = std::function<void(bool bOk, int iPos, bool bExtra)>;
    // A question for the operator; exactly one of the answers is called.
    using AskFn = std::function<void(const QString &text, std::function<void()> yes, std::function<void()> no)>;
    // The "Caution" dialog of a controller without a panel.
    using CautionFn = std::function<void(const QString &text)>;

    PlaylistController(ChannelPanel *pPanel, PgmController *pPgm, PgmController *pPrv);
    ~PlaylistController() override;

    // The operator's questions and cautions; the main controller's dialogs by
    // default.
    static void setPrompts(AskFn ask, CautionFn caution);
    static void ask(const QString &text, std::function<void()> yes, std::function<void()> no);

    void setPgmControllers(PgmController *pPgm, PgmController *pPrv);
    void connectStoryBoard(PlaylistBoard *pBoard);
    void updateStoryBoardTitle();
    void setBrowser(ChannelDisplay *browser) { m_pBrowser = browser; }
    ChannelDisplay *browser() const { return m_pBrowser; }
    PlaylistBoard *storyBoard() const { return m_pStoryBoard; }
    ChannelPanel *ownPanel() const { return m_pOwnPanel; }
    PgmController *firstPgm() const { return m_pPgm; }
    PgmController *secondPgm() const { return m_pPrv; }

    // --- current playlist and cursor ---
    void setCurPlaylist(const ClipLoc &loc, bool bCreate, bool bCheckPreRoll);
    void disconnectPlaylist();
    Playlist *curPlaylist() const { return m_pCurPlaylist.data(); }
    ClipLoc curLocation() const { return m_curLoc; }
    int cursor() const { return m_iCursor; }
    int activePos() const { return m_iCursor; }
    void setActivePos(int pos) { m_iCursor = pos; }
    int cuePos() const { return m_iCuePos; }
    bool isLoading() const { return m_bLoading; }
    bool inPlayout() const { return m_bInPlayout; }
    int preRoll() const { return m_iPreRoll; }
    int postRoll() const { return m_iPostRoll; }
    void selectItem(int iPos, bool bFromTop);
    void refreshPlaylistView(bool bRebuild, int iScrollTo, bool bLcd);
    // The panel of this object: its own, the one controlling a channel, or
    // (with fallback) the one showing the channel.
    ChannelPanel *panel(bool bFallback) const;

    // --- queries of the panel commands ---
    bool usesClip(const QString &serverId, const ClipNum &clip) const;
    bool isAllLocalEditable() const;
    bool isPlaylistComplete() const;
    QVector<ServerClipId> localClipIds(bool bDummyOnly) const;

    // --- editing ---
    PlaylistItem makeItem(const AppClipObj *clip) const;
    bool canAddClip(Playlist *pl, const AppClipObj *clip) const;
    bool canInsertPlaylist(Playlist *pSrc) const;
    void insertItems(Playlist *pl, int iPos, const QVector<PlaylistItem> &items, int as, InsertCallback callback,
                     bool bUseInsertMode, bool bMarkFirst);
    // The preview channel's clip (its playlist item with that item's in and
    // out points, else the loaded clip) at the end or at the cursor.
    void insertClipAt(bool bAtEnd);
    void insertClipAtCursor(AppClipObj *clip);
    void insertClips(int iPos, const QVector<AppClipObj *> &clips, InsertCallback callback);
    void showEditError(int iCode);

    // --- loading ---
    void updateRollDurations();
    void loadCurrentPlaylist(int iItem, int iOffset, bool bAutoPreview1stClip, int iCueTc);
    bool hasDisconnectedItems(bool bCheck);
    void refreshItemClips(bool bKeepDisconnected, bool bApply);
    void loadWithRolls(bool bAutoPreview1stClip);
    void sendLoad(Playlist *pl, bool bAutoPreview1stClip);

    // --- play-out ---
    void afterPlaylistChange();
    // Every entry of the storyboard's row rewritten from the playlist, then
    // its split marks.
    void refreshAllItems(Playlist *pl);
    void enterPlayout();
    void exitPlayout(bool bStop);
    void resetPlayoutPosition(int iItem);
    void onPlaylistJump(int iType, int iStartFrame, int iCount);
    void previewNextItem(int iItem);
    bool canSkip();
    void updateCutoutState();

    // A clip made from marks replaces the item it was made from.
    void addMadeClip(int iPos, AppClipObj *clip, int iIn, int iOut);
    // The channel gets the playlist's items as whole clips (the trims).
    void reloadForTrim();
    void resetForChannelSwitch();

    // --- melting the playlist into a clip ---
    // Packed timecodes of a melt started at a timecode.
    struct MeltRange {
        int zero = 0;
        int startTc = 0;
        int endTc = 0;
        int preRollTc = 0;
        int postRollTc = 0;
    };
    // code 1 no playlist or channel, 2 an item missing on its server, 3 the
    // recording room is too small.
    bool canMelt(int *pCode);
    QString meltRemainingText(int iFrames) const;
    bool meltRange(int iStartTc, MeltRange *out);

    // Edit action under way; the trims are 23 and 24.
    int action() const { return m_iAction; }
    void cancelAction();

    // --- two-press edit actions and trims ---
    // A first press takes a snapshot of the cursor item, a second press of
    // the same code applies the snapshot; 0 ends an action unapplied.
    void doAction(int iAction);
    void setAllItems(bool bAll) { m_bAllItems = bAll; }
    bool allItems() const { return m_bAllItems; }
    void setSwapMode(bool bOn) { m_bSwapMode = bOn; }
    bool swapMode() const { return m_bSwapMode; }
    void setEffectDurations(int iDuration);
    void setAudioEffectDuration(int iItem, int iDuration);
    void setVideoEffectDuration(int iItem, int iDuration);
    // 0 normal, 1 locked, 2 overwrite.
    Playlist *updateEditState(int iState);
    void setPlaylistMode(int iMode, bool bReset);
    bool checkTrimRange(bool bForce);
    bool markItemIn(int iItem);
    bool markItemOut(int iItem);
    void cueNextSwapPoint();
    void cuePrevSwapPoint();
    void setCursorSwapPoint(const AudioSwapPoint &point);
    // The channel's in and out marks taken for the cursor item (a clip made
    // from them replaces the item); the item's (server id, clip id), empty
    // without a cursor item or a channel.
    ServerClipId takeChannelMarks();
    int markInFrames() const { return m_iMarkInFrames; }
    int markItem() const { return m_iMarkItem; }
    // Splits the cursor item at the channel's position.
    void splitItem();
    // How far an audio advance (15) or delay (16) of a length reaches: the
    // item where it ends and the items it covers; the play time between an
    // item and the cursor as a timecode.
    int splitSpan(int iTimecode, int *pFirst, int *pLast) const;
    int splitSpanDuration(int iItem) const;

public slots:
    void clearCurPlaylist(int as);
    void clearCurPlaylist() { clearCurPlaylist(0); }
    void clearCurPlaylistItem(int iPos, int as);
    void clearCurPlaylistItem(int iPos) { clearCurPlaylistItem(iPos, 0); }
    void playCurPlaylist();
    void insertClip(int iPos, const ClipNum &iClip, PlaylistItem *pNewItem);
    void selectCurPlaylistItem(int iPos);
    void curPlaylistItemDbClicked(int iPos);
    bool canInsertClipToCurPlaylist(int iPos, const ClipNum &iClip);
    void moveCurPlaylistItem(int iOldPos, int iNewPos, int as);
    void moveCurPlaylistItem(int iOldPos, int iNewPos) { moveCurPlaylistItem(iOldPos, iNewPos, 0); }
    void loadPlaylistDone(ClipLoc iPlaylist, bool bSucceed, QString strMsg);
    void loadPlaylistDone(ClipLoc iPlaylist, bool bSucceed) { loadPlaylistDone(iPlaylist, bSucceed, QString()); }
    void loadPlaylistDone(ClipLoc iPlaylist) { loadPlaylistDone(iPlaylist, true, QString()); }
    void playlistChanged(int iReason, int iItem, int as);
    void setAuxClip(const ClipNum &iClip, int as);
    void setAuxClip(const ClipNum &iClip) { setAuxClip(iClip, 0); }
    bool canSetAuxClip(const ClipNum &iClip);
    bool hasAuxClip();
    void sortByTc();
    void tryNext();
    void trySkip() { tryNext(); }
    void checkAndLoadCurrentPlaylist(bool bAutoPreview1stClip);
    void checkPreRoll(bool bForce);
    void checkPreRoll() { checkPreRoll(false); }
    void confirmAndLoadCurrentPlaylist(bool bAutoPreview1stClip);
    void reload(bool bEnd);
    void reload() { reload(false); }
    void slotShowPlaylist();
    void cursorChanged(int iPos);
    void cleanupCurrentPlaylist();
    void tryCancelCurrentAction(int iItem);
    void slotAVSyncChanged(bool bChanged);
    void enableOverwrite(bool bEnable);

signals:
    void sigPlaylistLimitReached(ClipLoc iLoc);

private:
    bool tryInsertItems(Playlist *pl, int pos, const QVector<PlaylistItem> &items, bool bMarkFirst, int *code) const;
    void commitInsert(Playlist *pl, int pos, const QVector<PlaylistItem> &items, int as, bool bClearSplits,
                      bool bClearEffects, bool bMarkFirst);
    void setBusy(bool busy);
    void showMessage(const QString &text);
    void beep();
    void followOverwriteRule();
    bool applyAction(Playlist *pl, int iAction);
    void startAction(Playlist *pl, int iAction);
    bool markItem(int iItem, bool bIn);
    void cueSwapPoint(bool bNext);
    int cueOffsetFor(int iReason, int iItem) const;
    void setLcdMessage(ChannelPanel *p, const QString &text);
    void sendRollOsd();
    void finishMadeClipInsert(bool bOk, int iPos, bool bExtra, const PlaylistItem &item, const PlaylistItem &old);

    AppClipManager *m_pClipMng;
    PlaylistMng *m_pPlaylistMng;
    QPointer<Playlist> m_pCurPlaylist;
    PgmController *m_pPgm;
    PgmController *m_pPrv;
    PlaylistBoard *m_pStoryBoard = nullptr;
    ChannelDisplay *m_pBrowser = nullptr;
    int m_iCursor = 0;
    ClipLoc m_curLoc;
    int m_iAction = 0;
    bool m_bAllItems = false;
    bool m_bLoading = false;
    int m_iCuePos = -1;
    Playlist m_workPlaylist;
    bool m_bSwapMode = false;
    int m_iJumpStart = 0;
    int m_iJumpFrames = 0;
    int m_iLastJumpType = 0;
    int m_iJumpItem = 0;
    bool m_bCutoutClips = false;
    int m_iLastCursor = 0;
    int m_iJumpMark = 0;
    bool m_bLocalStateChanged = false;
    int m_iSelected = 0;
    int m_iRestorePos = -1;
    int m_iPreRoll = 0;
    int m_iPostRoll = 0;
    bool m_bInPlayout = false;
    PlaylistItem m_markItem;
    TimeCode m_markIn;
    TimeCode m_markOut;
    int m_iMarkInFrames = -1;
    int m_iMarkItem = 0;
    bool m_bEffectShown = false;
    ChannelPanel *m_pOwnPanel;
    // This object holds its playlist in the repository (panelLockCount).
    bool m_bHolding = false;
};
