// The record a streaming provider's decoder thread decodes with: its
// decoder, its own file handle and read buffer, the list of frames whose
// pictures the decoder still owes (in output order), and one of three
// strategies: long GOP (MPEG-2 with GOPs of at most 16 frames: whole
// stretches from I-frame to I-frame), intra (all-intra streams: one frame
// at a time) and on demand (the rest: from the first frame of the GOP not
// yet decoded to the reference after the asked frame).
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "CLumriVideoFormat.h"
#include "pipeline/providers/FrameProvider.h"

class CLumriFieldBasedFrameMap;
class IDecodeVideo;
class StreamingFrameRequestTable;

// The provider's parts a thread data works with (not owned).
struct StreamingThreadParts
{
    std::vector<VideoStreamEntry>* video;
    const std::vector<AudioStreamEntry>* audio;
    const std::shared_ptr<IBufferPool>* bufferPool;
    const std::shared_ptr<IPEPreReadBufferPool>* preRead;
    const std::shared_ptr<IImagePool>* imagePool;
    StreamingFrameRequestTable* table;
    const std::atomic<int32_t>* direction;
    const FrameProviderSettings* settings;
    ReaderTimeOrigin origin;
    const _KuString* path;
    ProviderStatistics* statistics;
    const int32_t* providerNumber;
    const std::shared_ptr<IPEVideoDecoderPool>* decoderPool;
};

enum class StreamingStrategy { kLongGop, kIntra, kOnDemand };

class IPEStreamingDecoderThreadData : public IPEDecoderThreadData
{
public:
    explicit IPEStreamingDecoderThreadData(const StreamingThreadParts& parts);
    ~IPEStreamingDecoderThreadData() override;

    // Opens the file and the decoder, reports the picture size, pairs
    // fields of field-indexed streams, settles the output pixel type.
    virtual HRESULT Initialize(IPEFrameProvider* provider, const _KuString& path, FrameDecodeParams* options,
                               uint32_t* width, uint32_t* height, bool* fieldBased);
    virtual HRESULT Close(bool fieldBased);
    // Makes sure the frame's picture is in the image pool.
    virtual HRESULT Decode(int64_t frame, std::shared_ptr<IImage>* image);
    virtual StreamingStrategy Strategy() const { return StreamingStrategy::kLongGop; }

    IDecodeVideo* Decoder() const { return m_decoder.get(); }
    uint32_t LengthFieldSize() const { return m_lengthFieldSize; }

protected:
    struct Pending
    {
        int64_t frame;
        bool doNotDeliver;
    };

    // Reads, unwraps, converts and feeds one frame, draining pictures
    // through the output step after every piece.
    HRESULT FeedFrame(int64_t frame, int& skip, int& delivered);
    virtual HRESULT OutputStep(int& skip, int& delivered);
    // Drains the decoder; frames still listed when fewer pictures came
    // than expected end with E_FAIL. Empties the list.
    void FinishRange(size_t expected, int skip);
    // The next frame to decode in the direction of play.
    virtual bool Predict(int64_t given, int64_t& next) const;
    bool ListHolds(int64_t frame, bool deliverableOnly) const;
    std::shared_ptr<IImage> PoolLookup(int64_t frame) const;
    uint32_t MapFrameCount() const;
    int64_t FirstFrameOfRange() const;
    // The frame number from which frames stored after it but shown before
    // it start (walking back from a reference).
    int64_t WalkBack(const CLumriFrameIndex& reference);
    HRESULT DecodeLongGopRange(const CLumriFrameIndex& first, const CLumriFrameIndex& last, int& skip);
    bool IsIFrameNumber(int64_t frame);
    // Bytes of a frame in start-code form, converted in place or into the
    // conversion buffer.
    bool ToStartCodes(uint8_t*& data, uint32_t& size, uint32_t capacity);
    HRESULT FeedBytes(const uint8_t* data, uint32_t size, int& skip, int& delivered);
    HRESULT FeedParameterSet(uint32_t which, int& skip, int& delivered);

    StreamingThreadParts m_parts;
    std::list<Pending> m_decodeList;
    std::unique_ptr<IDecodeVideo> m_decoder;
    DecoderInputFlags m_inputFlags;
    uint32_t m_lengthFieldSize = 0;
    std::vector<uint8_t> m_conversion;
    std::vector<uint8_t> m_startCodeParameterSets;
    std::vector<CodecConfigBox> m_parameterSetTable;
    uint8_t m_lastParameterSet = 0;
    int64_t m_heldFrame = -1;
    bool m_hevc = false;
    std::vector<std::unique_ptr<CLumriFieldBasedFrameMap>> m_fieldMaps;
    std::vector<CLumriFrameMap*> m_replacedMaps;
};

class IPEIntraStreamingDecoderThreadData : public IPEStreamingDecoderThreadData
{
public:
    using IPEStreamingDecoderThreadData::IPEStreamingDecoderThreadData;
    HRESULT Decode(int64_t frame, std::shared_ptr<IImage>* image) override;
    StreamingStrategy Strategy() const override { return StreamingStrategy::kIntra; }
};

class IPEOnDemandStreamingDecoderThreadData : public IPEStreamingDecoderThreadData
{
public:
    using IPEStreamingDecoderThreadData::IPEStreamingDecoderThreadData;
    HRESULT Decode(int64_t frame, std::shared_ptr<IImage>* image) override;
    StreamingStrategy Strategy() const override { return StreamingStrategy::kOnDemand; }

protected:
    HRESULT OutputStep(int& skip, int& delivered) override;
    bool Predict(int64_t given, int64_t& next) const override;

private:
    HRESULT DecodeRange(int64_t first, int64_t last, const CLumriFrameIndex& previousI,
                        const CLumriFrameIndex& nextI);
    bool InGopLists(int64_t frame) const;

    std::vector<uint64_t> m_currentGop;
    std::vector<uint64_t> m_previousGop;
    bool m_windowOn = false;
    uint64_t m_windowLow = 0;
    uint64_t m_windowHigh = 0;
};

// Units of an hvcC (or avcC) box as the decoder wants them: each behind a
// start code.
std::vector<uint8_t> StartCodeUnitsOfHvcc(const uint8_t* box, uint32_t size);
// The sequence and picture parameter sets of an avcC box behind start codes.
std::vector<uint8_t> StartCodeUnitsOfAvcc(const uint8_t* box, uint32_t size);
// Length prefixes of `fieldSize` bytes to start codes: in place for 4-byte
// prefixes, else into `out`; stops at a unit that runs past the data or
// has length 0. The converted length.
uint32_t LengthPrefixesToStartCodes(uint8_t* data, uint32_t size, uint32_t fieldSize, uint8_t* out,
                                    uint32_t outCapacity);
