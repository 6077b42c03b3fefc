// Audio splits of a playlist (the audio cut placed before or after the video
// cut, possibly spanning whole items) and the check that a playlist can still
// be played by a server.
#include "Playlist.h"

#include <QSet>

#include <algorithm>

#include "AppClipObj.h"
#include "TimeCode.h"
#include "XAVCServerController.h"

namespace {

bool advanceFamily(int kind) { return kind == 1 || kind == 3 || kind == 4; }
bool delayFamily(int kind) { return kind == 2 || kind == 5 || kind == 6; }

// Both splits present and moving the audio the same way.
bool sameSplitFamily(int kindA, int amountA, int kindB, int amountB)
{
    if (kindA == 0 || amountA == 0 || kindB == 0 || amountB == 0)
        return false;
    return (advanceFamily(kindA) && advanceFamily(kindB)) || (delayFamily(kindA) && delayFamily(kindB));
}

bool hasSplit(const PlaylistItem &item) { return item.audioSplitType != 0 && item.audioSplitOffset != 0; }

// An in point no server accepts: the checks refuse the playlist.
void markUnplayable(PlaylistItem &item)
{
    item.videoIn = -1;
    item.recomputeDuration();
}

}  // namespace

int playlistItemLimit()
{
    const XAVCServerController *link = XAVCServerController::current();
    return link && link->localSettings().model == qvr::ServerSettings::kModelRXC7100 ? 100 : 300;
}

bool Playlist::validate(const Playlist &pl, int *code)
{
    auto result = [code](int c) {
        if (code)
            *code = c;
        return c == 0;
    };
    const int limit = playlistItemLimit();
    const int n = pl.items.size();
    if (n > limit)
        return result(2);
    if (n == 0)
        return result(4);
    const AppClipObj *firstClip = pl.items.first().clip.get();
    const cmn::timecode_format fmt = firstClip ? cmn::timecode_format_of_rate(firstClip->frameRate, firstClip->dropFrame)
                                               : cmn::timecode_format_of_rate(30, false);
    const int dayFrames = fmt.mode ? fmt.mode->frames_per_day() : 0;
    if (qint64(pl.totalDuration()) + pl.cursor.preRoll + pl.cursor.postRoll > dayFrames)
        return result(1);
    int minuteTc = 0x00010000;
    if (fmt.mode && fmt.mode->is_drop_frame())
        minuteTc = cmn::fix_drop_frame_tc(minuteTc);
    const int oneMinute = normalizeTcFrames(fmt, packedTcToFrames(fmt, minuteTc));

    for (int i = 0; i < n; ++i) {
        const PlaylistItem &item = pl.items[i];
        const AppClipObj *clip = item.clip.get();
        if (!clip || item.videoIn < 0 || item.videoIn > item.videoOut || item.videoOut >= clip->length ||
            item.duration < 10)
            return result(3);
        const int a = item.audioLength();
        if (a < 0)
            return result(3);
        if (i == 0 && item.audioIn != item.videoIn)
            return result(3);
        if (a > 0 && item.audioSplitType != 4 && item.audioSplitType != 5 &&
            !(item.videoOut >= item.audioIn && item.audioOut >= item.videoIn))
            return result(3);
        if (!(normalizeTcFrames(fmt, wrapFrames(fmt, item.audioSplitOffset)) < oneMinute))
            return result(4);
    }
    int segments = 0;
    for (const PlaylistItem &item : pl.items) {
        const AppClipObj *clip = item.clip.get();
        const int t = item.audioSplitType;
        if (t != 4 && t != 5 && t != 6) {
            const int a = item.audioLength();
            const bool noAudio = clip && a == 0;
            if (item.audioIn < 0 || (item.audioOut < 0 && !noAudio) || item.audioOut >= (clip ? clip->length : 0) ||
                a < 0 || (item.audioOut - 9 < item.audioIn && a != 0))
                return result(3);
        }
        if (!item.swapPoints.isEmpty() && item.playSpeed() == 100 * item.frameRatio()) {
            QVector<int> starts{item.audioIn};
            for (const qvr::SwapPoint &p : item.swapPoints)
                if (p.offset >= item.audioIn && p.offset < item.audioOut)
                    starts.append(p.offset);
            std::sort(starts.begin(), starts.end());
            starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
            for (int k = 0; k < starts.size(); ++k) {
                const int end = k + 1 < starts.size() ? starts[k + 1] - 1 : item.audioOut;
                if (end - starts[k] < 9)
                    return result(3);
                if (segments >= limit)
                    return result(2);
                ++segments;
            }
        } else {
            if (segments >= limit)
                return result(2);
            ++segments;
        }
    }
    return result(0);
}

bool Playlist::checkPreRoll(int preRollSeconds, bool force)
{
    if (items.isEmpty()) {
        resetPreRollCheck();
        return true;
    }
    const PlaylistItem *ref = &items.first();
    if (hasAuxClip() && qint64(ref->videoIn) * 100 / ref->playSpeed() > qint64(auxItem.videoIn) * 100 / auxItem.playSpeed())
        ref = &auxItem;
    const QString key = QStringLiteral("%1|%2").arg(ref->umid).arg(ref->speed);
    if (!force && cursor.preRollCheckPos == preRollSeconds && cursor.preRollCheckKey == key &&
        cursor.preRollCheckIn == ref->videoIn)
        return true;
    cursor.preRollCheckPos = preRollSeconds;
    cursor.preRollCheckKey = key;
    cursor.preRollCheckIn = ref->videoIn;
    const AppClipObj *clip = ref->clip.get();
    const cmn::timecode_format fmt = clip ? cmn::timecode_format_of_rate(clip->frameRate, clip->dropFrame)
                                          : cmn::timecode_format_of_rate(30, false);
    const int f = packedTcToFrames(fmt, (preRollSeconds & 0xFF) << 8);
    // The pre-roll's play time in clip frames (a speed above 100 % takes
    // more of them).
    return ref->videoIn - qint64(f) * ref->playSpeed() / 100 >= 0;
}

bool Playlist::repairShortItems(int from)
{
    for (;;) {
        int code = 0;
        if (validate(*this, &code) || code != 3)
            return true;
        const int n = items.size();
        if (n == 0 || from >= 2 * n)
            return false;
        const int k = from % n;
        clearSplitAt(k);
        clearSplitAt(k + 1);
        ++from;
    }
}

void Playlist::clearSplitAt(int n)
{
    const int count = items.size();
    if (n < 0 || n >= count)
        return;
    const int k = items[n].audioSplitType;
    if (k == 3) {
        for (int j = n - 1; j >= 0; --j) {
            if (items[j].audioSplitType != 4) {
                items[j].applyNextSplit(nullptr);
                break;
            }
            items[j].clearSplit(j > 0 ? &items[j - 1] : nullptr);
            items[j].applyNextSplit(nullptr);
        }
    } else if (k == 5) {
        int j = n + 1;
        for (; j < count && items[j].audioSplitType == 6; ++j)
            items[j].clearSplit(&items[j - 1]);
        items[j - 1].applyNextSplit(j < count ? &items[j] : nullptr);
    } else if (k == 4) {
        int owner = n + 1;
        while (owner < count && items[owner].audioSplitType == 4)
            ++owner;
        clearSplitAt(owner);
    } else if (k == 6) {
        int owner = n - 1;
        while (owner >= 0 && items[owner].audioSplitType == 6)
            --owner;
        clearSplitAt(owner);
    }
    items[n].clearSplit(n > 0 ? &items[n - 1] : nullptr);
    items[n].applyNextSplit(n + 1 < count ? &items[n + 1] : nullptr);
}

void Playlist::applySplit(int i, int kind, int amount, int as)
{
    if (amount == 0)
        kind = 0;
    const int count = items.size();
    bool changed = false;
    if (i == -1) {
        for (int j = 1; j < count; ++j) {
            items[j].setEffectiveSplit(kind, amount);
            items[j - 1].applyNextSplit(&items[j]);
        }
        changed = true;
    } else if (i >= 0 && i < count) {
        clearSplitAt(i);
        items[i].setEffectiveSplit(kind, amount);
        changed = true;
        if (i > 0) {
            PlaylistItem &item = items[i];
            PlaylistItem &prev = items[i - 1];
            PlaylistItem *next = i + 1 < count ? &items[i + 1] : nullptr;
            prev.applyNextSplit(&item);
            const bool request = kind != 0 && amount != 0;
            const bool spans =
                (item.audioIn > item.videoOut + 1 && item.clip && item.audioLength() != 0 &&
                 (!next || !hasSplit(*next) ||
                  (request && sameSplitFamily(next->audioSplitType, next->audioSplitOffset, kind, amount)))) ||
                (prev.clip && prev.audioLength() < 0 &&
                 (!hasSplit(prev) ||
                  (request && sameSplitFamily(prev.audioSplitType, prev.audioSplitOffset, kind, amount)))) ||
                ((!prev.clip || prev.audioLength() == 0) &&
                 sameSplitFamily(prev.audioSplitType, prev.audioSplitOffset, kind, amount));
            if (!spans) {
                if ((!item.clip || item.audioLength() == 0) && delayFamily(kind)) {
                    int w = item.audioSplitOffset - item.duration;
                    if (next && advanceFamily(next->audioSplitType))
                        w += next->audioSplitOffset;
                    if (w != 0)
                        markUnplayable(item);
                } else if (!((prev.clip && prev.audioLength() != 0) || !advanceFamily(kind))) {
                    int w = item.audioSplitOffset - prev.duration;
                    if (delayFamily(prev.audioSplitType))
                        w += prev.audioSplitOffset;
                    if (w != 0)
                        markUnplayable(item);
                }
            } else if (kind == 2) {
                item.audioSplitType = 5;
                item.recomputeAudioIn();
                int t = amount - item.duration;
                int j = i + 1;
                for (; j < count; ++j) {
                    clearSplitAt(j);
                    items[j].setEffectiveSplit(6, t);
                    items[j - 1].applyNextSplit(&items[j]);
                    t -= items[j].duration;
                    if (t <= 0) {
                        items[j].chainSplitAmount = amount;
                        items[j].audioEmpty = t == 0;
                        break;
                    }
                }
                // A delay running past the last item cannot be played.
                if (j >= count && t > 0)
                    markUnplayable(items[count - 1]);
                items[i].applyNextSplit(i + 1 < count ? &items[i + 1] : nullptr);
            } else if (kind == 1) {
                item.audioSplitType = 3;
                item.recomputeAudioIn();
                int t = amount;
                for (int j = i - 1; j >= 0; --j) {
                    t -= items[j].duration;
                    clearSplitAt(j);
                    items[j].setEffectiveSplit(4, t);
                    PlaylistItem empty;
                    PlaylistItem &before = j > 0 ? items[j - 1] : empty;
                    before.applyNextSplit(&items[j]);
                    if (t <= before.duration) {
                        items[j].chainSplitAmount = amount;
                        items[j].audioEmpty = t == before.duration;
                        break;
                    }
                }
            }
        }
    }
    if (as != 2)
        fixShortSplits();
    if (changed)
        emit sigPlaylistChanged(13, i, as);
}

bool Playlist::reapplySplit(int a, int extra, int as)
{
    const int count = items.size();
    while (a >= 0 && a < count) {
        const int k = items[a].audioSplitType;
        const int m = items[a].audioSplitOffset;
        if (k == 1 || k == 3) {
            applySplit(a, 1, m + extra, as);
            return true;
        }
        if (k == 2 || k == 5) {
            applySplit(a, 2, m + extra, as);
            return true;
        }
        if (k == 4) {
            if (a + 1 >= count)
                return false;
            int next = a + 1;
            while (next < count && items[next].audioSplitType == 4)
                ++next;
            a = next;
        } else if (k == 6) {
            int prev = a - 1;
            while (prev >= 0 && items[prev].audioSplitType == 6)
                --prev;
            a = prev;
        } else {
            if (a + 1 >= count || !hasSplit(items[a + 1]))
                return false;
            ++a;
        }
    }
    return false;
}

void Playlist::fixShortSplits()
{
    bool changed = false;
    for (int i = 0; i < items.size(); ++i) {
        PlaylistItem &item = items[i];
        if (!item.clip)
            continue;
        const int g = item.audioLength();
        if (g < 1 || g > 9)
            continue;
        changed = true;
        PlaylistItem empty;
        const PlaylistItem &next = i + 1 < items.size() ? items[i + 1] : empty;
        const int o = item.videoOut + item.audioSplitOffset + g - 1;
        const int t = g + next.videoIn - next.audioSplitOffset;
        const int length = item.clip->length;
        const bool delay = delayFamily(item.audioSplitType);
        const bool nextAdvance = advanceFamily(next.audioSplitType);
        if (delay && nextAdvance) {
            if (o <= length) {
                reapplySplit(i, g, 2);
            } else if (t >= 1) {
                reapplySplit(i + 1, g, 2);
            } else {
                const int x = length - item.audioSplitOffset - item.videoOut;
                reapplySplit(i, x, 2);
                reapplySplit(i + 1, g - x, 2);
            }
        } else if (delay && o <= length) {
            reapplySplit(i, g, 2);
        } else if (nextAdvance && t > 0) {
            reapplySplit(i + 1, g, 2);
        }
    }
    if (changed)
        emit sigPlaylistChanged(13, -1, 1);
}
