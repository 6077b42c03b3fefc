// One codec chip working as an encoder: turns presets or single settings
// into the chip's two set-up commands, starts and ends encoding at
// timecodes, and accounts each encoded picture the chip reports before
// handing it to a sink (board address, or a copy read into host memory).
#pragma once

#include "CBaseMng.h"

#include <atomic>
#include <mutex>

namespace qtx60 {

constexpr uint32_t kEncAlreadyOpen = 0x8A000001;
constexpr uint32_t kEncNotOpen = 0x8A000002;
constexpr uint32_t kEncBadPictureList = 0x8A000004;

// Receives every encoded picture; size -1 marks a picture too large for the
// host staging buffer, flags 1 the end of the stream.
class CEncData
{
public:
    virtual int OnEncoded(const uint8_t* hostBuffer, uint32_t boardAddress, uint32_t size, const uint8_t* info,
                          uint32_t infoSize, uint32_t pictureType, uint32_t resultWord40, uint32_t pictureNumber,
                          uint32_t resultWord8, uint32_t flags) = 0;
    virtual int Reserved() { return 0; }
    virtual ~CEncData() = default;
};

#pragma pack(push, 1)
struct EncoderConfig
{
    uint32_t reserved;
    uint32_t flags;
    uint8_t codingKind;
    uint8_t codec;
    uint8_t initWord9;
    uint8_t filterType;
    uint16_t width;
    uint16_t height;
    uint8_t scanMode;
    uint8_t initWord7;
    uint8_t preset;
};

struct EncoderConfigEx
{
    uint32_t reserved;
    uint32_t flags;
    uint32_t bitRate;
    uint32_t bufferSize;
    uint8_t fixedBuffer;
    uint8_t modeCode;
    uint8_t gopCode;
    uint8_t seqWord7;
    uint8_t seqWord18;
    uint8_t seqWord16;
    uint8_t seqWord17;
    uint8_t seqWord19;
    uint8_t m;
    uint8_t n;
    uint8_t seqWord13;
    uint8_t seqWord14;
    uint8_t profile;
    uint8_t level;
    uint8_t seqWord20;
    uint8_t seqWord21;
    uint32_t secondBitRate;
};
#pragma pack(pop)

using EncDoneCallback = void (*)(uint32_t* record);

class CTeskEncMng : public CBaseMng
{
public:
    CTeskEncMng(CCmdPkt* packets, CVmx214Base* board, uint32_t memoryMapFlag);
    ~CTeskEncMng() override;

    // Values the chip manager hands an encoder when it assigns a chip.
    void SetSystem(uint32_t formatWord, uint8_t modeByte, uint32_t chipParam, uint32_t chipOption,
                   uint32_t refOption);
    void SetArea(uint32_t start, uint32_t size)
    {
        m_areaStart = start;
        m_areaSize = size;
    }
    void SetChips(uint32_t commandChip, uint32_t sequenceChip)
    {
        m_commandChip = commandChip;
        m_sequenceChip = sequenceChip;
    }
    // Run once when the chip becomes an encoder: preset 48.
    uint32_t Setup();

    uint32_t FormatWord() const { return m_formatWord; }
    uint32_t AreaStart() const { return m_areaStart; }
    uint32_t AreaSize() const { return m_areaSize; }
    uint32_t CommandChip() const { return m_commandChip; }
    uint32_t SequenceChip() const { return m_sequenceChip; }
    uint32_t MemoryMapFlag() const { return m_memoryMapFlag; }
    bool IsOpen() const { return m_open; }

    void SetDoneCallback(EncDoneCallback callback, uint32_t* record);
    uint32_t Open(uint32_t* outAreaSize);
    uint32_t SetSink(CEncData* sink, uint32_t flags, uint32_t value);
    uint32_t Begin(uint32_t unused, uint32_t frames, const char* startTc, const char* endTc, uint32_t countFlag,
                   uint32_t value, uint32_t localValue);
    uint32_t Terminate(uint32_t a, uint32_t b);
    uint32_t Close() override;
    uint32_t BeginAtTimecode(uint32_t w0, void* localRecord, uint32_t timecode, uint32_t startFrame);
    uint32_t TerminateAtTimecode(uint32_t limit, uint32_t a, uint32_t b, uint32_t timecode, uint32_t endFrame);
    int32_t GetLastPicture();
    uint32_t SetSequenceMode(uint32_t a, uint32_t b, uint32_t type);
    uint32_t SetBitRate(uint32_t bitRate, uint32_t fixed, bool send);
    uint32_t SetGop(uint32_t n, uint32_t m, uint32_t word13, uint32_t word14);
    uint32_t SetCodingOptions(uint32_t profile, uint32_t word20, uint32_t word21, uint32_t word7);
    uint32_t GetBitRate(uint32_t* outFixed);
    uint32_t GetGop(uint32_t* outM, uint32_t* outWord13, uint32_t* outWord14);
    uint32_t SetPictureList(uint32_t count, const uint32_t* values);
    uint32_t Configure(uint32_t unused, uint32_t streamSelect, EncoderConfig* record, uint32_t* outMask);
    uint32_t ConfigureEx(EncoderConfigEx* record);
    uint32_t GetConfig(EncoderConfig* record);
    uint32_t GetConfigEx(EncoderConfigEx* record);
    uint32_t ApplyPreset(uint32_t code, uint32_t* outMask);

    // One encoded-picture result record of this chip (256 bytes).
    void OnChipResult(const uint8_t* record);

    // Checks 4 bytes HH MM SS FF against the frames per second.
    static bool TimecodeValid(const uint8_t* tc, uint32_t framesPerSecond);
    // Parses HH:MM:SS:FF into those bytes; false when the text is malformed.
    static bool ParseTimecodeText(const char* text, uint8_t* tc);

    struct Counters
    {
        uint64_t bytes = 0, fields = 0, bytesSinceI = 0, fieldsSinceI = 0;
    };
    Counters StreamCounters(uint32_t stream) const;

private:
    // EncInit words after the chip word.
    enum InitWord { kKind, kInitZero1, kWidth, kHeight, kProgressive, kField, kInit7, kCodec, kInit9, kInitZero9,
                    kInit11, kInitZero11, kInitWords };
    // EncSeq words after the chip word and the first-sequence flag.
    enum SeqWord { kCodedWidth, kCodedHeight, kBitRate, kBuffer, kFixed, kSeq6, kSeq7, kGop, kProfile, kLevel,
                   kM, kN, kSeq13, kSeq14, kSeqMode, kSeq16, kSeq17, kSeq18, kSeq19, kSeq20, kSeq21,
                   kSecondBitRate, kSeqWords };

    uint32_t SendInit(uint32_t chip);
    uint32_t SendSeq(uint32_t chip, uint32_t firstFlag);
    uint32_t Derive();
    void ApplyMpeg2BufferRule();
    uint32_t FramesPerSecond() const;
    bool Avc() const { return m_init[kCodec] == 0; }
    bool HighRateScan() const;
    void Deliver(const uint8_t* record, uint32_t stream, uint32_t size, uint32_t type);

    uint32_t m_memoryMapFlag;
    uint32_t m_formatWord = 0;
    uint8_t m_modeByte = 0;
    uint32_t m_chipParam = 0, m_chipOption = 0, m_refOption = 0;
    uint32_t m_areaStart = 0, m_areaSize = 0;
    uint32_t m_commandChip = 0, m_sequenceChip = 0;
    uint32_t m_streamSelect = 0;
    uint32_t m_init[kInitWords] = {};
    uint32_t m_seq[kSeqWords] = {};
    uint32_t m_filterType = 0;
    uint32_t m_preset = 0;
    uint32_t m_seqModeA = 0, m_seqModeB = 0;

    uint8_t* m_stagingRaw = nullptr;
    uint8_t* m_staging = nullptr;
    uint8_t m_info[512 + 1024];
    uint8_t* m_infoAligned;
    uint32_t m_infoCount = 0;

    CEncData* m_sink = nullptr;
    uint32_t m_sinkFlags = 0;
    uint32_t m_sinkValue = 0;
    EncDoneCallback m_doneCallback = nullptr;
    uint32_t* m_doneRecord = nullptr;
    // Set by the command thread, read by the result parser.
    std::atomic<uint32_t> m_pictureLimit{0};
    int32_t m_lastPicture = -1;
    Counters m_counters[4];
    mutable std::mutex m_counterLock;  // counters and close
    std::mutex m_lastLock;
};

} // namespace qtx60
