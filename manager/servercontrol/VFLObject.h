#pragma once
// A playlist in the server's terms: the items of one edit list, each a file
// record of the server that holds it plus the edit settings of the item, and
// the list's aux clip, name, cue position and rolls. Built per load or update
// request from the controller's playlist and dropped afterwards; the module
// hands it back with the load and update results.

#include <QString>
#include <QVector>
#include <QtGlobal>

#include <array>

#include "ServerFileInfo.h"
#include "VflBinary.h"

#include <functional>

// Audio channel assignment that changes within an item: from frame on, audio
// track k+1 plays source channel channels[k] (low 4 bits; 0 is silence).
struct AudioSwapPoint {
    qint32 frame = 0;
    std::array<quint8, 8> channels{};
};

// One item: the file and how it is played. useDummyFiller is the item's
// last byte: the item plays as the local dummy filler instead of its file.
class VFLEntry {
public:
    ServerFileInfo file;               // with the serial of the server holding it
    qint32 videoEffectType = 0;        // 1, 2: transitions; other values none
    qint32 audioEffectType = 0;        // > 0: audio transition into the item
    quint32 videoEffectDuration = 0;   // packed binary timecode
    quint32 audioEffectDuration = 0;   // packed binary timecode
    qint32 speed = 100;                // percent; 0 holds the in frame
    qint32 inOffset = -1;              // first frame used, from the file's start
    qint32 outOffset = -1;             // last frame used (inclusive)
    qint32 audioSplitType = 0;         // 1 audio cut before the video cut, 2 after
    quint32 audioSplitOffset = 0;      // frames
    QVector<AudioSwapPoint> swapPoints;
    bool useDummyFiller = false;

    // Frames the item plays: out - in + 1 at speed 0, else that count scaled
    // by 100 / speed, rounded up.
    qint32 playDuration() const
    {
        const qint64 n = qint64(outOffset) - inOffset + 1;
        if (speed == 0)
            return qint32(n);
        return qint32((n * 100 + speed - 1) / speed);
    }
};

class VFLObject {
public:
    QVector<VFLEntry> clips;           // play order
    quint32 auxSourceTracks = 0;       // bit i: source audio track i+1 of the aux clip
    quint32 auxOutputTracks = 0;       // bit k-1: list track k carries the aux clip
    VFLEntry auxClip;
    QString name;                      // playlist id; also the edit list's file name
    qint32 localServer = -1;           // serial of the server that plays the list
    quint32 cuePosition = 0;           // packed binary timecode; 0 is the start
    qint32 preRoll = 0;                // frames
    qint32 postRoll = 0;               // frames
    bool hasAuxClip = false;

    qint32 totalDuration() const
    {
        qint32 sum = 0;
        for (const VFLEntry& e : clips)
            sum += e.playDuration();
        return sum;
    }

    // Builds the tracks and the header into a zeroed buffer. variable allows
    // 300 items per track (else 100). On false errorText may hold a message
    // for the operator. Resets an invalid cue position to 0.
    bool toVflData(VflBinary& out, QString* errorText, bool variable);
    // The header stage: cue position check and the remote-server table.
    bool ToSvrVflBinData(VflBinary& out, qint32 videoDuration, QString* errorText);
    // The header and the file to store and send, in the variable or the
    // fixed layout.
    bool buildVflFile(QByteArray* header, QByteArray* file, QString* errorText, bool variable);
    bool remoteServerNeeds(RemoteServerNeeds* needs, int* receiveNeed, QString* errorText);
    // The follow-up file for a clip appended to the list loaded with
    // storedHeader: always the fixed layout. A negative editPosition becomes
    // the frame at which the new clip starts.
    bool buildAddClipVfl(const QByteArray& storedHeader, QByteArray* file, qint32* editPosition);
    bool addClipWhilePlaying(VflBinary& binary, qint32* editPosition);
    // Fills a video item from the local server's dummy filler clip.
    bool fillDummyFiller(quint8* item) const;

    // Finds the file of a server by name (server id text, file name); the
    // default asks the server's module.
    using FileLookup = std::function<bool(const QString&, const QString&, ServerFileInfo*)>;
    // Replaces the lookup (null restores the default); for tests.
    static void setFileLookup(FileLookup lookup);
};

// The edit lists' log line: INFO with the tag "VFLObject"; level picks the
// tracer entry point.
void vflLog(quint32 level, const QString& message);
