#include "model/ClipMetadataScanners.h"

#include <locale>
#include <sstream>

#include "model/BcdTimecode.h"

namespace {

// The quoted value after name, searched from from; position is where the
// name was found.
bool FindQuotedValue(const std::string& text, const char* name, size_t from, std::string& value,
                     size_t* position = nullptr)
{
    const size_t at = text.find(name, from);
    if (at == std::string::npos)
        return false;
    const size_t open = text.find('"', at);
    if (open == std::string::npos)
        return false;
    const size_t close = text.find('"', open + 1);
    if (close == std::string::npos)
        return false;
    value = text.substr(open + 1, close - open - 1);
    if (position)
        *position = at;
    return true;
}

double DecimalOf(const std::string& text)
{
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    double value = 0;
    in >> value;
    return in.fail() ? 0.0 : value;
}

} // namespace

bool ParseCaptureFpsAttribute(std::string metadata, std::string& pullDownKind, double& captureRate,
                              bool& progressive)
{
    pullDownKind.clear();
    captureRate = 0;
    progressive = false;
    std::string fps;
    if (!FindQuotedValue(metadata, "captureFps", 0, fps))
        return false;
    if (!fps.empty()) {
        captureRate = DecimalOf(fps.substr(0, fps.size() - 1));
        progressive = fps.back() == 'p';
    }
    return FindQuotedValue(metadata, "pullDownKind", 0, pullDownKind);
}

std::string ReadVideoCodecAttribute(std::string metadata)
{
    std::string codec;
    FindQuotedValue(metadata, "videoCodec", 0, codec);
    return codec;
}

uint32_t StartTimecodeFromLtcChangeTable(std::string metadata, bool& dropFrame, double videoRate)
{
    dropFrame = false;
    const size_t table = metadata.find("LtcChangeTable");
    if (table == std::string::npos)
        return 0;
    const size_t start = table + 12;
    std::string fps;
    if (!FindQuotedValue(metadata, "tcFps", start, fps))
        return 0;
    const int tcFps = std::stoi(fps);
    std::string halfStepText;
    const bool halfStep = FindQuotedValue(metadata, "halfStep", start, halfStepText) && halfStepText == "true";
    const size_t change = metadata.find("LtcChange", start);
    if (change == std::string::npos)
        return 0;
    std::string value;
    if (!FindQuotedValue(metadata, "value", change, value))
        return 0;

    uint64_t frames = 0;
    try {
        LtcValueToFrames(static_cast<uint16_t>(tcFps), halfStep, value, frames, dropFrame);
    } catch (...) {
        frames = 0;
    }
    const uint32_t base = static_cast<uint16_t>(tcFps);
    if (videoRate > 0 && base != 0) {
        const uint32_t fieldsPerSecond = halfStep ? 2 * base : base;
        const auto rounded = static_cast<uint64_t>(videoRate + 0.5);
        return static_cast<uint32_t>(rounded / fieldsPerSecond * frames);
    }
    return static_cast<uint32_t>(frames);
}
