#pragma once
// Thin storyboard with its graph view: the operator's row of playlist items.
// It holds only what the playlist controller reads and sets; the widgets come
// with the clip dialogs.

#include <QObject>
#include <QString>

#include "ClipNum.h"

class Playlist;
struct PlaylistItem;

class StoryBoard : public QObject {
    Q_OBJECT
public:
    void showPlaylist(Playlist *playlist, int scrollTo)
    {
        m_pPlaylist = playlist;
        m_iScrollTo = scrollTo;
        ++m_iRebuilds;
    }
    void setTitle(const QString &title) { m_strTitle = title; }
    void refreshItems() { ++m_iRefreshes; }
    void refreshSummary() { ++m_iSummaryRefreshes; }
    void setCurrentItem(int item, bool) { m_iCurrent = item; }

    Playlist *m_pPlaylist = nullptr;
    QString m_strTitle;
    int m_iScrollTo = 0;
    int m_iRebuilds = 0;
    int m_iRefreshes = 0;
    int m_iSummaryRefreshes = 0;
    int m_iCurrent = -1;
    int m_iScrollValue = 0;
    bool m_bBusy = false;
    bool m_bEnabled = true;
    bool m_bOverwriteEnabled = true;
    bool m_bAvSyncShown = false;
    bool m_bRemotePort = false;
    bool m_bLocked = false;
    // Edit state: 0 normal, 1 locked, 2 overwrite.
    int m_iState = 0;
    bool m_bEditAreaEnabled = true;
    int m_iEditMode = 0;
    bool m_bEditing = true;
    bool m_bOverwriteChecked = false;
    bool m_bSecondEnabled = true;
    int m_iGraphMode = 0;
    bool m_bScrollEnabled = true;
    int m_iItemSizeUpdates = 0;
    int m_iDragCancels = 0;

signals:
    void sigPlay();
    void sigRemoveAll();
    void sigCanSetAuxClip(const ClipNum &iClip);
    void sigSetAuxClip(const ClipNum &iClip);
    void sigHasAuxClip();
    void sigSortByTc();
    void sigNext();
    void sigSkip();
    // The graph view's.
    void sigClipSelected(int iPos);
    void sigClipDbClicked(int iPos);
    void sigCanInsertClip(int iPos, const ClipNum &iClip);
    void sigMoveClip(int iOldPos, int iNewPos);
    void sigInsertClip(int iPos, const ClipNum &iClip, PlaylistItem *pNewItem);
    void sigShowPlaylist();
    void sigRemoveClip(int iPos);
};
