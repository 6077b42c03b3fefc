#include "core/KuTimeFormat.h"

#include <cfloat>
#include <cmath>
#include <limits>

#include "serial/KuPropertyMap.h"

namespace {

constexpr uint64_t kDropDay = 2589408;

// The double-to-integer step of the rate tests: x rounded to nearest.
int64_t RoundNearest(double x)
{
    return static_cast<int64_t>(std::nearbyint(x));
}

bool Near(double a, double b)
{
    return std::fabs(a - b) < 0.005;
}

// A double as a signed 64-bit count, or refused when it does not fit.
int64_t ToUnits(double value)
{
    if (!std::isfinite(value) || value >= 9.2233720368547758e18 || value < -9.2233720368547758e18)
        return kKuTimeRefused;
    return static_cast<int64_t>(value);
}

uint32_t Saturate(uint64_t value)
{
    return value > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(value);
}

} // namespace

void KuTimeFormat::SetFormat(int32_t code)
{
    if (code == eFormat)
        return;
    eFormat = code;
    switch (code) {
    case kKuTimeClockMilliseconds:
    case kKuTimeClockSeconds:
        dFrameRate = 1000;
        break;
    case kKuTimeClockFrames:
    case kKuTimeTimecode75:
        dFrameRate = 75;
        break;
    case kKuTimeTimecode2997:
    case kKuTimeTimecode2997Drop:
        dFrameRate = kKuRate2997;
        break;
    case kKuTimeTimecode30:
        dFrameRate = 30;
        break;
    case kKuTimeTimecode25:
        dFrameRate = 25;
        break;
    case kKuTimeTimecode24:
        dFrameRate = 24;
        break;
    case kKuTimeTimecode23976:
        dFrameRate = kKuRate23976;
        break;
    default:
        break;
    }
}

double KuTimeFormat::DefaultRate() const
{
    switch (eFormat) {
    case kKuTimeClockMilliseconds:
    case kKuTimeClockSeconds:
        return 1000;
    case kKuTimeClockFrames:
        return dFrameRate;
    case kKuTimeTimecode2997:
    case kKuTimeTimecode2997Drop:
        return kKuRate2997;
    case kKuTimeTimecode30:
        return 30;
    case kKuTimeTimecode25:
        return 25;
    case kKuTimeTimecode24:
        return 24;
    case kKuTimeTimecode75:
        return 75;
    case kKuTimeTimecode23976:
        return kKuRate23976;
    default:
        return -1;
    }
}

double KuTimeFormat::GetRate() const
{
    return std::fabs(dFrameRate) < DBL_EPSILON ? DefaultRate() : dFrameRate;
}

bool KuTimeFormat::HasSubsecondField() const
{
    switch (eFormat) {
    case kKuTimeClockMilliseconds:
    case kKuTimeClockFrames:
    case kKuTimeTimecode2997:
    case kKuTimeTimecode30:
    case kKuTimeTimecode2997Drop:
    case kKuTimeTimecode25:
    case kKuTimeTimecode24:
    case kKuTimeTimecode75:
    case kKuTimeTimecode23976:
    case kKuTimeTimecodeFields:
    case kKuTimeTimecodeFieldsDrop:
        return true;
    default:
        return false;
    }
}

void KuTimeFormat::UseFieldMarks()
{
    switch (eFormat) {
    case kKuTimeTimecode2997:
    case kKuTimeTimecode30:
    case kKuTimeTimecode25:
    case kKuTimeTimecode24:
    case kKuTimeTimecode23976:
        eFormat = kKuTimeTimecodeFields;
        break;
    case kKuTimeTimecode2997Drop:
        eFormat = kKuTimeTimecodeFieldsDrop;
        break;
    default:
        break;
    }
}

int64_t KuTimeFormat::SamplesPerUnit() const
{
    const auto up = [](double value) -> int64_t {
        if (!std::isfinite(value) || value <= 0 || value > 9.2e18)
            return 1;
        return static_cast<int64_t>(std::ceil(value));
    };
    switch (eFormat) {
    case kKuTimeClockMilliseconds:
    case kKuTimeSeconds:
        return up(dwSampleRate / 10.0);
    case kKuTimeClockFrames:
    case kKuTimeSecondsAtRate:
    case kKuTimeTimecode2997:
    case kKuTimeTimecode30:
    case kKuTimeTimecode2997Drop:
    case kKuTimeTimecode25:
    case kKuTimeTimecode24:
    case kKuTimeTimecode75:
        return dFrameRate > 0 ? up(dwSampleRate / dFrameRate) : 1;
    case kKuTimeMusical:
        return dTempo > 0 ? up(dwSampleRate * 60.0 / dTempo) : 1;
    case kKuTimePercent:
        return up(ccPercentBase / 100.0);
    default:
        return 1;
    }
}

uint32_t KuTimeFormat::NominalRate() const
{
    const double rate = GetRate();
    if (!std::isfinite(rate) || rate <= 0 || rate > 4e9)
        return 0;
    return static_cast<uint32_t>(std::floor(rate + 0.5));
}

uint32_t KuTimeFormat::TimecodeToFrames(const KuTimecode& timecode) const
{
    const uint32_t rate = NominalRate();
    if (rate == 0)
        return 0;
    uint32_t frames = timecode.frames;
    uint32_t dropped = 0;
    if (IsDropFrame()) {
        const uint32_t perMinute = 2 * (rate / 30);
        if (frames < perMinute && timecode.seconds == 0 && timecode.minutes % 10 != 0)
            frames = perMinute;
        dropped = timecode.hours * 54 * perMinute;
        if (timecode.minutes != 0)
            dropped += (timecode.minutes - timecode.minutes / 10) * perMinute;
    }
    return rate * ((timecode.hours * 60 + timecode.minutes) * 60 + timecode.seconds) + frames - dropped;
}

KuTimecode KuTimeFormat::FramesToTimecode(int64_t count, bool keepBeyondDay, bool wantFieldMark) const
{
    KuTimecode timecode;
    const uint32_t rate = NominalRate();
    if (count <= 0 || rate == 0)
        return timecode;
    uint64_t frames = static_cast<uint64_t>(count);
    if (!keepBeyondDay) {
        const uint32_t day = FramesPerDay(eFormat, rate);
        frames %= day == 0 ? 1 : day;
    }
    if (IsDropFrame()) {
        // The label arithmetic is 32-bit: a longer count cannot be labelled.
        if (frames > UINT32_MAX)
            return timecode;
        frames = DropFrameLabel(static_cast<uint32_t>(frames), rate);
        if (!keepBeyondDay)
            frames %= static_cast<uint64_t>(rate) * 86400;
    }
    const uint64_t perHour = static_cast<uint64_t>(rate) * 3600;
    if (frames / perHour > UINT32_MAX)
        return timecode;
    timecode.hours = static_cast<uint32_t>(frames / perHour);
    timecode.minutes = static_cast<uint32_t>(frames % perHour / (rate * 60ull));
    timecode.seconds = static_cast<uint32_t>(frames % (rate * 60ull) / rate);
    timecode.frames = static_cast<uint32_t>(frames % rate);
    timecode.fieldMark = showFieldMark && wantFieldMark;
    if (IsDropFrame() && timecode.frames < 2 && timecode.seconds == 0 && timecode.minutes % 10 != 0)
        timecode.frames = 2;
    if ((eFormat == kKuTimeTimecodeFields || eFormat == kKuTimeTimecodeFieldsDrop) && rate > 30) {
        timecode.fieldMark = (timecode.frames & 1) != 0;
        timecode.frames /= 2;
    }
    return timecode;
}

int64_t KuTimeFormat::TimecodeToUnits(uint32_t unitsPerSecond, const KuTimecode& timecode) const
{
    const double rate = GetRate();
    if (!std::isfinite(rate) || rate <= 0 || NominalRate() == 0)
        return kKuTimeRefused;
    const double frames = TimecodeToFrames(timecode) + (timecode.fieldMark ? 0.5 : 0.0);
    return ToUnits(frames / rate * unitsPerSecond + 0.999);
}

int64_t KuTimeFormat::ClockToUnits(uint32_t unitsPerSecond, double subRate, const KuClockTime& clock) const
{
    if (!std::isfinite(subRate) || subRate <= 0)
        return kKuTimeRefused;
    const double seconds = static_cast<double>(clock.hours) * 3600 + clock.minutes * 60.0 + clock.seconds;
    const double value = (seconds * subRate + clock.subUnits) * unitsPerSecond / subRate;
    return ToUnits(value + (eFormat == kKuTimeClockMilliseconds ? 0.5 : 0.999));
}

int64_t KuTimeFormat::DayLength() const
{
    const double rate = GetRate();
    if (!std::isfinite(rate) || rate <= 0)
        return kKuTimeRefused;
    const uint32_t nominal = NominalRate();
    const double length = FramesPerDay(eFormat, nominal == 0 ? 1 : nominal) * 10000000.0 / rate + 0.00001;
    if (!std::isfinite(length) || length >= 9.2e18)
        return kKuTimeRefused;
    return RoundNearest(length - 0.499999985);
}

void KuTimeFormat::Save(KuPropertyMap& map) const
{
    map.SetInt(u"eFormat", eFormat);
    map.SetUInt(u"dwSampleRate", dwSampleRate);
    map.SetDouble(u"dFrameRate", dFrameRate);
    map.SetDouble(u"dTempo", dTempo);
    map.SetInt64(u"ntOffset", ntOffset);
    map.SetInt64(u"ccPercentBase", ccPercentBase);
    map.SetUInt(u"dwTimeSignature", dwTimeSignature);
    map.SetUInt(u"cTicksPerBeat", cTicksPerBeat);
}

void KuTimeFormat::Load(KuPropertyMap& map)
{
    SetFormat(map[u"eFormat"].AsInt());
    dwSampleRate = map[u"dwSampleRate"].AsUInt();
    dFrameRate = map[u"dFrameRate"].AsDouble();
    dTempo = map[u"dTempo"].AsDouble();
    ntOffset = map[u"ntOffset"].AsInt64();
    ccPercentBase = map[u"ccPercentBase"].AsInt64();
    dwTimeSignature = map[u"dwTimeSignature"].AsUInt();
    cTicksPerBeat = map[u"cTicksPerBeat"].AsUInt();
}

int32_t TimeFormatFromFrameRate(double rate, bool dropFrame)
{
    if (!std::isfinite(rate))
        return kKuTimeClockMilliseconds;
    if (std::fabs(rate) < 2147483647.0 && static_cast<double>(RoundNearest(rate - 0.499999985)) == rate) {
        switch (static_cast<int64_t>(rate)) {
        case 6:
        case 12:
        case 24:
        case 48:
        case 96:
        case 192:
            return kKuTimeTimecode24;
        case 15:
        case 30:
        case 60:
        case 120:
        case 240:
            return kKuTimeTimecode30;
        case 25:
        case 50:
        case 100:
        case 200:
            return kKuTimeTimecode25;
        case 75:
            return kKuTimeTimecode75;
        default:
            return kKuTimeClockFrames;
        }
    }
    static const double multiples[] = {0.25, 0.5, 1, 2, 4, 8};
    for (double m : multiples) {
        if (Near(rate, kKuRate2997 * m))
            return dropFrame ? kKuTimeTimecode2997Drop : kKuTimeTimecode2997;
    }
    for (double m : multiples) {
        if (Near(rate, kKuRate23976 * m))
            return kKuTimeTimecode23976;
    }
    for (double r : {24.0, 12.0, 6.0, 48.0, 96.0, 192.0}) {
        if (Near(rate, r))
            return kKuTimeTimecode24;
    }
    for (double r : {25.0, 12.5, 6.25, 50.0, 100.0, 200.0}) {
        if (Near(rate, r))
            return kKuTimeTimecode25;
    }
    for (double r : {30.0, 15.0, 7.5, 60.0, 120.0, 240.0}) {
        if (Near(rate, r))
            return kKuTimeTimecode30;
    }
    return kKuTimeClockMilliseconds;
}

uint32_t FramesPerDay(int32_t code, uint32_t n)
{
    const uint64_t rate = n;
    switch (code) {
    case kKuTimeTimecode2997:
    case kKuTimeTimecode30:
        return Saturate(rate * 2592000 / 30);
    case kKuTimeTimecode25:
        return Saturate(rate * 2160000 / 25);
    case kKuTimeTimecode24:
    case kKuTimeTimecode23976:
        return Saturate(rate * 2073600 / 24);
    case kKuTimeTimecodeFields:
        return Saturate(n % 25 == 0 ? rate * 2160000 / 25 : rate * 2592000 / 30);
    default:
        return Saturate(rate * kDropDay / 30);
    }
}

uint32_t DroppedFrames(uint32_t labels, uint32_t n)
{
    if (n == 0)
        return 0;
    const uint64_t perMinute = 2 * (n / 30);
    const uint64_t hour = static_cast<uint64_t>(n) * 3600;
    const uint64_t minuteLength = static_cast<uint64_t>(n) * 60;
    const uint64_t hours = labels / hour;
    const uint64_t minute = labels % hour / minuteLength;
    uint64_t dropped = hours * 54 * perMinute;
    if (minute != 0)
        dropped += (minute - minute / 10) * perMinute;
    return Saturate(dropped);
}

uint32_t DropFrameLabel(uint32_t frames, uint32_t n)
{
    uint64_t label = frames;
    uint32_t previous = 0;
    // Each round adds the labels dropped before the count reached so far;
    // it settles within a few rounds.
    for (int round = 0; round < 64; ++round) {
        const uint32_t dropped = DroppedFrames(Saturate(label), n);
        label = label + dropped - previous;
        if (dropped == previous)
            break;
        previous = dropped;
    }
    return Saturate(label);
}

int64_t BeatsToUnits(uint32_t unitsPerSecond, const KuMusicalPosition& position)
{
    if (!std::isfinite(position.tempo) || position.tempo <= 0)
        return kKuTimeRefused;
    const double beats = static_cast<double>(position.beatsPerBar) * position.bar + position.beat;
    return ToUnits(beats / position.tempo * 60 * unitsPerSecond + 0.5);
}

bool UnitsToBeats(int64_t units, uint32_t unitsPerSecond, KuMusicalPosition& position)
{
    if (!std::isfinite(position.tempo) || position.tempo <= 0 || position.beatsPerBar == 0 || unitsPerSecond == 0)
        return false;
    const double x = static_cast<double>(units) * position.tempo / position.beatsPerBar / 60 / unitsPerSecond + 0.00005;
    const double bar = std::floor(x);
    if (bar < 0 || bar > UINT32_MAX)
        return false;
    position.bar = static_cast<uint32_t>(bar);
    position.beat = (x - bar) * position.beatsPerBar;
    return true;
}
