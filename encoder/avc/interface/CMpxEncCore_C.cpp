#include "CMpxEncCore_C.h"

#include <algorithm>
#include <cstring>

#include "AvcCoreSettings.h"

namespace tvcore {

MpxMsgPayload ToPayload(const MasterMessage& m)
{
    MpxMsgPayload p{};
    std::memcpy(p.bytes, &m, sizeof m);
    return p;
}

MasterMessage FromPayload(const MpxMsgPayload& p)
{
    MasterMessage m;
    std::memcpy(&m, p.bytes, sizeof m);
    return m;
}

namespace {

constexpr uint32_t kStopReply = kMsgReply | (3u << 16);

template <class T>
uint64_t QueueBytes(int capacity)
{
    return uint64_t(capacity) * sizeof(T);
}

} // namespace

CMpxEncCore_C::CMpxEncCore_C() = default;

CMpxEncCore_C::~CMpxEncCore_C()
{
    if (booted_)
        Shutdown();
    runtime_.Reset();
}

void CMpxEncCore_C::Reset()
{
    status_ = tagTVENC_RESULT{};
    picturesSubmitted_ = 0;
    repliesReceived_ = 0;
    endFlag_ = 0;
    endReached_ = 0;
    recordsCollected_ = 0;
    recordsPerFrame_ = 1;
}

PoolPlan CMpxEncCore_C::PlanPool(const AvcCoreSettings& s) const
{
    PoolPlan p;
    const int depth = std::max<int>(s.Get(TVENC_EXP_INPUT_DEPTH), 4);
    p.inputFrames = depth + 2;
    p.recordsPerFrame = s.Interlaced() ? 2 : 1;
    p.streamBuffers = 4;
    p.reconstructionBuffers = 0;
    p.streamBytes = std::max<uint32_t>(s.cpbBytes, 1);
    p.width = std::max(s.alignedWidth, 16);
    p.height = std::max(s.alignedHeight, 16);
    p.chromaKind = s.chromaFormat == 2 ? 2 : 1;
    return p;
}

uint32_t CMpxEncCore_C::PlanMemory(AvcCoreSettings* settings)
{
    unitCount_ = 0;
    std::memset(graph_, 0, sizeof graph_);
    if (PlanTasks(settings) != 0)
        return TVENC_ERR_PICTURE_OPTION; // the plan failed (0x800301)
    plan_ = PlanPool(*settings);
    uint64_t working = 0;
    for (int u = 1; u < kTaskUnits; ++u)
        working += graph_[u].workingBytes;
    const int streams = plan_.streamBuffers, recon = plan_.reconstructionBuffers;
    const uint64_t queues = QueueBytes<tag_InpFrmEmpty>(plan_.inputFrames) +
                            QueueBytes<tag_InpLdecBsEmpty>(streams + recon) +
                            QueueBytes<unsigned long long>(streams) + QueueBytes<unsigned long long>(recon) * 2 +
                            QueueBytes<tag_OutBsEmpty>(streams) + QueueBytes<tagTVENC_AU_INFO>(streams);
    const std::pair<int32_t, uint64_t> rows[] = {
        {kRowPool, sizeof(PicturePool)}, {kRowGraph, RoundUp32(sizeof graph_)}, {kRowWorking, RoundUp32(working)},
        {kRowScratch, 32}, {kRowQueues, RoundUp32(queues)}, {kRowObjects, RoundUp32(PicturePool::SizeFor(plan_))},
    };
    for (const auto& r : rows) {
        const uint32_t rc = runtime_.RegisterMemoryRow(r.first, r.second);
        if (rc == kRuntimeTableFull)
            return TVENC_ERR_HEAP_SIZE;
        if (rc != 0)
            return TVENC_ERR_CORE_PLAN;
    }
    if (runtime_.PlanMemory() != 0)
        return TVENC_ERR_CORE_PLAN;
    return 0;
}

uint32_t CMpxEncCore_C::GetHeapSize(uint64_t* size)
{
    if (runtime_.GetState() != CTQRRuntime_TP::Planning)
        return TVENC_ERR_CORE_PLAN;
    *size = runtime_.HeapSize();
    return 0;
}

uint32_t CMpxEncCore_C::LayOutQueues()
{
    auto* at = static_cast<uint8_t*>(runtime_.MemoryRow(kRowQueues));
    if (!at)
        return TVENC_ERR_CORE_PLAN;
    const int streams = plan_.streamBuffers, recon = plan_.reconstructionBuffers;
    for (int c : {plan_.inputFrames, streams + recon})
        if (c > 65535)
            return TVENC_ERR_CORE_PLAN;
    auto take = [&at](uint64_t n) {
        uint8_t* p = at;
        at += n;
        return p;
    };
    freeInput_.SetStorage(reinterpret_cast<tag_InpFrmEmpty*>(take(QueueBytes<tag_InpFrmEmpty>(plan_.inputFrames))),
                          uint16_t(plan_.inputFrames));
    freePairs_.SetStorage(
        reinterpret_cast<tag_InpLdecBsEmpty*>(take(QueueBytes<tag_InpLdecBsEmpty>(streams + recon))),
        uint16_t(streams + recon));
    streamCredits_.SetStorage(reinterpret_cast<unsigned long long*>(take(QueueBytes<unsigned long long>(streams))),
                              uint16_t(streams));
    reconstructionCredits_.SetStorage(
        reinterpret_cast<unsigned long long*>(take(QueueBytes<unsigned long long>(recon))), uint16_t(recon));
    reconstructed_.SetStorage(reinterpret_cast<unsigned long long*>(take(QueueBytes<unsigned long long>(recon))),
                              uint16_t(recon));
    streams_.SetStorage(reinterpret_cast<tag_OutBsEmpty*>(take(QueueBytes<tag_OutBsEmpty>(streams))),
                        uint16_t(streams));
    auInfos_.SetStorage(reinterpret_cast<tagTVENC_AU_INFO*>(take(QueueBytes<tagTVENC_AU_INFO>(streams))),
                        uint16_t(streams));
    return 0;
}

uint32_t CMpxEncCore_C::Bootup(void* heap, uint64_t heapSize, AvcCoreSettings* settings)
{
    if (booted_) {
        // Booted again (after a new initialisation): stop the realizer,
        // then plan and start afresh for the parameters now in force.
        if (CheckHeap(heap) != 0)
            return TVENC_ERR_PICTURE_OPTION;
        const uint32_t rc = StopRealizer();
        if (rc != 0)
            return rc;
        booted_ = 0;
    }
    Reset();
    runtime_.Reset();
    if (!runtime_.BeginPlanning(settings->runtimeGroup[2]))
        return TVENC_ERR_PICTURE_OPTION;
    uint32_t rc = PlanMemory(settings);
    if (rc != 0)
        return rc;
    recordsPerFrame_ = uint8_t(plan_.recordsPerFrame);
    if (heap && heapSize && heapSize < runtime_.HeapSize())
        return TVENC_ERR_HEAP_SIZE;
    if (runtime_.StartWorkers(heapSize ? heap : nullptr, heapSize) != 0)
        return TVENC_ERR_HEAP_SIZE;
    if (createCoreObjects(pool_, runtime_.MemoryRow(kRowObjects), RoundUp32(PicturePool::SizeFor(plan_)), plan_) != 0)
        return TVENC_ERR_HEAP_SIZE;
    rc = LayOutQueues();
    if (rc != 0)
        return rc;
    const int k = recordsPerFrame_;
    for (int i = 0; i < plan_.inputFrames; ++i) {
        MpxPictureRecord* first = &pool_.records[k * i];
        freeInput_.Push(tag_InpFrmEmpty{pool_.InputFrame(i), first, k == 2 ? first + 1 : first});
    }
    auto* working = static_cast<uint8_t*>(runtime_.MemoryRow(kRowWorking));
    for (int u = 1; u < kTaskUnits; ++u) {
        if (!graph_[u].workingBytes)
            continue;
        graph_[u].working = working;
        working += graph_[u].workingBytes;
    }
    std::memcpy(runtime_.MemoryRow(kRowPool), &pool_, sizeof pool_);
    std::memcpy(runtime_.MemoryRow(kRowGraph), graph_, sizeof graph_);
    std::memset(runtime_.MemoryRow(kRowScratch), 0, 4);
    timingDelay_ = (settings->Get(TVENC_EXP_1068) & 3) ? 1 : 0;
    rc = SetScalingMatrices(settings);
    if (rc == 0)
        rc = SetupSequenceParameterSets(settings);
    if (rc == 0)
        rc = SetupPictureParameterSets(settings);
    if (rc != 0)
        return rc;

    uint32_t bound = 0;
    for (int i = 0; i < unitCount_; ++i) {
        CTQRWorker* unit = runtime_.FindUnit(unitIds_[i]);
        if (!unit)
            return TVENC_ERR_PICTURE_OPTION;
        MasterMessage bind{};
        const MpxMsgPayload request = ToPayload(bind);
        CTQRPromise_TP* promise = runtime_.PostRequest(unit, &request);
        MpxMsgPayload reply;
        runtime_.WaitPromise(promise, reply);
        bound |= FromPayload(reply).result;
    }
    if (bound != 0)
        return bound;

    CTQRWorker* realizer = runtime_.FindUnit(0);
    if (!realizer)
        return TVENC_ERR_PICTURE_OPTION;
    booted_ = 1;
    MasterMessage setup{};
    setup.kind = kMsgSetup;
    const MpxMsgPayload setupPayload = ToPayload(setup);
    realizerPromise_ = runtime_.PostRequest(realizer, &setupPayload);
    runtime_.RealizerRequests().Push(setupPayload);
    MpxMsgPayload reply;
    if (!runtime_.RealizerReplies().PopWhile(reply, [this] { return runtime_.IsRunning(); }))
        return TVENC_ERR_CORE_STOPPED;
    const uint32_t result = FromPayload(reply).result;
    if (result == 0)
        bootHeap_ = heap;
    return result;
}

uint32_t CMpxEncCore_C::StopRealizer()
{
    if (!runtime_.IsRunning())
        return TVENC_ERR_NOT_RUNNING;
    MasterMessage stop{};
    stop.kind = kMsgStop;
    runtime_.RealizerRequests().Push(ToPayload(stop));
    // Replies still queued for pictures belong to the sequence that ends.
    MpxMsgPayload reply;
    for (;;) {
        if (!runtime_.RealizerReplies().PopWhile(reply, [this] { return runtime_.IsRunning(); }))
            return TVENC_ERR_NOT_RUNNING;
        if (FromPayload(reply).kind == kStopReply)
            break;
    }
    if (realizerPromise_) {
        runtime_.WaitPromise(realizerPromise_, realizerResult_);
        realizerPromise_ = nullptr;
    }
    return 0;
}

uint32_t CMpxEncCore_C::Shutdown()
{
    if (!booted_)
        return 0;
    const uint32_t rc = StopRealizer();
    booted_ = 0;
    return rc;
}

uint32_t CMpxEncCore_C::GetNumFrameForInput(int* out)
{
    *out = freeInput_.Count();
    return 0;
}

uint32_t CMpxEncCore_C::GetFrameForInput(CMpxP16Frame** frame, MpxPictureRecord** first, MpxPictureRecord** second,
                                         int wait)
{
    tag_InpFrmEmpty e;
    if (wait == 0) {
        if (!freeInput_.TryPop(e))
            return TVENC_ERR_NOT_NOW;
    } else {
        freeInput_.Pop(e);
    }
    *frame = e.frame;
    *first = e.first;
    *second = e.second;
    return 0;
}

uint32_t CMpxEncCore_C::CancelFrameEncode(CMpxP16Frame* frame, MpxPictureRecord* first, MpxPictureRecord* second)
{
    freeInput_.Push(tag_InpFrmEmpty{frame, first, second});
    return 0;
}

uint32_t CMpxEncCore_C::FrameEncode(CMpxP16Frame* frame, MpxPictureRecord* record, int endFlag)
{
    tag_InpLdecBsEmpty pair{nullptr, nullptr};
    if (freePairs_.TryPop(pair)) {
        unsigned long long credit;
        if (pair.reconstruction)
            reconstructionCredits_.Pop(credit);
        if (pair.stream)
            streamCredits_.Pop(credit);
    }
    MasterMessage m{};
    m.kind = kMsgPicture;
    m.sequence = uint32_t(picturesSubmitted_.load());
    m.first = frame;
    m.second = record;
    m.third = pair.stream;
    m.fourth = pair.reconstruction;
    m.flags = uint32_t(endFlag);
    if (!runtime_.IsRunning())
        return TVENC_ERR_NOT_RUNNING;
    runtime_.RealizerRequests().Push(ToPayload(m));
    ++picturesSubmitted_;
    if (endFlag)
        endFlag_.exchange(1);
    return 0;
}

uint32_t CMpxEncCore_C::SupplyOutputBuffers()
{
    tag_InpLdecBsEmpty pair;
    if (!freePairs_.TryPop(pair))
        return 0;
    unsigned long long credit;
    if (pair.reconstruction)
        reconstructionCredits_.Pop(credit);
    if (pair.stream)
        streamCredits_.Pop(credit);
    if (!runtime_.IsRunning())
        return TVENC_ERR_WORKERS_GONE;
    MasterMessage m{};
    m.kind = kMsgPicture;
    m.third = pair.stream;
    m.fourth = pair.reconstruction;
    runtime_.RealizerRequests().Push(ToPayload(m));
    return 0;
}

uint32_t CMpxEncCore_C::ReceiveReply(MpxMsgPayload& reply, bool waitForIt)
{
    if (!runtime_.IsRunning())
        return TVENC_ERR_NOT_RUNNING;
    if (!waitForIt)
        return runtime_.RealizerReplies().TryPop(reply) ? 0u : uint32_t(TVENC_ERR_NOT_NOW);
    return runtime_.RealizerReplies().PopWhile(reply, [this] { return runtime_.IsRunning(); }) ? 0u
                                                                                                : uint32_t(TVENC_ERR_NOT_RUNNING);
}

uint32_t CMpxEncCore_C::GetResult(tagTVENC_RESULT* out, int wait)
{
    if (endReached_) {
        status_.status = 2;
        status_.auInfoCount = status_.streamCount = status_.localDecodedCount = 0;
        *out = status_;
        return 0;
    }
    MpxMsgPayload payload;
    uint32_t rc;
    if (!endFlag_.load()) {
        // No reply is due when every submission has been answered. (Adding
        // the timing delay here would make mode 1 wait forever with nothing
        // outstanding; the delay is already in when the gateway submits.)
        if (wait != 2 && picturesSubmitted_.load() <= repliesReceived_ + pool_.plan.pipelineDelay) {
            *out = status_;
            return 0;
        }
        rc = ReceiveReply(payload, wait != 0);
    } else {
        rc = SupplyOutputBuffers();
        if (rc != 0)
            return rc;
        rc = ReceiveReply(payload, wait != 0);
    }
    if (rc != 0)
        return rc;
    const MasterMessage m = FromPayload(payload);
    ++repliesReceived_;
    uint32_t overflow = 0;
    if (m.flags & 1) {
        // The pool sizes these queues so they cannot overflow; if one would,
        // the caller hears of it rather than losing an access unit quietly.
        if (streams_.Full() || auInfos_.Full()) {
            overflow = TVENC_ERR_ENCODING;
        } else {
            const auto* record = static_cast<const MpxPictureRecord*>(m.fourth);
            streams_.Push(tag_OutBsEmpty{static_cast<uint8_t*>(m.first), record ? record->codedBytes : 0,
                                         record ? record->codedWord : 0});
            tagTVENC_AU_INFO info{};
            MakeAuInfo(info, record);
            auInfos_.Push(info);
        }
    }
    if (m.flags & 2) {
        if (reconstructed_.Full())
            overflow = TVENC_ERR_ENCODING;
        else
            reconstructed_.Push(reinterpret_cast<unsigned long long>(m.second));
    }
    if (m.flags & 3)
        freePairs_.Push(tag_InpLdecBsEmpty{static_cast<CMpxP16Frame*>(m.second), static_cast<uint8_t*>(m.first)});
    if (m.fourth) {
        auto* record = static_cast<MpxPictureRecord*>(m.fourth);
        if (recordsCollected_ == 0)
            recycling_.first = recycling_.second = record;
        else
            recycling_.second = record;
        recordsCollected_ = uint8_t(std::min(recordsCollected_ + 1, 2));
    }
    if (m.third) {
        recycling_.frame = static_cast<CMpxP16Frame*>(m.third);
        freeInput_.Push(recycling_);
        recordsCollected_ = 0;
        recycling_ = tag_InpFrmEmpty{};
    }
    if (m.lastOutput) {
        status_.status = 2;
        endReached_ = 1;
    } else {
        status_.status = 0;
    }
    status_.auInfoCount = auInfos_.Count();
    status_.streamCount = streams_.Count();
    status_.localDecodedCount = reconstructed_.Count();
    *out = status_;
    return overflow ? overflow : m.result;
}

uint32_t CMpxEncCore_C::GetAuInfo(tagTVENC_AU_INFO* out)
{
    if (!auInfos_.Pop(*out))
        return TVENC_ERR_NO_AU_INFO;
    if (status_.auInfoCount)
        --status_.auInfoCount;
    return 0;
}

uint32_t CMpxEncCore_C::GetStream(tagTVENC_STREAM_BUFFER* buffer)
{
    const tag_OutBsEmpty* e = streams_.Front();
    if (!e)
        return TVENC_ERR_NO_STREAM;
    if (buffer) {
        if (buffer->size < e->bytes) {
            buffer->size = 0;
            return TVENC_ERR_BUFFER_SMALL;
        }
        if (e->bytes)
            std::memcpy(buffer->data, e->buffer, e->bytes);
        buffer->size = e->bytes;
    }
    streamCredits_.Push(reinterpret_cast<unsigned long long>(e->buffer));
    tag_OutBsEmpty dropped;
    streams_.Pop(dropped);
    if (status_.streamCount)
        --status_.streamCount;
    return 0;
}

uint32_t CMpxEncCore_C::GetLocalDecodedFrame(tagTVENC_INPUT_FRAME* out)
{
    unsigned long long frame;
    if (!reconstructed_.Pop(frame))
        return TVENC_ERR_NO_LOCAL_DECODED;
    heldReconstruction_ = reinterpret_cast<CMpxP16Frame*>(frame);
    FillFrameDescriptor(*heldReconstruction_, *out, false);
    return 0;
}

uint32_t CMpxEncCore_C::ReleaseLocalDecodedFrame(tagTVENC_INPUT_FRAME* frame)
{
    if (!heldReconstruction_ || frame->plane0 != DescriptorLuma(*heldReconstruction_))
        return TVENC_ERR_ARGUMENT;
    reconstructionCredits_.Push(reinterpret_cast<unsigned long long>(heldReconstruction_));
    heldReconstruction_ = nullptr;
    if (status_.localDecodedCount)
        --status_.localDecodedCount;
    return 0;
}

int CMpxEncCore_C::IsFinished()
{
    return status_.status == 2 && status_.auInfoCount == 0 && status_.streamCount == 0 &&
                   status_.localDecodedCount == 0
               ? 1
               : 0;
}

} // namespace tvcore
