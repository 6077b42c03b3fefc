// One instance of the plain encoder library: the state words, the parameters,
// the input frames lent to the caller and the coded access units waiting for
// it. The input side (frame calls, end point) and the output side (results,
// descriptions, streams) may be driven from two threads; everything they
// share is guarded by one mutex.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "X264Settings.h"
#include "tvenc.h"

namespace tvenc_plain {

class PlainEncoder {
public:
    PlainEncoder();
    ~PlainEncoder();
    PlainEncoder(const PlainEncoder&) = delete;
    PlainEncoder& operator=(const PlainEncoder&) = delete;

    uint32_t Create();
    uint32_t Release();
    uint32_t Initialize(uint32_t type, uint32_t variant);
    uint32_t GetBasicParam(tagTVENC_BASIC_PARAM* p);
    uint32_t SetBasicParam(const tagTVENC_BASIC_PARAM* p);
    uint32_t GetEncParam(tagTVENC_ENC_PARAM* p);
    uint32_t SetEncParam(const tagTVENC_ENC_PARAM* p);
    uint32_t GetExParam(tagTVENC_EX_PARAM* e, int count);
    uint32_t SetExParam(const tagTVENC_EX_PARAM* e, int count);
    uint32_t GetHeapSize(int* size);
    uint32_t Bootup(void* heap, uint32_t size);
    uint32_t GetRuntimeInfo(tagTVENC_RUNTIME_INFO* info);
    uint32_t SendEncCommand(tagTVENC_EX_PARAM* e, int count);
    uint32_t GetNumFrameForInput(int* count);
    uint32_t GetFrameForInput(tagTVENC_INPUT_FRAME* frame, int wait);
    uint32_t CancelFrameEncode(tagTVENC_INPUT_FRAME* frame);
    uint32_t FrameEncode(tagTVENC_INPUT_FRAME* frame, tagTVENC_PIC_TIMING* timing, tagTVENC_PIC_OPTION* option);
    uint32_t SetEndPoint();
    uint32_t GetResult(tagTVENC_RESULT* result, int wait);
    uint32_t GetAuInfo(tagTVENC_AU_INFO* info);
    uint32_t GetStream(tagTVENC_STREAM_BUFFER* buffer);
    uint32_t GetNaluInfo(tagTVENC_NALU_INFO* info);
    uint32_t GetLocalDecodedFrame(tagTVENC_INPUT_FRAME* frame);
    uint32_t ReleaseLocalDecodedFrame(tagTVENC_INPUT_FRAME* frame);
    uint32_t CancelAuInfo();
    uint32_t CancelStream();
    uint32_t CancelLocalDecodedFrame();

private:
    struct InputBuffer {
        std::unique_ptr<uint8_t, void (*)(void*)> memory{nullptr, nullptr};
        tagTVENC_INPUT_FRAME frame{};
    };
    struct Nal {
        uint32_t offset, size, type, refIdc;
    };
    struct AccessUnit {
        std::vector<uint8_t> bytes;
        std::vector<Nal> nals;
        uint32_t copyCursor = 0;
        uint32_t describeCursor = 0;
    };
    struct Stamp {
        uint32_t seconds, ticks, timeScale, pictureNumber;
    };

    bool RunningOutput() const;
    void StopEncoder();
    void ResetParameters();
    bool AllocateInputFrames();
    // Takes what libx264 returned for one call; called with nothing locked.
    void CollectOutput(x264_nal_t* nals, int count, const x264_picture_t& out);
    bool FinishedLocked() const;
    void MarkFinishedIfDone();
    void ReleaseHeadLocked();

    std::atomic<uint32_t> m_main{TVENC_STATE_CREATED};
    std::atomic<uint32_t> m_input{TVENC_STATE_CREATED};
    std::atomic<uint32_t> m_output{TVENC_STATE_CREATED};

    // Parameters (set-up thread only).
    FormatTraits m_format;
    tagTVENC_BASIC_PARAM m_basic{};
    tagTVENC_ENC_PARAM m_enc{};
    int m_level = 0;
    int m_threads = 0;
    bool m_nalMode = false;
    uint32_t m_seiGroups = 0;
    uint32_t m_videoSignal[6] = {5, 0, 0, 2, 2, 2};
    uint32_t m_maxAccessUnitBytes = 0;

    // Encoder; used by the input side only once running.
    x264_t* m_x264 = nullptr;
    int m_colourSpace = 0;
    int m_reorderDelay = 0;
    int64_t m_nextPts = 0;
    uint32_t m_decodeIndex = 0;
    bool m_firstPicture = true;

    // Shared between the two sides.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<InputBuffer> m_inputBuffers;
    std::deque<size_t> m_freeInputs;
    std::deque<size_t> m_lentInputs;      // oldest first
    std::map<int64_t, Stamp> m_stamps;    // by libx264 presentation number
    std::deque<tagTVENC_AU_INFO> m_infos;
    std::deque<AccessUnit> m_units;
    uint32_t m_picturesInProgress = 0;
    uint32_t m_resultsReady = 0;          // pictures coded and not yet reported
    bool m_endPoint = false;
    bool m_flushed = false;
};

} // namespace tvenc_plain
