#include "model/BcdTimecode.h"

#include <locale>
#include <sstream>

#include "ZarkitTimecode.h"
#include "core/util/Assert.h"
#include "files/RoundedTimecodeBase.h"

namespace {

uint32_t Digits(uint32_t bcd, unsigned shift, uint32_t tensMask)
{
    const uint32_t units = (bcd >> shift) & 0x0F;
    util::Assert(units < 10, "valid decimal units");
    return units + 10 * ((bcd >> (shift + 4)) & tensMask);
}

// Throws for a bad rate or digit.
uint32_t FramesOf(uint32_t bcd, uint16_t roundedRate, bool halfStep, bool& dropFrame)
{
    dropFrame = (bcd >> 30) & 1;
    const auto calculator = zarkit::createTimecodeCalculator(static_cast<uint8_t>(roundedRate), dropFrame, halfStep);
    AssertRoundedTimecodeBase(static_cast<uint8_t>(roundedRate));
    const bool field = roundedRate == 25 ? (bcd >> 7) & 1 : (bcd >> 23) & 1;
    const uint32_t hours = Digits(bcd, 24, 0x3);
    const uint32_t minutes = Digits(bcd, 16, 0x7);
    const uint32_t seconds = Digits(bcd, 8, 0x7);
    const uint32_t frames = Digits(bcd, 0, 0x3);
    return calculator->frameCountOf(hours, minutes, seconds, frames, field);
}

} // namespace

uint32_t BcdTimecodeToFrames(uint32_t bcd, uint16_t roundedRate, bool halfStep, bool& dropFrame)
{
    dropFrame = (bcd >> 30) & 1;
    try {
        return FramesOf(bcd, roundedRate, halfStep, dropFrame);
    } catch (...) {
        return 0;
    }
}

void LtcValueToFrames(uint16_t roundedRate, bool halfStep, const std::string& hexText, uint64_t& frames,
                      bool& dropFrame)
{
    const uint32_t bcd = ParseHexUInt32(hexText) & ~(uint32_t(1) << 23);
    frames = FramesOf(bcd, roundedRate, halfStep, dropFrame);
}

uint32_t ParseHexUInt32(const std::string& text)
{
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    uint32_t value = 0;
    in >> std::hex >> value;
    util::Assert(!in.fail(), "valid UInt32 (hex)");
    return value;
}

void TimecodeToBytes(uint8_t (&record)[8], uint32_t value)
{
    for (unsigned i = 0; i < 8; ++i)
        record[i] = i < 4 ? static_cast<uint8_t>(value >> (24 - 8 * i)) : 0;
}

void HexTimecodeToBytes(uint8_t (&record)[8], const std::string& hexText)
{
    TimecodeToBytes(record, ParseHexUInt32(hexText));
    record[1] &= 0x7F;
}
