#include "CutOutControlData.h"

#include "CutoutCalculator.h"
#include "ServerFileInfo.h"
#include "ServerSdkLog.h"
#include "Timecode.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr float kWideSourceWidth = 4096.f;
constexpr float kWideSourceMinZoom = 107.f;

void putFloatBigEndian(char* p, float value)
{
    quint32 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    p[0] = char(bits >> 24);
    p[1] = char(bits >> 16);
    p[2] = char(bits >> 8);
    p[3] = char(bits);
}

} // namespace

float cutOutZoomForSource(float zoomPercent, float sourceWidth)
{
    if (sourceWidth == kWideSourceWidth && zoomPercent < kWideSourceMinZoom)
        return kWideSourceMinZoom;
    return zoomPercent;
}

CutOutValues convertCutOutKeyFrame(CutoutCalculator& calc, const CutOutKeyFrame& keyFrame)
{
    std::lock_guard<std::mutex> lock(calc.mutex());
    calc.aimAt(Coordinate{keyFrame.x, keyFrame.y}, cutOutZoomForSource(keyFrame.zoom, calc.m_sourceWidth));
    const auto& view = calc.calculator().m_current;
    return CutOutValues{view.pan, view.tilt, view.zoom};
}

QByteArray cutOutRecords(CutoutCalculator& calc, const CutOutKeyFrames& keyFrames, int count)
{
    count = std::clamp(count, 0, int(keyFrames.size()));
    QByteArray out(count * kCutOutRecordSize, '\0');
    for (int i = 0; i < count; ++i) {
        const CutOutValues v = convertCutOutKeyFrame(calc, keyFrames[i]);
        char* p = out.data() + i * kCutOutRecordSize;
        putFloatBigEndian(p, v.pan);
        putFloatBigEndian(p + 4, v.tilt);
        putFloatBigEndian(p + 8, v.zoom);
    }
    return out;
}

bool setCutOutPictureSizes(CutoutCalculator& calc, int sourceWidth, int sourceHeight, int outputWidth,
                           int outputHeight)
{
    std::lock_guard<std::mutex> lock(calc.mutex());
    bool changed = false;
    if (calc.m_sourceWidth != float(sourceWidth) || calc.m_sourceHeight != float(sourceHeight)) {
        calc.m_sourceWidth = float(sourceWidth);
        calc.m_sourceHeight = float(sourceHeight);
        calc.calculator().setSourceExtent(float(std::clamp(sourceWidth - 1, 3840, 4128)),
                                          float(std::clamp(sourceHeight - 1, 1716, 2192)));
        changed = true;
    }
    if (calc.m_outputWidth != float(outputWidth) || calc.m_outputHeight != float(outputHeight)) {
        calc.m_outputWidth = float(outputWidth);
        calc.m_outputHeight = float(outputHeight);
        calc.calculator().setOutputExtent(float(std::clamp(outputWidth - 1, 1920, 2192)),
                                          float(std::clamp(outputHeight - 1, 860, 1096)));
        changed = true;
    }
    return changed;
}

int cutOutPartLength(const ServerFileInfo& file)
{
    const cmn::timecode_mode* mode = cmn::timecode_format_of_rate(file.frameRate, file.dropFrame != 0).mode;
    if (!mode)
        return 0;
    const int frames = mode->bcd_to_frames(0x00013000);  // 00:01:30:00
    return file.scanType == 2 ? frames * 2 : frames;
}

CutOutListPart cutOutListPart(CutoutCalculator& calc, const QString& listName, const ServerFileInfo& file,
                              const CutOutKeyFrames& keyFrames)
{
    const int partLength = cutOutPartLength(file);
    CutOutListPart part;
    part.keyFrames = std::min(partLength, int(keyFrames.size()));
    part.records = cutOutRecords(calc, keyFrames, part.keyFrames);
    part.serverName = QStringLiteral("%1-%2").arg(listName).arg(0);
    part.fileName = part.serverName + QStringLiteral(".bin");
    if (keyFrames.size() > part.keyFrames)
        serverSdkLog(4, 4, QStringLiteral("SERVERSDK"),
                     QStringLiteral("Cut out key frames beyond the first part are not sent. List : [%1], "
                                    "key frames : [%2], sent : [%3].")
                         .arg(listName)
                         .arg(keyFrames.size())
                         .arg(part.keyFrames));
    return part;
}
