// How a position on a time line is shown and counted: a format code out of
// 23 with the rates it needs, and the arithmetic between frame counts,
// timecodes (drop-frame and field-mark ones included), clock times, musical
// positions and time units.
//
// Rates that are zero, negative or not finite, and results past the 64-bit
// range, are refused instead of divided by or wrapped: the operations then
// answer an empty timecode, 0 frames or kKuTimeRefused.
#pragma once

#include <cstdint>

class KuPropertyMap;

// The 23 format codes.
enum KuTimeFormatCode : int32_t {
    kKuTimeSamples = 0,
    kKuTimeClockMilliseconds = 1,
    kKuTimeSeconds = 2,
    kKuTimeClockFrames = 3,
    kKuTimeSecondsAtRate = 4,
    kKuTimeMusical = 5,
    kKuTimeTimecode2997 = 6,
    kKuTimeTimecode30 = 7,
    kKuTimeTimecode2997Drop = 8,
    kKuTimeTimecode25 = 9,
    kKuTimeTimecode24 = 10,
    kKuTimeCount11 = 11,
    kKuTimeCount12 = 12,
    kKuTimeMusical13 = 13,
    kKuTimeSeconds14 = 14,
    kKuTimePair15 = 15,
    kKuTimePair16 = 16,
    kKuTimeTimecode75 = 17,
    kKuTimeTimecode23976 = 18,
    kKuTimeClockSeconds = 19,
    kKuTimePercent = 20,
    kKuTimeTimecodeFields = 21,
    kKuTimeTimecodeFieldsDrop = 22,
};
constexpr int32_t kKuTimeFormatCount = 23;

// What the unit conversions answer for a refused input.
constexpr int64_t kKuTimeRefused = INT64_MIN;

constexpr double kKuRate2997 = 30000.0 / 1001.0;
constexpr double kKuRate23976 = 24000.0 / 1001.0;

struct KuTimecode
{
    uint32_t hours = 0;
    uint32_t minutes = 0;
    uint32_t seconds = 0;
    uint32_t frames = 0;
    bool fieldMark = false;
};

// The sub-unit is a millisecond for codes 1 and 19, a frame for 3 and 17.
struct KuClockTime
{
    uint32_t hours = 0;
    uint32_t minutes = 0;
    uint32_t seconds = 0;
    uint32_t subUnits = 0;
};

struct KuMusicalPosition
{
    uint16_t signatureWord = 0;
    uint16_t beatsPerBar = 0;
    uint32_t bar = 0;
    double tempo = 0;
    double beat = 0;
};

class KuTimeFormat
{
public:
    // Every field but the code is zero: no default rate is applied.
    explicit KuTimeFormat(int32_t code = 0) : eFormat(code) {}

    // Stores the code and, where the code has one, its default rate;
    // nothing when the code is the current one.
    void SetFormat(int32_t code);
    int32_t GetFormat() const { return eFormat; }
    // dFrameRate, or the code's fallback rate while it is zero.
    double GetRate() const;
    double DefaultRate() const;
    bool HasSubsecondField() const;
    bool IsDropFrame() const { return eFormat == kKuTimeTimecode2997Drop || eFormat == kKuTimeTimecodeFieldsDrop; }
    // Timecode codes become their field-mark codes (21, or 22 for drop frame).
    void UseFieldMarks();
    // Samples of one step of the format; 1 where the code has no rule or
    // its divisor is zero.
    int64_t SamplesPerUnit() const;
    uint32_t TimecodeToFrames(const KuTimecode& timecode) const;
    KuTimecode FramesToTimecode(int64_t count, bool keepBeyondDay, bool wantFieldMark) const;
    int64_t TimecodeToUnits(uint32_t unitsPerSecond, const KuTimecode& timecode) const;
    int64_t ClockToUnits(uint32_t unitsPerSecond, double subRate, const KuClockTime& clock) const;
    // One timecode day in 100-ns units; kKuTimeRefused without a rate.
    int64_t DayLength() const;
    // Keys already in the map keep their values.
    void Save(KuPropertyMap& map) const;
    // Missing or mistyped keys read as 0 (and are entered empty).
    void Load(KuPropertyMap& map);

    // The rate rounded half away from zero; 0 for a rate that is not
    // positive and finite.
    uint32_t NominalRate() const;

    uint32_t reserved = 0;
    int32_t eFormat = 0;
    uint32_t dwSampleRate = 0;
    double dFrameRate = 0;
    double dTempo = 0;
    int64_t ntOffset = 0;
    int64_t ccPercentBase = 0;
    bool showFieldMark = false;
    uint32_t dwTimeSignature = 0;
    uint32_t cTicksPerBeat = 0;
};

// The format code a stream of that frame rate reports.
int32_t TimeFormatFromFrameRate(double rate, bool dropFrame);
// Frames of a timecode day at nominal rate n (saturating at 2^32 - 1).
uint32_t FramesPerDay(int32_t code, uint32_t nominalRate);
// Drop-frame labels skipped up to a label count.
uint32_t DroppedFrames(uint32_t labels, uint32_t nominalRate);
// The label count of a real frame count.
uint32_t DropFrameLabel(uint32_t frames, uint32_t nominalRate);
int64_t BeatsToUnits(uint32_t unitsPerSecond, const KuMusicalPosition& position);
// False (position untouched) for a position without tempo or beats.
bool UnitsToBeats(int64_t units, uint32_t unitsPerSecond, KuMusicalPosition& position);
