#include "VFLObject.h"

#include "ServerCtrlModule.h"
#include "ServerFileTable.h"
#include "ServerSdkLog.h"
#include "Timecode.h"

#include <QMutex>
#include <QtEndian>
#include <QMutexLocker>

#include <map>

namespace {

const QString kFillerName = QStringLiteral("VFLFILLERCLIP");
constexpr quint8 kAuxEntryNumber[2] = {0xC8, 0xC3};

QMutex g_lookupLock;
VFLObject::FileLookup g_lookup;

bool moduleFileLookup(const QString& serverIdText, const QString& fileName, ServerFileInfo* file)
{
    const ServerCtrlModule::PeerRef peer = ServerCtrlModule::findPeer(serverIdText);
    return peer.module && peer.module->fileTable().findByName(fileName, file, serverIdText);
}

const cmn::timecode_mode* modeOf(const ServerFileInfo& f)
{
    return cmn::timecode_format_of_rate(f.frameRate, f.dropFrame != 0).mode;
}

// A frame count as a BCD timecode of the file's rate, wrapped into one day.
quint32 bcdOf(qint64 frames, const ServerFileInfo& f)
{
    const cmn::timecode_mode* mode = modeOf(f);
    if (!mode || mode->frames_per_day() <= 0)
        return 0;
    const qint64 day = mode->frames_per_day();
    qint64 v = frames % day;
    if (v < 0)
        v += day;
    return quint32(mode->frames_to_bcd(qint32(v)));
}

// A packed binary timecode as a frame count of the file's rate.
qint32 framesOf(quint32 binaryTc, const ServerFileInfo& f)
{
    const cmn::timecode_mode* mode = modeOf(f);
    return mode ? mode->bcd_to_frames(cmn::tc_bin_to_bcd(qint32(binaryTc))) : 0;
}

QString hex8(quint32 v) { return QStringLiteral("%1").arg(v, 8, 16, QLatin1Char('0')); }

qint32 splitOf(const VFLEntry* e)
{
    if (!e)
        return 0;
    if (e->audioSplitType == 1)
        return -qint32(e->audioSplitOffset);
    if (e->audioSplitType == 2)
        return qint32(e->audioSplitOffset);
    return 0;
}

// Frames after the out point that a transition out of the item may use, on
// the list's time line.
qint64 roomAfter(const VFLEntry& e)
{
    qint64 room = qint64(e.file.length) - e.outOffset - 1;
    if (e.speed > 0)
        room = room * 100 / e.speed;
    return room;
}

// The video in and out check. A negative speed would give a negative play
// duration, so such a clip is invalid too.
bool videoRangeValid(const VFLEntry& e)
{
    const quint32 length = quint32(e.file.length);
    return quint32(e.inOffset) < length && e.inOffset <= e.outOffset && e.speed >= 0
        && (e.speed == 0 || quint32(e.outOffset) < length);
}

bool audioRangeValid(const VFLEntry& e)
{
    return e.inOffset >= 0 && e.outOffset >= 0 && e.inOffset <= e.outOffset
        && e.inOffset < e.file.length && (e.speed == 0 || e.outOffset < e.file.length);
}

void setAudioTransition(quint8* item, qint64 duration, const ServerFileInfo& rateOf)
{
    if (duration >= 1) {
        item[80] |= VflBinary::kFlagAudioCode | VflBinary::kFlagAudioDuration;
        item[88] = 2;
        qToLittleEndian<quint16>(quint16(bcdOf(duration, rateOf)), item + 90);
    } else {
        item[80] |= VflBinary::kFlagAudioCode;
        item[88] = 1;
    }
}

void setPlayDuration(quint8* item, qint64 frames, const ServerFileInfo& rateOf)
{
    item[80] |= VflBinary::kFlagDuration;
    qToLittleEndian<quint32>(bcdOf(frames, rateOf), item + 84);
}

void writeFileItemHeader(quint8* item, quint8 kind, quint8 channel, quint16 entryNumber)
{
    item[0] = kind;
    item[68] = channel;
    item[80] |= VflBinary::kFlagValid;
    qToLittleEndian<quint16>(entryNumber, item + 69);
}

void logInvalidClip(int number, const VFLEntry& e)
{
    vflLog(2, QStringLiteral("Invalid clip. Invalid In or Out. Clip No : [%1], Clip : [%2:%3], In offset : [%4], "
                             "Out offset : [%5], Clip length : [%6].")
                  .arg(number)
                  .arg(e.file.serverIdText(), e.file.clipIdText)
                  .arg(e.inOffset)
                  .arg(e.outOffset)
                  .arg(e.file.length));
}

void logInvalidAudioClip(int number, const VFLEntry& e, qint64 audioIn, qint64 audioOut)
{
    const quint32 start = quint32(cmn::tc_bin_to_bcd(e.file.startTimecode));
    const quint32 end = quint32(cmn::tc_bin_to_bcd(e.file.lastFrame()));
    vflLog(2, QStringLiteral("Invalid audio clip. Invalid In or Out. Clip No : [%1], Clip : [%2], Start : [%3], "
                             "End : [%4], In offset : [%5], Out offset : [%6], Audio in offset : [%7], "
                             "Audio out offset : [%8].")
                  .arg(number)
                  .arg(e.file.clipIdText, hex8(start), hex8(end))
                  .arg(e.inOffset)
                  .arg(e.outOffset)
                  .arg(audioIn)
                  .arg(audioOut));
}

void logVideoItem(int number, const VFLEntry& e, qint64 effectDuration, int code)
{
    if (e.useDummyFiller)
        vflLog(4, QStringLiteral(" item added to Video track replaced with local dummy filler. Item no : [%1], "
                                 "Clip id : [%2:%3:%4], play dur : [%5], Effect dur : [%6], Effect type : [%7].")
                      .arg(number)
                      .arg(e.file.serverIdText(), e.file.clipIdText, e.file.fileName)
                      .arg(e.playDuration())
                      .arg(effectDuration)
                      .arg(code));
    else
        vflLog(4, QStringLiteral(" item added to Video track. Item no : [%1], Clip id : [%2:%3:%4], In offset : [%5], "
                                 "Out offset : [%6], Speed : [%7], Effect dur : [%8], Effect type : [%9].")
                      .arg(number)
                      .arg(e.file.serverIdText(), e.file.clipIdText, e.file.fileName)
                      .arg(e.inOffset)
                      .arg(e.outOffset)
                      .arg(e.speed)
                      .arg(effectDuration)
                      .arg(code));
}

void logAudioItem(int number, const VFLEntry& e, qint64 in, qint64 out, qint64 effectDuration)
{
    vflLog(4, QStringLiteral(" item added to Audio track. Item no : [%1], Clip id : [%2:%3:%4], In offset : [%5], "
                             "Out offset : [%6], Speed : [%7], Effect dur : [%8].")
                  .arg(number)
                  .arg(e.file.serverIdText(), e.file.clipIdText, e.file.fileName)
                  .arg(in)
                  .arg(out)
                  .arg(e.speed)
                  .arg(effectDuration));
}

// Video transition out of `current` into `next`; 0 when there is none.
// lastWritten: next is the last item of the list (the post-roll is kept
// free of the transition).
qint64 videoTransition(const VFLEntry& current, const VFLEntry* next, qint32 postRoll, bool lastWritten,
                       int* code)
{
    *code = 0;
    if (!next)
        return 0;
    if (next->videoEffectType == 1)
        *code = 6;
    else if (next->videoEffectType == 2)
        *code = 7;
    if (*code == 0)
        return 0;
    qint64 fx = framesOf(next->videoEffectDuration, next->file);
    qint64 cap = qint64(next->playDuration()) - 1;
    if (lastWritten && postRoll > 0)
        cap -= postRoll;
    fx = qMin(fx, cap);
    return qMin(fx, roomAfter(current));
}

void writeVideoTransition(quint8* item, qint64 duration, int code, const ServerFileInfo& rateOf)
{
    if (duration <= 0 || code == 0)
        return;
    item[80] |= VflBinary::kFlagVideoTransition;
    item[92] = quint8(code);
    qToLittleEndian<quint16>(quint16(bcdOf(duration, rateOf)), item + 94);
}

// Frames of audio an item plays, with its own and the next item's split.
qint64 audioLength(const QVector<VFLEntry>& clips, int index, int count)
{
    const VFLEntry* next = index + 1 < count ? &clips[index + 1] : nullptr;
    return qint64(clips[index].playDuration()) - splitOf(&clips[index]) + splitOf(next);
}

// The audio transition into the first item after `index` that gets audio,
// shorter than that item's audio.
qint64 nextAudioTransition(const QVector<VFLEntry>& clips, int index, int count)
{
    for (int c = index + 1; c < count; ++c) {
        const qint64 length = audioLength(clips, c, count);
        if (length <= 9)
            continue;
        const VFLEntry& e = clips[c];
        qint64 fx = e.audioEffectType > 0 ? framesOf(e.audioEffectDuration, e.file) : 0;
        if (fx >= length)
            fx = length - 1;
        return fx;
    }
    return 0;
}

} // namespace

void vflLog(quint32 level, const QString& message)
{
    serverSdkLog(level, 4, QStringLiteral("VFLObject"), message);
}

void VFLObject::setFileLookup(FileLookup lookup)
{
    QMutexLocker lock(&g_lookupLock);
    g_lookup = std::move(lookup);
}

bool VFLObject::fillDummyFiller(quint8* item) const
{
    FileLookup lookup;
    {
        QMutexLocker lock(&g_lookupLock);
        lookup = g_lookup;
    }
    const QString local = hex8(quint32(localServer));
    ServerFileInfo filler;
    const bool found = lookup ? lookup(local, kFillerName, &filler) : moduleFileLookup(local, kFillerName, &filler);
    if (!found || !filler.playable)
        return false;
    VflBinary::fillItemFromClip(filler, item);
    return true;
}

bool VFLObject::toVflData(VflBinary& out, QString* errorText, bool variable)
{
    const int limit = variable ? VflBinary::kMaxItems : VflBinary::kFixedSlots;
    const int h = qMin(clips.size(), limit);

    vflLog(4, QString::asprintf("Create VFL File for Playlist. Playlist Name : [%s], Clip Num : [%d], "
                                "Current Position : [%08x], Pre-roll : [%d], Post-roll : [%d].",
                                name.toUtf8().constData(), h, quint32(cmn::tc_bin_to_bcd(qint32(cuePosition))),
                                preRoll, postRoll));
    auto abort = [] {
        vflLog(2, QStringLiteral("VFLObject::toVflData(). Abort to create VFL file because there are invalid clips."));
        return false;
    };

    // Video track.
    qint32 videoDuration = 0;
    for (int d = 0; d < h; ++d) {
        const VFLEntry& e = clips[d];
        const VFLEntry* next = d < h - 1 ? &clips[d + 1] : nullptr;
        if (!videoRangeValid(e)) {
            if (errorText)
                *errorText = QString::asprintf("Cannot load the playlist.\n Invalid clip In or Out.\n Clip ID %s (No.%02d).",
                                               e.file.clipIdText.toLatin1().constData(), d);
            logInvalidClip(d, e);
            return abort();
        }
        out.setCount(0, d + 1);
        quint8* item = out.item(0, d);
        writeFileItemHeader(item, VflBinary::kFileItem, 0, quint16(d + 1));
        if (e.useDummyFiller) {
            if (!fillDummyFiller(item)) {
                if (errorText)
                    *errorText = QString::asprintf(
                        "Cannot load the playlist.\n Cannot find the dummy filler clip.\n Clip ID %s:%s (No.%02d).",
                        e.file.serverIdText().toLatin1().constData(), e.file.clipIdText.toLatin1().constData(), d);
                vflLog(2, QStringLiteral("Can not find the dummy filler clip. Clip No : [%1], Clip : [%2:%3].")
                              .arg(d)
                              .arg(e.file.serverIdText(), e.file.clipIdText));
                return abort();
            }
            setPlayDuration(item, e.playDuration(), e.file);
            qToBigEndian<quint32>(0, item + 72);
            qToBigEndian<quint32>(0, item + 76);
        } else {
            VflBinary::fillItemFromClip(e.file, item);
            qToBigEndian<quint32>(quint32(e.inOffset), item + 72);
            qToBigEndian<quint32>(quint32(e.speed == 0 ? e.inOffset : e.outOffset), item + 76);
            if (e.speed != 100)
                setPlayDuration(item, e.playDuration(), e.file);
        }
        int code = 0;
        const qint64 fx = videoTransition(e, next, postRoll, d == h - 2, &code);
        if (next)
            writeVideoTransition(item, fx, code, next->file);
        logVideoItem(d, e, code ? qMax<qint64>(fx, 0) : 0, code);
        videoDuration += e.playDuration();
    }

    bool audio = true;
    for (const VFLEntry& e : clips) {
        if (qint64(e.outOffset) - e.inOffset + 1 < 10) {
            vflLog(4, QStringLiteral("No audio track will be added to Vfl, because there is item shorter than 10 frame."));
            audio = false;
            break;
        }
    }

    if (audio && hasAuxClip) {
        const VFLEntry& aux = auxClip;
        vflLog(4, QString::asprintf("Playlist with AUX Clip. AUX Clip Name : [%s], Dur : [%d].",
                                    aux.file.fileName.toUtf8().constData(), aux.outOffset - aux.inOffset + 1));
        qint64 in = aux.inOffset;
        qint64 dur = qint64(aux.outOffset) - aux.inOffset + 1;
        if (preRoll > 0 && in >= preRoll) {
            in -= preRoll;
            dur += preRoll;
        }
        dur = qMin<qint64>(dur, totalDuration());
        int s = 0;
        for (int k = 1; k <= 8; ++k) {
            if (!(auxOutputTracks & (1u << (k - 1))))
                continue;
            if (auxOutputTracks != 0xFFFF) {
                while (s < 16 && !(auxSourceTracks & (1u << s)))
                    ++s;
                if (s >= 16)
                    break;
            }
            out.setCount(k, 1);
            quint8* item = out.item(k, 0);
            item[0] = VflBinary::kFileItem;
            VflBinary::fillItemFromClip(aux.file, item);
            item[68] = quint8(s + 1);
            item[80] |= VflBinary::kFlagValid;
            item[69] = kAuxEntryNumber[0];
            item[70] = kAuxEntryNumber[1];
            qToBigEndian<quint32>(quint32(in), item + 72);
            qToBigEndian<quint32>(quint32(in + dur - 1), item + 76);
            s += 1;
        }
        vflLog(4, QStringLiteral("Aux clip item added to Audio track. Clip id : [%1:%2:%3], In offset : [%4], Dur : [%5], "
                                 "Aux output tracks : [%6], source tracks : [%7].")
                      .arg(aux.file.serverIdText(), aux.file.clipIdText, aux.file.fileName)
                      .arg(in)
                      .arg(dur)
                      .arg(auxOutputTracks, 2, 16, QLatin1Char('0'))
                      .arg(auxSourceTracks, 4, 16, QLatin1Char('0')));
        if (auxOutputTracks == 0xFFFF)
            audio = false;
    }

    if (audio) {
        QVector<int> tracks;
        for (int k = 1; k <= 8; ++k)
            if (!(auxOutputTracks & (1u << (k - 1))))
                tracks.append(k);

        int P = 0;
        qint64 prevFx = 0;
        // Shortens the transition of the previous item when this one is
        // shorter than it.
        auto limitPrevious = [&](qint64 lim, const ServerFileInfo& rateOf) {
            lim = qMax<qint64>(lim, 0);
            if (prevFx <= lim || P == 0)
                return;
            vflLog(4, QStringLiteral("   item no : [%1] audio effect dur is changed to : [%2].").arg(P - 1).arg(lim));
            for (int k : tracks) {
                quint8* prev = out.item(k, P - 1);
                if (lim >= 1) {
                    qToLittleEndian<quint16>(quint16(bcdOf(lim, rateOf)), prev + 90);
                } else {
                    prev[80] &= quint8(~VflBinary::kFlagAudioDuration);
                    prev[88] = 1;
                }
            }
        };

        for (int O = 0; O < h && P < limit; ++O) {
            const VFLEntry& e = clips[O];
            const VFLEntry* next = O < h - 1 ? &clips[O + 1] : nullptr;
            const qint64 n = qint64(e.playDuration()) - splitOf(&e) + splitOf(next);
            if (n < 10)
                continue;
            const bool trailing = O == h - 1 && n <= postRoll;
            const bool mute = e.speed != 100 || e.useDummyFiller || (O == 0 && n <= preRoll) || trailing;
            if (mute) {
                if (!audioRangeValid(e)) {
                    logInvalidAudioClip(O, e, e.inOffset, e.outOffset);
                    break;
                }
                const qint64 fx = qMin(nextAudioTransition(clips, O, h), roomAfter(e));
                qint64 lim = n - 1;
                if ((P == limit - 1 || !next) && postRoll > 0)
                    lim -= postRoll;
                limitPrevious(lim, e.file);
                for (int k : tracks) {
                    quint8* item = out.item(k, P);
                    writeFileItemHeader(item, VflBinary::kMuteItem, quint8(k), quint16(trailing ? 0 : O + 1));
                    qToBigEndian<quint32>(quint32(e.inOffset), item + 72);
                    qToBigEndian<quint32>(quint32(e.outOffset), item + 76);
                    setPlayDuration(item, n, e.file);
                    setAudioTransition(item, fx, e.file);
                    out.setCount(k, P + 1);
                }
                if (e.useDummyFiller)
                    vflLog(4, QStringLiteral(" item added to Audio track replaced with local dummy filler. Item no : [%1], "
                                             "Clip id : [%2:%3:%4], play dur : [%5], Effect dur : [%6].")
                                  .arg(P)
                                  .arg(e.file.serverIdText(), e.file.clipIdText, e.file.fileName)
                                  .arg(n)
                                  .arg(fx));
                else
                    vflLog(4, QStringLiteral(" mute item added to Audio track. Item no : [%1], Clip id : [%2:%3:%4], "
                                             "Play dur : [%5], Audio Split : [%6], Audio Split of next clip : [%7], "
                                             "Effect dur : [%8].")
                                  .arg(P)
                                  .arg(e.file.serverIdText(), e.file.clipIdText, e.file.fileName)
                                  .arg(n)
                                  .arg(splitOf(&e))
                                  .arg(splitOf(next))
                                  .arg(fx));
                P += 1;
                prevFx = fx;
                continue;
            }

            const qint64 a = qint64(e.inOffset) + splitOf(&e);
            const qint64 b = qint64(e.outOffset) + splitOf(next);
            if (a == b + 1)
                continue;
            if (a < 0 || b < 0 || b >= e.file.length || a > b - 9) {
                logInvalidAudioClip(O, e, a, b);
                break;
            }
            // Channel assignment per first frame; swap points too close to
            // the end are ignored.
            std::map<qint64, std::array<quint8, 8>> segments;
            segments[a] = {1, 2, 3, 4, 5, 6, 7, 8};
            for (const AudioSwapPoint& sp : e.swapPoints)
                if (sp.frame >= a && sp.frame <= b - 9)
                    segments[sp.frame] = sp.channels;
            qint64 s = a;
            for (auto it = segments.begin(); it != segments.end() && P < limit; ++it) {
                auto following = std::next(it);
                const qint64 z = following == segments.end() ? b : following->first - 1;
                if (z - s < 9)
                    continue;  // too short: the next segment takes this range over
                qint64 fx = 0;
                if (z < b)
                    fx = e.audioEffectType > 0 ? framesOf(e.audioEffectDuration, e.file) : 0;
                else
                    fx = nextAudioTransition(clips, O, h);
                const qint64 room = qint64(e.file.length) - z - 1;
                const qint64 d = room > fx ? fx : room - 1;
                qint64 lim = z - s;
                if ((P == limit - 1 || (!next && z == b)) && postRoll > 0)
                    lim -= postRoll;
                limitPrevious(lim, e.file);
                for (int k : tracks) {
                    quint8* item = out.item(k, P);
                    const quint8 channel = it->second[size_t(k - 1)] & 0x0F;
                    writeFileItemHeader(item, channel ? VflBinary::kFileItem : VflBinary::kMuteItem,
                                        channel ? channel : quint8(k), quint16(O + 1));
                    VflBinary::fillItemFromClip(e.file, item);
                    qToBigEndian<quint32>(quint32(s), item + 72);
                    qToBigEndian<quint32>(quint32(z), item + 76);
                    setAudioTransition(item, d, e.file);
                    out.setCount(k, P + 1);
                }
                logAudioItem(P, e, s, z, d);
                P += 1;
                prevFx = d;
                s = z + 1;
            }
        }
    }

    if (!ToSvrVflBinData(out, videoDuration, errorText))
        return abort();
    return true;
}

bool VFLObject::ToSvrVflBinData(VflBinary& out, qint32 videoDuration, QString* errorText)
{
    const ServerFileInfo noFile;
    const ServerFileInfo& firstFile = clips.isEmpty() ? noFile : clips.first().file;
    if (framesOf(cuePosition, firstFile) >= videoDuration) {
        vflLog(4, QString::asprintf("VFLObject::ToSvrVflBinData(). Invalid Cue Up TC found. Will Cue Up to VFL Start. "
                                    "Cue Up TC : [%08x], VFL Dur : [%d].",
                                    quint32(cmn::tc_bin_to_bcd(qint32(cuePosition))), videoDuration));
        cuePosition = 0;
    }
    if (!out.fillServerTable(quint32(localServer))) {
        if (errorText)
            *errorText = QStringLiteral("Can not load playlist for the number of remote servers exceeds the maximum limit.");
        return false;
    }
    out.header()[1] = out.header()[4] > 0 ? 2 : 0;
    return true;
}

bool VFLObject::buildVflFile(QByteArray* header, QByteArray* file, QString* errorText, bool variable)
{
    VflBinary binary;
    if (!toVflData(binary, errorText, variable))
        return false;
    const QByteArray head = binary.headerBytes();
    header->append(head);
    file->append(head);
    file->append(variable ? binary.variableTracks() : binary.fixedTracks());
    return true;
}

bool VFLObject::remoteServerNeeds(RemoteServerNeeds* needs, int* receiveNeed, QString* errorText)
{
    VflBinary binary;
    if (!toVflData(binary, errorText, true))
        return false;
    remoteServerNeedsFromHeader(binary.headerBytes(), needs, receiveNeed);
    return true;
}

bool VFLObject::buildAddClipVfl(const QByteArray& storedHeader, QByteArray* file, qint32* editPosition)
{
    VflBinary binary;
    binary.setHeader(storedHeader);
    if (!addClipWhilePlaying(binary, editPosition))
        return false;
    file->append(binary.headerBytes());
    file->append(binary.fixedTracks());
    return true;
}

bool VFLObject::addClipWhilePlaying(VflBinary& out, qint32* editPosition)
{
    const int n = clips.size();
    if (n < 2 || n > VflBinary::kMaxItems) {
        vflLog(1, QStringLiteral("Can't add clip to playlist. Playlist Name : [%1], num of clips : [%2].").arg(name).arg(n));
        return false;
    }
    const VFLEntry& playing = clips[n - 2];
    const VFLEntry& added = clips[n - 1];
    if (added.file.serverSerial != quint32(localServer)) {
        vflLog(1, QStringLiteral("Can't add network clip to playlist. Playlist Name : [%1], added clip : [%2:%3].")
                      .arg(name, added.file.serverIdText(), added.file.clipIdText));
        return false;
    }
    vflLog(4, QStringLiteral("Add clip to Vfl while playing. Playlist name : [%1], Clip num : [%2], Pre-roll : [%3], "
                             "Post-roll : [%4], edit position : [%5].")
                  .arg(name)
                  .arg(n)
                  .arg(preRoll)
                  .arg(postRoll)
                  .arg(editPosition ? *editPosition : -1));
    auto fail = [] {
        vflLog(2, QStringLiteral("Failed to add clip to Vfl because there are invalid clips."));
        return false;
    };
    for (int i : {n - 2, n - 1}) {
        if (!videoRangeValid(clips[i])) {
            logInvalidClip(i, clips[i]);
            return fail();
        }
    }

    out.setCount(0, 2);
    quint8* keep = out.item(0, 0);
    keep[0] = VflBinary::kKeepPlaying;
    int code = 0;
    const qint64 fx = videoTransition(playing, &added, postRoll, true, &code);
    writeVideoTransition(keep, fx, code, added.file);
    logVideoItem(n - 2, playing, code ? qMax<qint64>(fx, 0) : 0, code);
    quint8* item = out.item(0, 1);
    writeFileItemHeader(item, VflBinary::kFileItem, 0, quint16(n));
    VflBinary::fillItemFromClip(added.file, item);
    qToBigEndian<quint32>(quint32(added.inOffset), item + 72);
    qToBigEndian<quint32>(quint32(added.outOffset), item + 76);
    if (added.speed != 100)
        setPlayDuration(item, added.playDuration(), added.file);
    logVideoItem(n - 1, added, 0, 0);

    qint64 start = 0;
    for (int i = 0; i < n - 1; ++i)
        start += clips[i].playDuration();
    if (editPosition && *editPosition < 0)
        *editPosition = qint32(start);

    auto frameCount = [](const VFLEntry& e) { return qint64(e.outOffset) - e.inOffset + 1; };
    if (frameCount(playing) < 10 || frameCount(added) < 10) {
        for (int k = 1; k <= 8; ++k) {
            out.setCount(k, 1);
            out.item(k, 0)[0] = VflBinary::kRunOnAudio;
        }
        vflLog(4, QStringLiteral("Try to extend audio item because there is short item."));
        return true;
    }

    if (hasAuxClip) {
        for (int k = 1; k <= 8; ++k) {
            if (!(auxOutputTracks & (1u << (k - 1))))
                continue;
            out.setCount(k, 2);
            quint8* first = out.item(k, 0);
            first[0] = VflBinary::kKeepPlaying;
            first[80] |= VflBinary::kFlagAudioCode;
            first[88] = 1;
            quint8* mute = out.item(k, 1);
            writeFileItemHeader(mute, VflBinary::kMuteItem, quint8(k), quint16(n));
            qToBigEndian<quint32>(quint32(added.inOffset), mute + 72);
            qToBigEndian<quint32>(quint32(added.outOffset), mute + 76);
            setPlayDuration(mute, added.playDuration(), added.file);
        }
        vflLog(4, QStringLiteral("Add mute item to aux track. Clip id : [%1:%2:%3], Play dur : [%4], Aux output tracks : [%5].")
                      .arg(added.file.serverIdText(), added.file.clipIdText, added.file.fileName)
                      .arg(added.playDuration())
                      .arg(auxOutputTracks, 2, 16, QLatin1Char('0')));
        if (auxOutputTracks == 0xFFFF)
            return true;
    }

    for (int i : {n - 2, n - 1}) {
        if (!audioRangeValid(clips[i])) {
            logInvalidAudioClip(i, clips[i], clips[i].inOffset, clips[i].outOffset);
            return fail();
        }
    }
    qint64 audioFx = added.audioEffectType > 0 ? framesOf(added.audioEffectDuration, added.file) : 0;
    const qint64 audioCap = qint64(added.playDuration()) - postRoll;
    if (audioFx >= audioCap)
        audioFx = audioCap - 1;
    audioFx = qMin(audioFx, roomAfter(playing));
    for (int k = 1; k <= 8; ++k) {
        if (auxOutputTracks & (1u << (k - 1)))
            continue;
        out.setCount(k, 2);
        quint8* first = out.item(k, 0);
        first[0] = VflBinary::kKeepPlaying;
        setAudioTransition(first, audioFx, playing.file);
        quint8* second = out.item(k, 1);
        writeFileItemHeader(second, added.speed == 100 ? VflBinary::kFileItem : VflBinary::kMuteItem, quint8(k),
                            quint16(n));
        VflBinary::fillItemFromClip(added.file, second);
        qToBigEndian<quint32>(quint32(added.inOffset), second + 72);
        qToBigEndian<quint32>(quint32(added.outOffset), second + 76);
        if (added.speed != 100)
            setPlayDuration(second, added.playDuration(), added.file);
    }
    logAudioItem(0, playing, playing.inOffset, playing.outOffset, audioFx);
    logAudioItem(1, added, added.inOffset, added.outOffset, 0);
    return true;
}
