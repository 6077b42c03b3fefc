// The AC-3 decoding core: one audio block (256 samples per channel) of a
// syncframe per call, in double precision, written through the caller's
// six slot pointers (L, C, R, Ls/S, Rs, LFE) with their strides.
#pragma once

#include <cstdint>

namespace ac3 {

struct Ac3Settings
{
    int32_t reserved0 = 16;
    // First 16-bit word of the syncframe (host order), read at block 0. The
    // buffer must hold the whole frame its header describes.
    const uint16_t* frame = nullptr;
    int32_t startBit = 0;
    // code / 0x4000: 0 or 1 for 16-bit words, 2 for bytes.
    int32_t wordSizeCode = 0;
    double* const* outputs = nullptr;
    const int16_t* strides = nullptr;
    const int16_t* third = nullptr;
    // Bits 0-2 output mode, 3 LFE output, 8-9 dual-mono mode, 10-11 stereo
    // mode, 12-13 compression mode.
    uint16_t control = 0;
    uint16_t block = 0;
    double cutScale = 1.0;
    double boostScale = 1.0;
    double pcmScale = 1.0;
    // Blocks to repeat before muting; 0 repeats without limit.
    uint16_t repeatLimit = 0;
    const double* customMatrix = nullptr;
    const double* karaokeParameters = nullptr;
    int64_t reserved1 = 0;
};

struct Ac3CallRecord
{
    // The caller's judgement of the frame: 0 good, negative bad (mute),
    // positive damaged (repeat).
    int16_t errorIndicator = 0;
    const Ac3Settings* settings = nullptr;
};

struct Ac3BlockResult
{
    uint16_t marker = 0;
    // 0 decoding, 1 repeating, 2 muted, 3 bsid too high, 4 too many channels.
    uint16_t errorState = 0;
    void* reserved = nullptr;
};

struct Ac3CoreState;

// A whole core state, zero before its first block.
class Ac3Core
{
public:
    Ac3Core();
    ~Ac3Core();
    Ac3Core(const Ac3Core&) = delete;
    Ac3Core& operator=(const Ac3Core&) = delete;
    Ac3CoreState* State() { return m_state; }

private:
    Ac3CoreState* m_state;
};

Ac3BlockResult* ac3_dec(Ac3BlockResult* result, Ac3CoreState* state, const Ac3CallRecord* call);

// Receives every diagnostic of the core; the text is dropped.
void Ac3Report(const char* message, bool fatal);

} // namespace ac3
