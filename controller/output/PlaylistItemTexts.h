#pragma once
// Texts of one playlist entry as the playlist views and the panel LCD's
// playlist table show them.

#include <QString>

struct PlaylistItem;

QString playlistItemClipName(const PlaylistItem &item);
// The stored server id when both stored ids are set, else the clip object's
// server number as eight hex digits (empty without either).
QString playlistItemServerIdText(const PlaylistItem &item);
// The source clip id of a network copy, else the clip number's text.
QString playlistItemClipNumText(const PlaylistItem &item);
// The entry's duration in its clip's timecode format; empty without a clip.
QString playlistItemDurationText(const PlaylistItem &item);
// "AA: -" / "AD: +" (short: "-" / "+") and the last five characters of the
// split offset; empty without a split, for the unsigned kinds 4 and 6 and
// without a clip.
QString playlistItemSplitText(const PlaylistItem &item, bool shortForm);
// Frames played at the entry's speed (speed 0 counts as 100), rounded up.
int playlistItemDurationAtSpeed(int speed, int frames);
