#pragma once
// The storyboard as a playlist controller drives it: the panel that shows
// one playlist with its facts, its row of entries and its edit buttons. The
// clip browser's storyboard implements it, so the controller includes no
// window; the board wires its own signals to the controller it is given.

#include <QString>

class Playlist;
class PlaylistController;
struct PlaylistItem;

class PlaylistBoard {
public:
    // Connects the board's and its row's signals to the controller, or
    // takes them off again.
    virtual void attachController(PlaylistController *controller) = 0;
    virtual void detachController(PlaylistController *controller) = 0;

    virtual void setTitle(const QString &title) = 0;
    // Rebuilds the row from the playlist (or only refreshes its entries)
    // with the info line.
    virtual void showPlaylist(Playlist *playlist, bool refreshOnly) = 0;
    virtual void updatePlaylistInfo(Playlist *playlist) = 0;

    // The row.
    virtual void setCurrentItem(int pos, bool scroll) = 0;
    virtual int currentItem() const = 0;
    // One changed entry: its split data and its picture.
    virtual void updateItem(int pos, const PlaylistItem &item) = 0;
    virtual void updateAudioSplit() = 0;
    virtual void refreshAudioFlags(Playlist *playlist) = 0;
    virtual void highlightSplit(int pos) = 0;
    virtual void setHfrWarning(bool on) = 0;
    virtual void setRowScroll(int value) = 0;

    // 0 insert, 1 locked, 2 overwrite, with the control row, the overwrite
    // box, Sort by TC and the drop marker; locking cancels a running drag.
    virtual void setEditMode(int mode) = 0;
    virtual void setOverwriteEnabled(bool on) = 0;
    virtual void setAudioNotEqualShown(bool on) = 0;
    // A load of the playlist on the channel is pending: the controller
    // leaves the row's current entry alone.
    virtual bool isLoading() const = 0;
    virtual void setLoading(bool on) = 0;
    virtual void setBoardEnabled(bool on) = 0;

protected:
    ~PlaylistBoard() = default;
};
