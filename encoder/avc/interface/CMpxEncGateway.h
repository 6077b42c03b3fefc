// The state machine behind every tvenc call on an instance: it checks that a
// call is allowed in the current state, checks what arguments it can, hands
// the work to the derived gateway or to the core, and keeps the ring of input
// frames handed out to the caller.
#pragma once

#include <atomic>
#include <cstdint>

#include "AvcCoreSettings.h"
#include "CMpxEncCore_C.h"
#include "RingQueues.h"

namespace tvcore {

class CMpxEncGateway {
public:
    CMpxEncGateway();
    virtual ~CMpxEncGateway();
    CMpxEncGateway(const CMpxEncGateway&) = delete;
    CMpxEncGateway& operator=(const CMpxEncGateway&) = delete;

    uint32_t CreateInstance(uint32_t instanceSize);
    uint32_t ReleaseInstance();
    uint32_t Initialize(uint32_t formatType, uint32_t formatKind);
    uint32_t GetBasicParam(tagTVENC_BASIC_PARAM* out);
    uint32_t GetEncParam(tagTVENC_ENC_PARAM* out);
    uint32_t GetExParam(tagTVENC_EX_PARAM* entries, int count);
    uint32_t SetBasicParam(const tagTVENC_BASIC_PARAM* in);
    uint32_t SetEncParam(const tagTVENC_ENC_PARAM* in);
    uint32_t SetExParam(const tagTVENC_EX_PARAM* entries, int count);
    uint32_t GetHeapSize(int* size);
    uint32_t Bootup(void* heap, uint32_t heapSize);
    uint32_t GetRuntimeInfo(tagTVENC_RUNTIME_INFO* out);
    uint32_t SendEncCommand(tagTVENC_EX_PARAM* commands, int count);
    uint32_t GetNumFrameForInput(int* out);
    uint32_t GetFrameForInput(tagTVENC_INPUT_FRAME* out, int wait);
    uint32_t CancelFrameEncode(tagTVENC_INPUT_FRAME* frame);
    uint32_t FrameEncode(tagTVENC_INPUT_FRAME* frame, tagTVENC_PIC_TIMING* timing, tagTVENC_PIC_OPTION* option,
                         tagTVENC_PIC_ENC_PARAM* perField = nullptr, bool reportOptions = false);
    uint32_t SetEndPoint();
    uint32_t GetResult(tagTVENC_RESULT* out, int wait);
    uint32_t GetAuInfo(tagTVENC_AU_INFO* out);
    uint32_t GetStream(tagTVENC_STREAM_BUFFER* buffer);
    uint32_t GetNaluInfo(tagTVENC_NALU_INFO* out);
    uint32_t GetLocalDecodedFrame(tagTVENC_INPUT_FRAME* out);
    uint32_t ReleaseLocalDecodedFrame(tagTVENC_INPUT_FRAME* frame);
    uint32_t CancelAuInfo();
    uint32_t CancelStream();
    uint32_t CancelLocalDecodedFrame();

    uint32_t SetInputRingCapacity(int capacity);

    uint32_t MainState() const { return main_.load(); }
    uint32_t InputState() const { return input_.load(); }
    uint32_t OutputState() const { return output_.load(); }
    int RingCount() const { return ring_.Count(); }
    const AvcCoreSettings& Parameters() const { return params_; }
    CMpxEncCore* Core() const { return core_; }

protected:
    virtual uint32_t CreateImpl(int32_t) { return 0; }
    virtual uint32_t ReleaseImpl() { return 0; }
    virtual uint32_t InitializeImpl(uint32_t, uint32_t) { return 0; }
    virtual uint32_t GetExParamImpl(tagTVENC_EX_PARAM*, int) { return 0; }
    virtual uint32_t SetExParamImpl(const tagTVENC_EX_PARAM*, int) { return 0; }
    virtual uint32_t SendEncCommandImpl(tagTVENC_EX_PARAM*, int) { return 0; }
    virtual uint32_t GetHeapSizeImpl(int*) { return 0; }
    virtual uint32_t BootupImpl(void*, uint32_t) { return 0; }
    virtual uint32_t GetBasicParamImpl(tagTVENC_BASIC_PARAM*) { return 0; }
    virtual uint32_t GetEncParamImpl(tagTVENC_ENC_PARAM*) { return 0; }
    virtual uint32_t SetBasicParamImpl(const tagTVENC_BASIC_PARAM*) { return 0; }
    virtual uint32_t SetEncParamImpl(const tagTVENC_ENC_PARAM*) { return 0; }
    virtual uint32_t GetRuntimeInfoImpl(tagTVENC_RUNTIME_INFO*) { return 0; }
    virtual uint32_t PreparePicture(MpxPictureRecord*, MpxPictureRecord*, const tagTVENC_PIC_TIMING*) { return 0; }
    // Applies the caller's options; with report set a refused option answers
    // 0x800301, otherwise the options stop there silently.
    virtual uint32_t ApplyPictureOptions(MpxPictureRecord*, MpxPictureRecord*, const tagTVENC_PIC_OPTION*, bool)
    {
        return 0;
    }
    virtual uint32_t ApplyPictureParams(MpxPictureRecord*, MpxPictureRecord*, const tagTVENC_PIC_ENC_PARAM*)
    {
        return 0;
    }
    virtual uint32_t GetFrameDuration() { return 0; }
    virtual uint32_t GetTimeScale() { return 0; }
    virtual int GetInputDepth() { return 1; }

    bool NewSequence() const { return newSequence_ != 0; }
    void ClearNewSequence() { newSequence_ = 0; }
    bool TimingMode() { return (params_.Get(TVENC_EXP_1068) & 3) != 0; }

    CMpxEncCore* core_ = nullptr;
    AvcCoreSettings params_;

private:
    uint32_t SubmitPicture();
    uint32_t Submit(CMpxP16Frame* frame, MpxPictureRecord* record, int end);
    bool OldestIs(const tagTVENC_INPUT_FRAME* frame) const;
    void FinishCheck();
    void SetAll(uint32_t state);
    bool Running() const { return main_.load() == TVENC_STATE_RUNNING; }
    bool OutputRunning() const { return Running() && output_.load() == TVENC_STATE_RUNNING; }

    std::atomic<uint32_t> main_{TVENC_STATE_CREATED}, input_{TVENC_STATE_CREATED}, output_{TVENC_STATE_CREATED};
    void* ringStorage_ = nullptr; // aligned block
    int ringStorageCapacity_ = 0;
    TCQueue_ExtMem<tag_InpFrmEmpty> ring_;
    tag_InpFrmEmpty pairSlots_[2] = {};
    int framesSubmitted_ = 0;
    int endPoint_ = 0;
    int newSequence_ = 0;
    int ringCapacity_ = 4;
};

} // namespace tvcore
