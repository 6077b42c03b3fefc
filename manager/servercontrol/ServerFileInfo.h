#pragma once
// The manager's record of one file on a production server (clip, sub clip,
// record train or related file). Passed by value between the server control
// operations, the registry and the schedules.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

class ServerFileInfo
{
public:
    ServerFileInfo() = default;
    ServerFileInfo(const ServerFileInfo&) = default;
    ServerFileInfo& operator=(const ServerFileInfo&) = default;

    // A complete sub clip: everything needed to load or cut it is known.
    bool isValid() const;

    // Packed binary timecodes of the In point, Out point and last frame,
    // wrapped into one day in the timecode mode of the record's rate code
    // and drop-frame flag; 0 when the rate code has no timecode mode.
    qint32 inFrame() const;
    qint32 outFrame() const;
    qint32 lastFrame() const;

    // Record-train frame availability.
    // Server serial, entry type, start timecode, rates, size and file name set.
    bool isComplete() const;
    bool isCompleteWithIds() const;
    bool isFinishedAndEmpty() const;
    // Frames usable now. use 0: no guard band; 1 or 2: 45 x speed factor
    // behind the recording head, 120 x speed factor for a file of another
    // server. recordedFrames: what the recording port of the file's server
    // holds so far, negative when no port records it (the length counts
    // then). Never negative.
    int availableLength(int use, bool otherServer, int recordedFrames) const;
    // Binary timecode of the last frame usable behind the guard band; -1
    // when the record is incomplete or has no ids yet.
    qint32 lastAvailableTc(int recordedFrames) const;
    // Called on a parent record train before a sub clip is cut from it.
    // False when the In (or, without a wait, the Out) frame is not there.
    // With wait given and the parent still recording, an End not recorded
    // yet sets *wait and the seconds to retry after (1 to 72); a parent that
    // stopped cuts the clip back to end on its last available frame.
    bool checkSubClipFrames(ServerFileInfo& clip, int recordedFrames, bool* wait = nullptr,
                            int* retrySeconds = nullptr) const;
    // Called on a parent record train before an open-end clip's In frame
    // (start) or end frame is used. True with *waitMs (at most 2000) when
    // the frame comes within that time; false when the parent does not
    // record or lacks ids.
    bool checkOpenEndFrame(const ServerFileInfo& clip, bool start, int recordedFrames,
                           int* waitMs = nullptr) const;
    // Camera 1 to 8: statusCamera when the status of the recording server
    // knows it (not 0), else from a "CAM" name's fourth letter 'A' to 'H';
    // 0 when none.
    int cameraNumber(int statusCamera) const;
    // Camera letter of a "CAM" file name (1 to 8), 0 when none.
    int cameraOfName() const;

    // Speed factor with a stored 0 read as 1.
    int effectiveSpeedFactor() const { return speedFactor > 0 ? speedFactor : 1; }
    // Serial number of the owning server as eight lower-case hex digits.
    QString serverIdText() const;
    // Frame count of the start timecode in the record's timecode mode.
    int startFrames() const;
    // Frames in one day of the record's timecode mode (0 when unknown).
    int framesPerDay() const;

    // Fields, in the listing's order.
    quint16 fileId = 0xFFFF;
    quint16 parentFileId = 0xFFFF;
    qint16 linkedFileId = -1;        // transcoded file of a high-frame-rate data clip
    quint32 serverSerial = 0xFFFFFFFFu; // top byte: server model code
    qint32 entryType = 0;            // 1, 2 sub clips; 3, 4 record trains; 5 transcoded HFR file
    qint32 baseFrameRate = 0;        // frame-rate code of the essence
    qint32 frameRate = 0;            // timecode rate code
    qint32 speedFactor = 1;          // high-frame-rate multiple
    qint32 codec = 0;                // 5 XAVC, 6 DNxHD, 7 ProRes, 8 HFR-DATA
    qint32 formatCodeA = 0;
    qint32 formatCodeB = 0;
    qint32 scanType = 0;
    qint32 width = 0;
    qint32 height = 0;
    quint8 dropFrame = 0;
    quint8 flagByte = 0;
    quint8 playable = 1;
    quint8 recording = 0;            // still being written
    QString clipIdText;              // three digits and a camera letter
    QString secondText;
    QString clipName;
    QString fileName;
    QString parentFileName;
    QString createdDate;             // "yyyyMMdd"
    QString createdTime;             // "HHmmss" and fractions
    QByteArray identityBytes;        // 16 bytes; empty while the clip has no file of its own
    QByteArray materialId;           // 16 bytes; the key to find a file again
    QByteArray fileEntry;            // the raw 432-byte file entry
    qint32 startTimecode = -1;       // packed binary
    qint32 secondTimecode = -1;
    qint32 refStartTimecode = -1;    // start timecode of the parent record train
    qint32 stcOffset = 0;            // added to a port's position counter
    qint32 startOffset = 0;          // frames from the parent's first frame
    qint32 validStartOffset = 0;     // record trains: first recorded frame
    qint32 inOffset = -1;            // frames from the file's own first frame
    qint32 outOffset = -1;
    qint32 length = 0;               // frames
};
