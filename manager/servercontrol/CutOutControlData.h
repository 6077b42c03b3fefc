#pragma once
// Cut-out key frames in the server's terms: each window centre and zoom goes
// through the cut-out calculator and travels as three big-endian floats (two
// angles and a zoom), 12 bytes per key frame, in the real-time table and in
// the per-part list files.

#include <QByteArray>
#include <QString>
#include <QVector>

class CutoutCalculator;
class ServerFileInfo;

// Window centre in source-picture pixels and zoom in percent (100 resets).
struct CutOutKeyFrame {
    float x = 0.f;
    float y = 0.f;
    float zoom = 100.f;
};
using CutOutKeyFrames = QVector<CutOutKeyFrame>;

// What the server is sent for one key frame.
struct CutOutValues {
    float pan = 0.f;
    float tilt = 0.f;
    float zoom = 0.f;
};

constexpr int kCutOutRecordSize = 12;

// A 4096-wide source cannot show its whole width: zooms below 107 % become
// 107 % there.
float cutOutZoomForSource(float zoomPercent, float sourceWidth);
// Converts under the calculator's lock.
CutOutValues convertCutOutKeyFrame(CutoutCalculator& calc, const CutOutKeyFrame& keyFrame);
// Records of the first count key frames (count clipped to the list).
QByteArray cutOutRecords(CutoutCalculator& calc, const CutOutKeyFrames& keyFrames, int count);

// Hands new picture sizes to the calculator when they differ from the ones
// it has, with the extents limited to what the servers support. True when
// anything changed.
bool setCutOutPictureSizes(CutoutCalculator& calc, int sourceWidth, int sourceHeight, int outputWidth,
                           int outputHeight);

// Key frames one list file carries: 90 seconds of the file's timecode mode,
// doubled for a file whose scan type is 2.
int cutOutPartLength(const ServerFileInfo& file);

// One part of a key-frame list as it is stored and sent.
struct CutOutListPart {
    QByteArray records;
    int keyFrames = 0;      // records in the part
    QString serverName;     // "<list name>-<part>"
    QString fileName;       // "<list name>-<part>.bin"
};
// The first part of a list; key frames beyond it are logged, not sent.
CutOutListPart cutOutListPart(CutoutCalculator& calc, const QString& listName, const ServerFileInfo& file,
                              const CutOutKeyFrames& keyFrames);
