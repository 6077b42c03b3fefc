#include "CMpxEncGateway.h"

#include <algorithm>

#include "AlignedBlock.h"
#include "PresetDefaults.h"

namespace tvcore {

namespace {

constexpr uint32_t kCreated = TVENC_STATE_CREATED, kOpened = TVENC_STATE_OPENED, kInit = TVENC_STATE_INITIALISED,
                   kSized = TVENC_STATE_SIZED, kRun = TVENC_STATE_RUNNING, kInputOut = TVENC_STATE_INPUT_OUT,
                   kInputEnded = TVENC_STATE_INPUT_ENDED, kHeld = TVENC_STATE_LOCAL_DECODED_OUT,
                   kDone = TVENC_STATE_OUTPUT_DONE;

MpxTime Difference(const MpxTime& later, const MpxTime& earlier)
{
    return Normalised(int64_t(later.seconds) - earlier.seconds, int64_t(later.ticks) - earlier.ticks,
                      later.timeScale);
}

} // namespace

CMpxEncGateway::CMpxEncGateway()
{
    const int processors = ProcessorCount();
    params_.runtimeGroup[0] = params_.runtimeGroup[2] = processors;
    params_.parallelism = params_.processorCount = processors;
}

CMpxEncGateway::~CMpxEncGateway()
{
    AlignedFree(ringStorage_);
}

void CMpxEncGateway::SetAll(uint32_t state)
{
    main_.exchange(state);
    input_.exchange(state);
    output_.exchange(state);
}

uint32_t CMpxEncGateway::CreateInstance(uint32_t instanceSize)
{
    if (main_.load() != kCreated)
        return TVENC_ERR_STATE;
    const uint32_t rc = CreateImpl(int32_t(instanceSize));
    if (rc == 0)
        SetAll(kOpened);
    return rc;
}

uint32_t CMpxEncGateway::ReleaseInstance()
{
    if (main_.load() == kCreated)
        return TVENC_ERR_STATE;
    const uint32_t rc = ReleaseImpl();
    if (rc == 0)
        SetAll(kCreated);
    return rc;
}

uint32_t CMpxEncGateway::Initialize(uint32_t formatType, uint32_t formatKind)
{
    const uint32_t m = main_.load();
    const bool opened = m == kOpened && input_.load() == kOpened && output_.load() == kOpened;
    if (!(m == kInit || m == kSized || m == kRun || opened))
        return TVENC_ERR_STATE;
    const uint32_t rc = InitializeImpl(formatType, formatKind);
    if (rc != 0)
        return rc;
    framesSubmitted_ = 0;
    endPoint_ = 0;
    newSequence_ = 1;
    SetAll(kInit);
    return 0;
}

uint32_t CMpxEncGateway::GetBasicParam(tagTVENC_BASIC_PARAM* out)
{
    if (main_.load() == kCreated)
        return TVENC_ERR_STATE;
    if (!out)
        return TVENC_ERR_ARGUMENT;
    return GetBasicParamImpl(out);
}

uint32_t CMpxEncGateway::GetEncParam(tagTVENC_ENC_PARAM* out)
{
    if (main_.load() == kCreated)
        return TVENC_ERR_STATE;
    if (!out)
        return TVENC_ERR_ARGUMENT;
    return GetEncParamImpl(out);
}

uint32_t CMpxEncGateway::GetExParam(tagTVENC_EX_PARAM* entries, int count)
{
    if (main_.load() == kCreated)
        return TVENC_ERR_STATE;
    return GetExParamImpl(entries, count);
}

uint32_t CMpxEncGateway::SetBasicParam(const tagTVENC_BASIC_PARAM* in)
{
    const uint32_t m = main_.load();
    if (!((m == kInit || m == kSized) && input_.load() == kInit && output_.load() == kInit))
        return TVENC_ERR_STATE;
    if (!in)
        return TVENC_ERR_ARGUMENT;
    const uint32_t rc = SetBasicParamImpl(in);
    main_.exchange(kInit);
    return rc;
}

uint32_t CMpxEncGateway::SetEncParam(const tagTVENC_ENC_PARAM* in)
{
    const uint32_t m = main_.load();
    if (!((m == kInit || m == kSized) && input_.load() == kInit && output_.load() == kInit))
        return TVENC_ERR_STATE;
    if (!in)
        return TVENC_ERR_ARGUMENT;
    const uint32_t rc = SetEncParamImpl(in);
    params_.encParamGiven = 1;
    main_.exchange(kInit);
    return rc;
}

uint32_t CMpxEncGateway::SetExParam(const tagTVENC_EX_PARAM* entries, int count)
{
    const uint32_t m = main_.load();
    if (!((m == kInit || m == kSized) && input_.load() == kInit && output_.load() == kInit))
        return TVENC_ERR_STATE;
    const uint32_t rc = SetExParamImpl(entries, count);
    if (rc == 0)
        main_.exchange(kInit);
    return rc;
}

uint32_t CMpxEncGateway::GetHeapSize(int* size)
{
    if (!(main_.load() == kInit && input_.load() == kInit && output_.load() == kInit))
        return TVENC_ERR_STATE;
    const uint32_t rc = GetHeapSizeImpl(size);
    if (rc == 0)
        main_.exchange(kSized);
    return rc;
}

uint32_t CMpxEncGateway::SetInputRingCapacity(int capacity)
{
    ringCapacity_ = capacity;
    return 0;
}

uint32_t CMpxEncGateway::Bootup(void* heap, uint32_t heapSize)
{
    if (!(main_.load() == kSized && input_.load() == kInit && output_.load() == kInit))
        return TVENC_ERR_STATE;
    const uint32_t rc = BootupImpl(heap, heapSize);
    if (rc != 0) {
        ReleaseImpl();
        main_.exchange(kInit);
        return rc;
    }
    if (ringCapacity_ >= 65536)
        return TVENC_ERR_NO_MEMORY;
    // The ring storage must hold the capacity now in force.
    if (!ringStorage_ || ringStorageCapacity_ < ringCapacity_) {
        void* block = AlignedAlloc(sizeof(tag_InpFrmEmpty) * size_t(ringCapacity_));
        if (!block)
            return TVENC_ERR_NO_MEMORY;
        AlignedFree(ringStorage_);
        ringStorage_ = block;
        ringStorageCapacity_ = ringCapacity_;
    }
    ring_.SetStorage(static_cast<tag_InpFrmEmpty*>(ringStorage_), uint16_t(ringCapacity_));
    SetAll(kRun);
    return 0;
}

uint32_t CMpxEncGateway::GetRuntimeInfo(tagTVENC_RUNTIME_INFO* out)
{
    if (!Running())
        return TVENC_ERR_STATE;
    if (!out)
        return TVENC_ERR_ARGUMENT;
    GetRuntimeInfoImpl(out);
    return 0;
}

uint32_t CMpxEncGateway::SendEncCommand(tagTVENC_EX_PARAM* commands, int count)
{
    if (!Running())
        return TVENC_ERR_STATE;
    return SendEncCommandImpl(commands, count);
}

uint32_t CMpxEncGateway::GetNumFrameForInput(int* out)
{
    if (!Running())
        return TVENC_ERR_STATE;
    if (!out)
        return TVENC_ERR_ARGUMENT;
    int free = 0;
    const uint32_t rc = core_->GetNumFrameForInput(&free);
    *out = std::min(free, int(ring_.Capacity()) - int(ring_.Count()));
    return rc;
}

uint32_t CMpxEncGateway::GetFrameForInput(tagTVENC_INPUT_FRAME* out, int wait)
{
    const uint32_t in = input_.load();
    if (!Running() || !(in == kRun || in == kInputOut))
        return TVENC_ERR_STATE;
    if (!out || (wait != 0 && wait != 1))
        return TVENC_ERR_ARGUMENT;
    // A frame that found no place in the ring could never be handed back,
    // so a full ring answers "nothing now" before a frame is taken.
    if (ring_.Full())
        return TVENC_ERR_NOT_NOW;
    tag_InpFrmEmpty e{};
    const uint32_t rc = core_->GetFrameForInput(&e.frame, &e.first, &e.second, wait);
    if (rc != 0)
        return rc;
    ring_.Push(e);
    FillFrameDescriptor(*e.frame, *out, true);
    input_.exchange(kInputOut);
    return 0;
}

bool CMpxEncGateway::OldestIs(const tagTVENC_INPUT_FRAME* frame) const
{
    const tag_InpFrmEmpty* oldest = ring_.Front();
    return oldest && DescriptorLuma(*oldest->frame) == frame->plane0;
}

uint32_t CMpxEncGateway::CancelFrameEncode(tagTVENC_INPUT_FRAME* frame)
{
    if (!Running() || input_.load() != kInputOut || ring_.Empty())
        return TVENC_ERR_STATE;
    if (!frame)
        return TVENC_ERR_ARGUMENT;
    if (!OldestIs(frame))
        return TVENC_ERR_NOT_OLDEST_FRAME;
    tag_InpFrmEmpty e{};
    ring_.Pop(e);
    const uint32_t rc = core_->CancelFrameEncode(e.frame, e.first, e.second);
    if (ring_.Empty())
        input_.exchange(kRun);
    return rc;
}

uint32_t CMpxEncGateway::FrameEncode(tagTVENC_INPUT_FRAME* frame, tagTVENC_PIC_TIMING* timing,
                                     tagTVENC_PIC_OPTION* option, tagTVENC_PIC_ENC_PARAM* perField, bool reportOptions)
{
    if (!Running() || input_.load() != kInputOut || ring_.Empty())
        return TVENC_ERR_STATE;
    if (!frame || !timing || (reportOptions && !perField))
        return TVENC_ERR_ARGUMENT;
    if (!OldestIs(frame))
        return TVENC_ERR_NOT_OLDEST_FRAME;
    const tag_InpFrmEmpty& e = *ring_.Front();
    uint32_t rc = PreparePicture(e.first, e.second, timing);
    if (rc != 0)
        return rc;
    rc = ApplyPictureOptions(e.first, e.second, option, reportOptions);
    if (rc != 0)
        return rc;
    rc = ApplyPictureParams(e.first, e.second, perField);
    if (rc != 0)
        return rc;
    newSequence_ = 0;
    rc = SubmitPicture();
    if (rc != 0)
        return rc;
    ++framesSubmitted_;
    if (ring_.Empty())
        input_.exchange(kRun);
    return 0;
}

uint32_t CMpxEncGateway::SetEndPoint()
{
    const uint32_t in = input_.load();
    if (!Running() || !(in == kRun || (in == kInputOut && GetInputDepth() > 1)))
        return TVENC_ERR_STATE;
    endPoint_ = 1;
    const uint32_t rc = SubmitPicture();
    if (rc == 0)
        input_.exchange(kInputEnded);
    return rc;
}

uint32_t CMpxEncGateway::Submit(CMpxP16Frame* frame, MpxPictureRecord* record, int end)
{
    return core_->FrameEncode(frame, record, end);
}

uint32_t CMpxEncGateway::SubmitPicture()
{
    const int32_t scale = int32_t(GetTimeScale());
    const uint32_t nominal = GetFrameDuration();
    if (!TimingMode()) {
        if (endPoint_)
            return Submit(nullptr, nullptr, 1);
        tag_InpFrmEmpty e{};
        if (!ring_.Pop(e))
            return TVENC_ERR_STATE;
        const int f = e.first->structureWord & 1;
        e.first->duration = Normalised(0, nominal >> f, scale);
        uint32_t rc = Submit(e.frame, e.first, 0);
        if (rc != 0 || !f)
            return rc;
        e.second->duration = e.first->duration;
        return Submit(e.frame, e.second, 0);
    }
    // Timing mode: each entry goes one step late, so its durations come from
    // the time stamps of what follows it.
    const int n = framesSubmitted_;
    if (!ring_.Empty())
        ring_.Pop(pairSlots_[n % 2]);
    if (n == 0)
        return endPoint_ ? Submit(nullptr, nullptr, 1) : 0;
    tag_InpFrmEmpty& p = pairSlots_[(n + 1) % 2];
    const int f = p.first->structureWord & 1;
    MpxPictureRecord* last = p.first;
    if (f) {
        p.first->duration = Difference(p.second->presentation, p.first->presentation);
        if (endPoint_)
            p.first->flags |= 8;
        const uint32_t rc = Submit(p.frame, p.first, 0);
        if (rc != 0)
            return rc;
        last = p.second;
    }
    if (endPoint_) {
        uint32_t ticks = nominal >> f;
        if (last->pictureStructure == 7)
            ticks *= 2;
        last->duration = Normalised(0, ticks, scale);
        last->flags |= 4 | 8;
    } else {
        last->duration = Difference(pairSlots_[n % 2].first->presentation, last->presentation);
    }
    return Submit(p.frame, last, endPoint_);
}

void CMpxEncGateway::FinishCheck()
{
    if (output_.load() == kRun && core_->IsFinished() > 0)
        output_.exchange(kDone);
}

uint32_t CMpxEncGateway::GetResult(tagTVENC_RESULT* out, int wait)
{
    if (!OutputRunning())
        return TVENC_ERR_STATE;
    if (!out || wait < 0 || wait > 2)
        return TVENC_ERR_ARGUMENT;
    const uint32_t rc = core_->GetResult(out, wait);
    if (rc == 0)
        FinishCheck();
    return rc;
}

uint32_t CMpxEncGateway::GetAuInfo(tagTVENC_AU_INFO* out)
{
    if (!OutputRunning())
        return TVENC_ERR_STATE;
    if (!out)
        return TVENC_ERR_ARGUMENT;
    const uint32_t rc = core_->GetAuInfo(out);
    if (rc == 0)
        FinishCheck();
    return rc;
}

uint32_t CMpxEncGateway::GetStream(tagTVENC_STREAM_BUFFER* buffer)
{
    if (!OutputRunning())
        return TVENC_ERR_STATE;
    const uint32_t rc = core_->GetStream(buffer);
    if (rc == 0)
        FinishCheck();
    return rc;
}

uint32_t CMpxEncGateway::GetNaluInfo(tagTVENC_NALU_INFO* out)
{
    if (!OutputRunning())
        return TVENC_ERR_STATE;
    if (!out || params_.Get(TVENC_EXP_16655) == 0)
        return TVENC_ERR_ARGUMENT;
    return core_->GetNaluInfo(out);
}

uint32_t CMpxEncGateway::GetLocalDecodedFrame(tagTVENC_INPUT_FRAME* out)
{
    if (!OutputRunning())
        return TVENC_ERR_STATE;
    if (!out)
        return TVENC_ERR_ARGUMENT;
    const uint32_t rc = core_->GetLocalDecodedFrame(out);
    if (rc == 0)
        output_.exchange(kHeld);
    return rc;
}

uint32_t CMpxEncGateway::ReleaseLocalDecodedFrame(tagTVENC_INPUT_FRAME* frame)
{
    if (!Running() || output_.load() != kHeld)
        return TVENC_ERR_STATE;
    if (!frame)
        return TVENC_ERR_ARGUMENT;
    const uint32_t rc = core_->ReleaseLocalDecodedFrame(frame);
    if (rc == 0) {
        output_.exchange(kRun);
        FinishCheck();
    }
    return rc;
}

uint32_t CMpxEncGateway::CancelAuInfo()
{
    if (!OutputRunning())
        return TVENC_ERR_STATE;
    tagTVENC_AU_INFO scratch;
    const uint32_t rc = core_->GetAuInfo(&scratch);
    if (rc == 0)
        FinishCheck();
    return rc;
}

uint32_t CMpxEncGateway::CancelStream()
{
    if (!OutputRunning())
        return TVENC_ERR_STATE;
    const uint32_t rc = core_->GetStream(nullptr);
    if (rc == 0)
        FinishCheck();
    return rc;
}

uint32_t CMpxEncGateway::CancelLocalDecodedFrame()
{
    if (!OutputRunning())
        return TVENC_ERR_STATE;
    tagTVENC_INPUT_FRAME scratch{};
    uint32_t rc = core_->GetLocalDecodedFrame(&scratch);
    if (rc != 0)
        return rc;
    output_.exchange(kHeld);
    rc = core_->ReleaseLocalDecodedFrame(&scratch);
    if (rc == 0) {
        output_.exchange(kRun);
        FinishCheck();
    }
    return rc;
}

} // namespace tvcore
