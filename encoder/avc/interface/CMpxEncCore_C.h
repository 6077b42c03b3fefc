// The encoder core of the single pipeline: it hands out input frames, sends
// each picture to the task realizer as a message, and sorts the replies into
// the output queues the caller takes from.
#pragma once

#include <atomic>
#include <cstdint>

#include "CMpxEncCore.h"
#include "TaskRuntime.h"

namespace tvcore {

struct tag_InpFrmEmpty {
    CMpxP16Frame* frame;
    MpxPictureRecord* first;
    MpxPictureRecord* second;
};

struct tag_InpLdecBsEmpty {
    CMpxP16Frame* reconstruction;
    uint8_t* stream;
};

struct tag_OutBsEmpty {
    uint8_t* buffer;
    uint32_t bytes;
    uint32_t word;
};

// The leading fields of a 128-byte master message.
struct MasterMessage {
    uint32_t kind;       // class in the high byte
    uint32_t sequence;
    uint32_t result;
    uint32_t reserved;
    void* first;         // request: input frame; reply: stream buffer
    void* second;        // request: picture record; reply: reconstructed picture
    void* third;         // request: stream buffer; reply: input frame done with
    void* fourth;        // request: reconstruction buffer; reply: record done with
    uint32_t flags;      // request: end flag; reply: bit 0 stream, bit 1 reconstruction
    uint32_t lastOutput;
};
static_assert(sizeof(MasterMessage) <= sizeof(MpxMsgPayload), "a master message fits a payload");

enum : uint32_t {
    kMsgPicture = 0x01000000,
    kMsgStop = 0x03000000,
    kMsgSetup = 0x04000000,
    kMsgReply = 0x05000000,
    kMsgRealizerGone = 0x05000000,
};

MpxMsgPayload ToPayload(const MasterMessage& m);
MasterMessage FromPayload(const MpxMsgPayload& p);

// One entry per unit index 0..18 of the pipeline.
struct TaskGraphEntry {
    uint8_t mode;
    uint8_t chained;
    uint16_t copies;
    uint32_t workingBytes;
    void* working;
    uint32_t parts;
    uint32_t reserved;
};
static_assert(sizeof(TaskGraphEntry) == 24, "task graph entry");

constexpr int kTaskUnits = 19;

// Identifiers of the memory rows the core registers.
enum : int32_t { kRowPool = 0, kRowGraph = 1, kRowWorking = 2, kRowScratch = 3, kRowQueues = 5, kRowObjects = 6 };

class CMpxEncCore_C : public CMpxEncCore {
public:
    CMpxEncCore_C();
    ~CMpxEncCore_C() override;

    void Reset() override;
    uint32_t Bootup(void* heap, uint64_t heapSize, AvcCoreSettings* settings) override;
    uint32_t Shutdown() override;
    uint32_t GetNumFrameForInput(int* out) override;
    uint32_t GetFrameForInput(CMpxP16Frame** frame, MpxPictureRecord** first, MpxPictureRecord** second,
                              int wait) override;
    uint32_t CancelFrameEncode(CMpxP16Frame* frame, MpxPictureRecord* first, MpxPictureRecord* second) override;
    uint32_t FrameEncode(CMpxP16Frame* frame, MpxPictureRecord* record, int endFlag) override;
    uint32_t GetResult(tagTVENC_RESULT* out, int wait) override;
    uint32_t GetAuInfo(tagTVENC_AU_INFO* out) override;
    uint32_t GetStream(tagTVENC_STREAM_BUFFER* buffer) override;
    uint32_t GetLocalDecodedFrame(tagTVENC_INPUT_FRAME* out) override;
    uint32_t ReleaseLocalDecodedFrame(tagTVENC_INPUT_FRAME* frame) override;
    int IsFinished() override;

    // Sizes the working memory of these settings without booting.
    uint32_t GetHeapSize(uint64_t* size);
    uint32_t PlanMemory(AvcCoreSettings* settings);

    CTQRRuntime_TP& Runtime() { return runtime_; }
    const PicturePool& Pool() const { return pool_; }
    int PicturesSubmitted() const { return picturesSubmitted_.load(); }

protected:
    // Set-up steps of the specialisation, run in this order at boot.
    virtual uint32_t SetScalingMatrices(AvcCoreSettings*) { return 0; }
    virtual uint32_t SetupSequenceParameterSets(AvcCoreSettings*) { return 0; }
    virtual uint32_t SetupPictureParameterSets(AvcCoreSettings*) { return 0; }
    // Registers the task units and ports; the base has none to plan.
    virtual uint32_t PlanTasks(AvcCoreSettings*) { return 1; }
    // Fills the description of a finished access unit.
    virtual void MakeAuInfo(tagTVENC_AU_INFO&, const MpxPictureRecord*) {}
    // The pool the settings ask for.
    virtual PoolPlan PlanPool(const AvcCoreSettings& settings) const;
    uint32_t CheckHeap(void* heap) const { return heap == bootHeap_ ? 0u : uint32_t(TVENC_ERR_CORE_HEAP); }

    // Units placed by PlanTasks and bound at boot.
    int unitCount_ = 0;
    int32_t unitIds_[kMaxUnits] = {};
    TaskGraphEntry graph_[kTaskUnits] = {};

private:
    uint32_t LayOutQueues();
    uint32_t ReceiveReply(MpxMsgPayload& reply, bool waitForIt);
    uint32_t SupplyOutputBuffers();
    void ProcessReply(const MasterMessage& m);
    uint32_t StopRealizer();

    CTQRRuntime_TP runtime_;
    PicturePool pool_;
    PoolPlan plan_;
    TCQueueSync_ExtMem<tag_InpFrmEmpty> freeInput_;
    TCQueueSync_ExtMem<tag_InpLdecBsEmpty> freePairs_;
    TCQueueSync_ExtMem<unsigned long long> streamCredits_;
    TCQueueSync_ExtMem<unsigned long long> reconstructionCredits_;
    TCQueue_ExtMem<unsigned long long> reconstructed_;
    TCQueue_ExtMem<tag_OutBsEmpty> streams_;
    TCQueue_ExtMem<tagTVENC_AU_INFO> auInfos_;

    CTQRPromise_TP* realizerPromise_ = nullptr;
    MpxMsgPayload realizerResult_{};
    CMpxP16Frame* heldReconstruction_ = nullptr;
    tag_InpFrmEmpty recycling_{};
    uint8_t recordsCollected_ = 0;
    tagTVENC_RESULT status_{};
    std::atomic<int> picturesSubmitted_{0};
    int repliesReceived_ = 0;
    std::atomic<int> endFlag_{0};
    int endReached_ = 0;
    uint8_t recordsPerFrame_ = 1;
    uint8_t timingDelay_ = 0;
    uint8_t booted_ = 0;
    void* bootHeap_ = nullptr;
    bool plannedRows_ = false;
};

} // namespace tvcore
