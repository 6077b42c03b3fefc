#pragma once
// One playlist of the controller: clip segments an output channel plays in
// order, stored at a playlist location of one server, with a name and an
// optional auxiliary item. Only the GUI thread touches a playlist; the item
// vector is implicitly shared, so copies taken for trials or by a channel do
// not change with later edits.

#include <QObject>
#include <QString>
#include <QVector>

#include <memory>

#include "ClipNum.h"
#include "ServerClipId.h"
#include "TimeCode.h"
#include "VflClip.h"
#include "VflObject.h"

class AppClipObj;

// An audio swap point: from its frame on, byte k of the routing sends audio
// channel k + 1 to the channel in its low four bits.
using AudioSwapPoint = qvr::SwapPoint;
// Frame -1 with the identity routing: no swap point.
AudioSwapPoint noSwapPoint();
// The routing before and at the cursor as two lines of "old→new" pairs
// (channels 1, 3, 5, 7, then 2, 4, 6, 8); " \n " without a point at the
// cursor.
QString swapPointText(const AudioSwapPoint &at, const AudioSwapPoint &before);

// One segment. Its base is the manager's wire record (server and clip ids,
// the source ids of a network copy in the link fields, effects, speed, in
// and out points, swap points, the manager's per-item flag). The audio split
// in effect is audioSplitType/audioSplitOffset, the split as entered
// videoSplitType/videoSplitOffset.
struct PlaylistItem : qvr::VflClip {
    PlaylistItem();
    PlaylistItem(const PlaylistItem &other);
    PlaylistItem &operator=(const PlaylistItem &other);
    ~PlaylistItem();

    // Private copy of the clip object; copying an item copies it.
    std::unique_ptr<AppClipObj> clip;
    ClipNum clipNum;
    qint32 duration = 0;  // play frames
    bool isAux = false;
    bool isLocal = true;
    bool serverConnected = false;
    qint32 chainSplitAmount = 0;
    bool audioEmpty = false;
    bool avSyncCandidate = false;
    bool avInSync = false;

    const qvr::VflClip &wire() const { return *this; }
    // Play frames of the frames first..last at a speed (0 read as 100):
    // the ceiling of (last - first + 1) * 100 / speed.
    static int durationAtSpeed(int first, int last, int speed);
    // Duration from the in and out points; only with a clip object.
    void recomputeDuration();
    // audioIn from the item's own split; audioOut from the split of the item
    // that follows (none for the last item).
    void recomputeAudioIn();
    void recomputeAudioOut(const PlaylistItem *next);
    int playSpeed() const { return speed == 0 ? 100 : speed; }
    // Play frames of the audio part.
    int audioLength() const { return durationAtSpeed(audioIn, audioOut, speed); }
    // audioIn from the split; audioEmpty when there is no clip or no audio
    // play time. Answers audioEmpty.
    bool updateTiming();
    // audioOut from the next item's split (none: no split follows).
    void applyNextSplit(const PlaylistItem *next);
    // Drops the split of the cut into this item; the item before ends its
    // audio with its video again.
    void clearSplit(PlaylistItem *previous);
    void setEffectiveSplit(int kind, int amount);
    // The audio/video offset as entered (kind 1 moves the audio ahead): the
    // split, the video in point and the duration follow it.
    void setEffect(int kind, int value);
    // applyNextSplit, then the out point moved by the next item's entered
    // offset.
    void applyNextTiming(const PlaylistItem *next);
    // Replaces the swap point of the number or adds it in number order.
    void setSwapPoint(int number, qint64 tracks);
    // Drops the swap points outside the audio part.
    void trimSwapPoints();
    // Two splits (kind, value) that may meet: both set and on one side.
    static bool compatibleSplits(int kind1, int value1, int kind2, int value2);
    // The clip's frame-rate ratio; 1 without a clip or below 1.
    int frameRatio() const;
    ServerClipId serverClipId() const { return ServerClipId(serverId, clipId); }
    // Takes a private copy of the clip object; the copy of a network copy
    // names the clip it was taken from.
    void setClipObject(const AppClipObj *object);
    // An item of the whole clip between its in and out offsets, bound to a
    // copy of it.
    static PlaylistItem fromClip(const AppClipObj *object);
    // The split as entered: the audio cut stays, the video cut moves.
    void setRequestedSplit(int kind, int amount);
    // The item's out point follows the next item's requested split so that
    // its audio cut stays.
    void followNextRequestedSplit(const PlaylistItem &next);
    // One point per frame, kept in frame order.
    void setSwapPoint(const AudioSwapPoint &point);
    // Drops the points outside the audio part.
    void dropSwapPointsOutsideAudio();
    // The source clip id of a network copy, else the clip number text.
    QString clipNumText() const;
};

// The cursor state a channel's display shows and the edit state of the
// playlist controller.
struct PlaylistCursor {
    PlaylistCursor();
    qint32 jumpTotal = 0;
    qint32 jumpPoint = 0;
    qint32 jumpKind = 0;
    qint32 jumpOffsetBefore = 0;
    qint32 preRoll = 0;
    qint32 postRoll = 0;
    qint32 cursorItem = -1;
    qint32 cursorOffset = 0;
    qint32 trimMode = 0;
    QString remainText;
    QString indexText;
    QString splitText;
    QString swapText;
    QString speedText;
    QString audioEffectText;
    QString videoEffectText;
    QString clipText;
    QString itemRemainText;
    TimeCode cursorTc;
    TimeCode inTc;
    TimeCode outTc;
    TimeCode audioInTc;
    TimeCode audioOutTc;
    AudioSwapPoint swapBefore;
    AudioSwapPoint swapAt;
    qint32 swapAtIndex = -1;
    PlaylistItem editedItem;
    qint32 editMode = 0;
    qint32 panelMode = 0;
    qint32 insertMode = 0;  // 2: overwrite
    bool editFlag = true;
    bool playingOut = false;
    qint32 remainingFrames = 0;
    bool busy = false;
    bool inEffect = false;
    bool reloadPending = false;
    // The last pre-roll check: the setting checked, the reference item's
    // key and in point.
    qint32 preRollCheckPos = 0;
    QString preRollCheckKey;
    qint32 preRollCheckIn = -1;
};

// Whether item a's in point lies before item b's, by timecode.
bool playlistItemTcInLess(const PlaylistItem &a, const PlaylistItem &b);

// Items a playlist may hold on the local server.
int playlistItemLimit();

class Playlist : public QObject {
    Q_OBJECT
public:
    Playlist(const ClipLoc &location, const QString &serverId);
    Playlist(const Playlist &other);
    ~Playlist() override;

    // Copies everything but the panel lock count; resets the edit and trim
    // modes. Emits nothing.
    void assign(const Playlist &other);

    int totalDuration() const;
    int shortestItemTenths() const;
    bool allItemsOnServer(const QString &serverId) const;
    bool hasMissingItem() const;
    bool hasAuxClip() const;
    // "+" or "-" and how much longer or shorter the aux clip runs than the
    // items, in its timecode mode; empty without an aux clip.
    QString avOffsetText() const;
    // Sum of the item durations as a long timecode text, at the rate of the
    // first item's clip.
    QString totalDurationText() const;

    // Effects need a server that plays them: the local server's effects, or
    // its two-port effects while they are switched on.
    bool canUseEffects() const;
    void resetPreRollCheck();

    void setName(const QString &name);
    void clear(int as);
    void setAuxItem(const PlaylistItem &item, int as);
    // Marks the items cut from the aux clip and whether each plays where
    // the aux clip would; tells listeners after the current edit.
    void updateAvSync();
    // Chain ends of spanning splits, which the manager does not send.
    void rebuildSplitChains();

    // --- item edits ---
    // as 2: a step of a larger edit, which emits nothing and leaves the A/V
    // sync marks alone.
    void insertItem(int position, const PlaylistItem &item, int as, bool clearSplits);
    // Places the item over the play time it covers.
    void overwriteItem(int position, const PlaylistItem &item, int as);
    PlaylistItem takeItem(int index, int as, bool clearSplits);
    void updateClip(const QString &clipServerId, const QString &clipId, const AppClipObj *clip);
    // Drops the items whose clip is gone or not ready; true when the
    // playlist's content changed.
    bool removeInvalidItems();
    void setEffectKind(int index, int kind);
    void setEffectDuration(int index, quint32 duration);
    void applyDefaultEffect(PlaylistItem &item) const;
    void clearAudioEffects();
    // Refused (false, nothing changed) when the playlist would no longer
    // play; scaleByRatio takes the speed in percent of the clip's rate.
    bool setItemSpeed(int index, int speed, bool scaleByRatio);
    bool setSpeedAll(int speed, bool scaleByRatio);
    void setItemIn(int index, int frame);
    void setItemOut(int index, int frame, int as);
    void resetItemIn(int index);
    void resetItemOut(int index);
    bool canResetItemIn(int index) const;
    bool canResetItemOut(int index) const;

    // The item has an audio split of its own.
    bool hasSplitAt(int index) const;
    bool hasAudioSplit() const;
    // Clears every split and swap point; true when there was any.
    bool clearAudioSplits();
    void setRequestedSplit(int index, int kind, int amount);

    // --- trials on a scratch copy; the playlist stays as it is ---
    // Refused only for a playlist longer than a day or with too many items.
    bool canInsertItem(int position, const PlaylistItem &item) const;
    bool canApplySplit(int index, int kind, int amount) const;
    bool canSetRequestedSplit(int index, int kind, int amount) const;
    // index -1 tries the point on every item.
    bool canSetSwapPoint(int index, const AudioSwapPoint &point, int *code) const;

    // --- audio swap points ---
    void setSwapPoint(int index, const AudioSwapPoint &point);
    bool removeSwapPoint(int index, int k);

    // --- cursor and position texts ---
    // The item under a channel position (-1 for an empty playlist); the
    // frames left and the offset into the item when asked.
    int itemAt(int packedTc, int *remaining, bool wholeClips, int *offset, int jumpPoint, int jumpTotal,
               int jumpOffsetBefore, int preRoll, int postRoll) const;
    // Moves the cursor to a channel position; true when the item changed.
    bool updateCursor(int packedTc, int speed);
    // Packed timecode of a position inside an item (0 when empty).
    int cueTimecodeOf(int itemIndex, int offset, bool wholeClips) const;
    QString hfrPositionText(int packedTc, int playlistPos) const;
    void setEditMode(int mode, bool editFlag);

    // --- checks ---
    // code: 0 plays, 1 longer than a day, 2 too many items or segments,
    // 3 an item, audio part or segment out of its clip or too short, 4 empty
    // or a split of a minute or more.
    static bool validate(const Playlist &playlist, int *code = nullptr);
    bool repairShortItems(int from);
    // Whether the first clip holds the pre-roll's play time before its in
    // point. An unchanged question is answered true without a new check
    // unless forced, so the operator is warned once per change.
    bool checkPreRoll(int preRollSeconds, bool force);

    // --- audio splits ---
    void clearSplitAt(int index);
    // Sets the audio split of the cut into an item (-1: every item but the
    // first), spanning neighbours where the audio part runs past them.
    void applySplit(int index, int kind, int amount, int as);
    bool reapplySplit(int index, int extra, int as);
    void fixShortSplits();
    void notifyRefresh();
    // Drops every item of the clip, or taken from it over the network, and
    // the aux item when it names the clip. Emits nothing: the repository
    // reports the change.
    void removeClip(const QString &clipServerId, const QString &clipId);
    // Orders the items by the timecode of their in points (the day running
    // from 00:00:00:00); every audio split but the first item's is dropped.
    void sortByTcIn();

    qvr::VflObject toVflObject() const;

    ClipLoc location;
    QString serverId;
    QString name;
    qint32 allEffectKind = 0;
    quint32 allVideoEffectDuration = 0;
    quint32 allAudioEffectDuration = 0;
    qint32 allSpeed = 0;
    quint32 cueTimecode = 0;  // packed HH:MM:SS:FF
    qint32 panelLockCount = 0;
    PlaylistCursor cursor;
    PlaylistItem auxItem;
    QVector<PlaylistItem> items;

signals:
    void sigPlaylistChanged(int iReason, int iItem, int as);
    void sigAVSyncChanged(bool bChanged);
};
