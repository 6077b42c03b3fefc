#include "AvcIntraStages.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <new>

#include "AvcTaskPlan.h"
#include "CHmlP16Deblocking.h"
#include "CVBNObject.h"
#include "PictureClasses.h"
#include "ProcessorFeatures.h"

namespace tvcore {

namespace {

// A picture view of a pool frame: the coder and the loop filter address its
// samples in place.
void ViewOfPoolFrame(frames::CMpxP16Frame& view, const CMpxP16Frame& f, int chromaFormat)
{
    view.SetGeometry(f.width, f.height, 0, 0, chromaFormat == 2 ? frames::kChroma422 : frames::kChroma420);
    view.m_nWidth = f.width;
    view.m_nHeight = f.height;
    view.m_pLuma = f.plane[0];
    view.m_pCb = f.plane[1];
    view.m_pCr = f.plane[1] + 1;
    view.m_nLumaPitch = f.pitch0;
    view.m_nChromaPitch = f.pitch1;
}

bool Covers(const CMpxP16Frame& f, const AvcIntraCodingPlan& p)
{
    return f.plane[0] && f.plane[1] && f.width >= 16 * p.widthMbs && f.height >= 16 * p.heightMbs;
}

template <class T>
CTQRWorker* ConstructTask(void* block, void*)
{
    return block ? new (block) T() : nullptr;
}

void DestroyTask(CTQRWorker* unit)
{
    if (unit)
        unit->~CTQRWorker();
}

} // namespace

namespace {

// Distinct over every sequence of the process, so that a slice writer never
// mistakes a new sequence for the one it was set up for.
uint32_t NextSequenceGeneration()
{
    static std::atomic<uint32_t> last{0};
    return ++last;
}

} // namespace

void AvcIntraSequence::Start(const AvcIntraCodingPlan& p)
{
    plan = p;
    idrCount = 0;
    // Flat scaling throughout until the settings' matrix tables are carried.
    lists.Create(0, -1, nullptr);
    lists.SetCustomLists(nullptr);
    tablePool.assign(CAvcQuantMatrixTables::PoolBytes(lists, p.bitDepth, p.bitDepth), 0);
    tables.Setup(tablePool.data(), lists, p.chromaFormat, p.bitDepth, p.bitDepth);
    tables.Build(lists);
    status = writer.Init(p.sps, p.pps);
    generation = NextSequenceGeneration();
    if (ownReconstruction.Allocate(16 * p.widthMbs, 16 * p.heightMbs, 32, 32,
                                   p.chromaFormat == 2 ? frames::kChroma422 : frames::kChroma420) != 0)
        status |= kStatusAllocFailed;
}

void PadToMacroblocks(const CMpxP16Frame& f, const AvcIntraCodingPlan& p)
{
    const int W = 16 * p.widthMbs, H = 16 * p.heightMbs;
    const int w = std::min(p.width, W), h = std::min(p.height, H);
    for (int y = 0; y < h; ++y) {
        uint16_t* row = f.plane[0] + y * f.pitch0;
        std::fill(row + w, row + W, row[w - 1]);
    }
    for (int y = h; y < H; ++y)
        std::memcpy(f.plane[0] + y * f.pitch0, f.plane[0] + (h - 1) * f.pitch0, size_t(W) * 2);
    const int cw = (w + 1) / 2, ch = p.chromaFormat == 2 ? h : (h + 1) / 2;
    const int CW = W / 2, CH = p.chromaFormat == 2 ? H : H / 2;
    for (int y = 0; y < ch; ++y) {
        uint16_t* row = f.plane[1] + y * f.pitch1;
        for (int x = cw; x < CW; ++x) {
            row[2 * x] = row[2 * cw - 2];
            row[2 * x + 1] = row[2 * cw - 1];
        }
    }
    for (int y = ch; y < CH; ++y)
        std::memcpy(f.plane[1] + y * f.pitch1, f.plane[1] + (ch - 1) * f.pitch1, size_t(2 * CW) * 2);
}

void BandOf(int count, int k, int n, int& first, int& end)
{
    n = std::max(n, 1);
    first = int(int64_t(count) * k / n);
    end = int(int64_t(count) * (k + 1) / n);
}

uint32_t CAvcTaskA::Execute(TaskReply&, TaskRequest& request)
{
    AvcIntraPictureJob* job = Job(request);
    if (request.subIndex != 0)
        return 0; // the first copy does the whole picture
    if (!job || !job->sequence || !job->input)
        return kStatusNullArgument;
    const AvcIntraCodingPlan& p = job->sequence->plan;
    if (!Covers(*job->input, p) || p.width <= 0 || p.height <= 0)
        return kStatusErrorState;
    PadToMacroblocks(*job->input, p);
    ViewOfPoolFrame(job->source, *job->input, p.chromaFormat);
    return 0;
}

uint32_t CAvcTaskM::Execute(TaskReply&, TaskRequest& request)
{
    AvcIntraPictureJob* job = Job(request);
    if (request.subIndex != 0)
        return 0;
    if (!job || !job->sequence || !job->record)
        return kStatusNullArgument;
    AvcIntraSequence& sq = *job->sequence;
    const AvcIntraCodingPlan& p = sq.plan;
    IntraPictureSetup& s = job->setup;
    if (job->pass == 0) {
        const int qp = job->record->qp;
        s = IntraPictureSetup{};
        s.widthMbs = p.widthMbs;
        s.heightMbs = p.heightMbs;
        s.chromaFormat = p.chromaFormat;
        s.bitDepth = p.bitDepth;
        s.profile = p.profile;
        s.level = p.level;
        s.qp = qp >= -6 * (p.bitDepth - 8) && qp <= 51 ? qp : p.qp;
        s.transform8x8 = p.transform8x8;
        s.deblocking = p.deblocking;
        s.modes = IntraModeSource::kDecide;
        s.sliceFirstMbs = p.sliceFirstMbs;
        s.tables = &sq.tables;
    } else {
        // Without a rate model the QP is fixed; a picture that did not fit
        // its stream buffer is coded again a step coarser rather than lost.
        s.qp = std::min(51, s.qp + kRefitQpStep);
    }
    job->recon = &sq.ownReconstruction;
    if (job->reconOut) {
        if (!Covers(*job->reconOut, p))
            return kStatusErrorState;
        ViewOfPoolFrame(job->reconView, *job->reconOut, p.chromaFormat);
        job->recon = &job->reconView;
    }
    const uint32_t status = CAvcIntraPictureCoder::CheckSetup(s, false);
    if (status)
        return status;
    CAvcIntraPictureCoder::PrepareRecords(s, job->mbs, job->coeffs);
    job->written = 0;
    job->bytes = 0;
    return 0;
}

uint32_t CAvcTaskG::Execute(TaskReply&, TaskRequest& request)
{
    AvcIntraPictureJob* job = Job(request);
    if (request.subIndex != 0)
        return 0;
    if (!job || !job->sequence)
        return kStatusNullArgument;
    // The proxy follows the source, which a further pass does not change.
    if (job->pass != 0 || job->setup.modes != IntraModeSource::kDecide)
        return 0;
    return job->sequence->coder.MakeSource8(job->source, job->setup);
}

uint32_t CAvcTaskJ::Execute(TaskReply&, TaskRequest& request)
{
    AvcIntraPictureJob* job = Job(request);
    if (!job || !job->sequence || !job->recon)
        return kStatusNullArgument;
    int first = 0, end = 0;
    BandOf(int(job->setup.sliceFirstMbs.size()), request.subIndex, Copies(), first, end);
    if (first >= end)
        return 0;
    return job->sequence->coder
        .CodeSlices(job->source, *job->recon, job->setup, job->mbs.data(), job->coeffs.data(), size_t(first),
                    size_t(end))
        .status;
}

uint32_t CAvcIntraMeasureTask::PreExecute(TaskReply&, TaskRequest& request)
{
    if (AvcIntraPictureJob* job = Job(request))
        job->nonzeroLevels.store(0);
    return 0;
}

uint32_t CAvcIntraMeasureTask::Execute(TaskReply&, TaskRequest& request)
{
    AvcIntraPictureJob* job = Job(request);
    if (!job)
        return kStatusNullArgument;
    const std::vector<int>& starts = job->setup.sliceFirstMbs;
    const int total = job->setup.widthMbs * job->setup.heightMbs;
    int first = 0, end = 0;
    BandOf(int(starts.size()), request.subIndex, Copies(), first, end);
    if (first >= end || size_t(total) > job->coeffs.size())
        return 0;
    const int firstMb = starts[size_t(first)];
    const int endMb = size_t(end) < starts.size() ? starts[size_t(end)] : total;
    int64_t levels = 0;
    for (int a = firstMb; a < endMb; ++a) {
        const MacroblockCoefficients& c = job->coeffs[size_t(a)];
        for (uint32_t w : c.lumaNonzeroWords)
            levels += __builtin_popcount(w);
        for (uint32_t w : c.chromaAcNonzeroWords)
            levels += __builtin_popcount(w);
        for (int32_t v : c.lumaDcCoeffs)
            levels += v != 0;
        for (int i = 0; i < 8; ++i)
            levels += (c.cbDcCoeffs[i] != 0) + (c.crDcCoeffs[i] != 0);
    }
    job->nonzeroLevels.fetch_add(levels);
    return 0;
}

uint32_t CAvcTaskI::Execute(TaskReply&, TaskRequest& request)
{
    AvcIntraPictureJob* job = Job(request);
    if (request.subIndex != 0)
        return 0;
    if (!job || !job->sequence || !job->stream)
        return kStatusNullArgument;
    AvcIntraSequence& sq = *job->sequence;
    const std::vector<int>& starts = sq.plan.sliceFirstMbs;
    job->bytes = 0;
    const size_t capacity = std::min(size_t(job->capacity), size_t(INT32_MAX / 8));
    size_t used = 0;
    uint32_t status = sq.writer.WriteParameterSets(job->stream, capacity, &used);
    if (starts.empty())
        status |= kStatusNullArgument;
    if (status < 256 && !(status & kStatusBufferFull))
        status |= WriteSlices(request, *job, capacity - used);
    // In slice order, up to the first that failed or did not fit: a slice
    // may count more bits than it stored, and nothing follows it then.
    for (size_t s = 0; s < starts.size() && status < 256 && !(status & kStatusBufferFull); ++s) {
        const SliceOutputRecord& r = job->slices[s];
        status |= r.status;
        const size_t n = size_t(r.bits) / 8;
        std::memcpy(job->stream + used, r.area.data(), std::min({n, capacity - used, r.capacity}));
        used += n;
        if (used > capacity) {
            used = capacity;
            status |= kStatusBufferFull;
        }
    }
    // A full buffer leaves the coders counting: the unit is cut short.
    if (status & kStatusBufferFull)
        status |= kStatusErrorState;
    job->bytes = used;
    job->written = status;
    // A full buffer is the runner's to handle (another pass, or the
    // picture refused at the coarsest QP); any other fault fails the task.
    return (status & kStatusBufferFull) || status < 256 ? 0 : status;
}

uint32_t CAvcTaskI::WriteSlices(const TaskRequest& request, AvcIntraPictureJob& job, size_t room)
{
    const size_t n = job.sequence->plan.sliceFirstMbs.size();
    const int32_t copies = graph_ ? graph_[kSliceWriterUnit].copies : 0;
    if (copies < 1 || n > 256)
        return kStatusErrorState;
    if (job.slices.size() < n)
        job.slices.resize(n);
    for (size_t s = 0; s < n; ++s) {
        SliceOutputRecord& r = job.slices[s];
        if (r.area.size() < room)
            r.area.resize(room);
        r.capacity = room;
        r.bits = 0;
        r.status = kStatusErrorState; // until a copy writes the slice
    }
    // One request per slice, as many at a time as there are copies.
    uint32_t result = 0;
    for (size_t first = 0; first < n; first += size_t(copies)) {
        for (size_t s = first; s < n && s < first + size_t(copies); ++s) {
            TaskRequest slice = request;
            slice.subIndex = uint8_t(s);
            Post(slice, int32_t(s - first) << 8 | kSliceWriterUnit);
        }
        result |= Gather();
    }
    return result;
}

uint32_t CAvcSliceWriterTask::Execute(TaskReply&, TaskRequest& request)
{
    AvcIntraPictureJob* job = Job(request);
    if (!job || !job->sequence)
        return kStatusNullArgument;
    const AvcIntraSequence& sq = *job->sequence;
    const AvcIntraCodingPlan& p = sq.plan;
    const size_t s = request.subIndex;
    if (s >= p.sliceFirstMbs.size() || s >= job->slices.size())
        return kStatusNullArgument;
    // Set up once per sequence: nothing is allocated per picture.
    if (generation_ != sq.generation) {
        generation_ = sq.generation;
        writerStatus_ = writer_.Init(getCpuLevel(), p.sps, p.pps, p.widthMbs, p.heightMbs);
    }
    SliceOutputRecord& r = job->slices[s];
    if (writerStatus_) {
        r.status = writerStatus_ | kStatusErrorState;
        return 0;
    }
    const int total = p.widthMbs * p.heightMbs;
    const int first = p.sliceFirstMbs[s];
    const int end = s + 1 < p.sliceFirstMbs.size() ? p.sliceFirstMbs[s + 1] : total;
    r.status = writer_.WriteSlice(r.area.data(), r.capacity, &r.bits, first, end, job->setup.qp, p.deblocking,
                                  sq.idrCount & 1, job->mbs.data(), job->coeffs.data());
    return 0;
}

uint32_t CAvcTaskF::Execute(TaskReply&, TaskRequest& request)
{
    AvcIntraPictureJob* job = Job(request);
    if (!job || !job->recon)
        return kStatusNullArgument;
    const IntraPictureSetup& s = job->setup;
    const int n = std::min(Copies(), kMaxFilterBands), k = request.subIndex;
    if (k >= n)
        return 0;
    const int W = s.widthMbs;
    int r0 = 0, r1 = 0;
    BandOf(s.heightMbs, k, n, r0, r1);
    std::atomic<int32_t>& mine = job->bandProgress[k];
    // The band above must be through the macroblock up and to the right
    // before a first-row macroblock filters its top edge.
    auto waitAbove = [&](int need) {
        if (k == 0)
            return;
        const std::atomic<int32_t>& above = job->bandProgress[k - 1];
        if (above.load(std::memory_order_acquire) >= need)
            return;
        std::unique_lock<std::mutex> lock(job->bandMutex);
        job->bandEvent.wait(lock, [&] { return above.load(std::memory_order_acquire) >= need; });
    };
    auto advance = [&](int done) {
        mine.store(done, std::memory_order_release);
        // Taken after the store, so a band that found too little and went
        // to sleep is woken.
        { std::lock_guard<std::mutex> lock(job->bandMutex); }
        job->bandEvent.notify_all();
    };
    if (!s.deblocking || r0 >= r1) {
        waitAbove(W);
        advance(W);
        return 0;
    }
    CHmlP16Deblocking filter;
    uint32_t status = CAvcIntraPictureCoder::SetUpLoopFilter(filter, *job->recon, s, job->mbs.data());
    for (int y = r0; y < r1; ++y) {
        const bool firstRow = y == r0, lastRow = y == r1 - 1;
        if (!firstRow && !lastRow) {
            const int rows = r1 - 1 - y;
            status |= filter.FilterRange(0, y, rows * W);
            y += rows - 1;
            continue;
        }
        for (int x = 0; x < W; ++x) {
            if (firstRow)
                waitAbove(std::min(x + 2, W));
            status |= filter.FilterRange(x, y, 1);
            if (lastRow && k + 1 < n)
                advance(x + 1);
        }
    }
    return status >= 256 ? status : 0;
}

uint32_t CAvcTaskF::PreExecute(TaskReply&, TaskRequest& request)
{
    if (AvcIntraPictureJob* job = Job(request))
        for (auto& b : job->bandProgress)
            b.store(0, std::memory_order_relaxed);
    return 0;
}

AvcIntraStageRunner::AvcIntraStageRunner() = default;
AvcIntraStageRunner::~AvcIntraStageRunner() = default;

uint32_t AvcIntraStageRunner::Status() const { return sequence_ ? sequence_->status : kStatusErrorState; }

void AvcIntraStageRunner::Start(const AvcIntraCodingPlan& p)
{
    // A sequence of the same shape keeps its tables and coders: only the
    // writer starts again (IDR picture id 0).
    if (sequence_ && sequence_->status == 0 && sequence_->plan.widthMbs == p.widthMbs &&
        sequence_->plan.heightMbs == p.heightMbs && sequence_->plan.chromaFormat == p.chromaFormat &&
        sequence_->plan.bitDepth == p.bitDepth) {
        sequence_->plan = p;
        sequence_->idrCount = 0;
        sequence_->status = sequence_->writer.Init(p.sps, p.pps);
        sequence_->generation = NextSequenceGeneration();
        return;
    }
    auto s = std::make_unique<AvcIntraSequence>();
    s->Start(p);
    sequence_ = std::move(s);
}

uint32_t AvcIntraStageRunner::RunStage(CTQRRuntime_TP& runtime, int32_t type)
{
    CTQRWorker* unit = runtime.FindUnit(type);
    if (!unit)
        return kStatusErrorState;
    TaskRequest request{};
    request.kind = kTaskPicture;
    request.sequence = uint32_t(sequence_->idrCount);
    request.picture = &job_;
    MpxMsgPayload payload{};
    std::memcpy(payload.bytes, &request, sizeof request);
    MpxMsgPayload answer{};
    runtime.WaitPromise(runtime.PostRequest(unit, &payload), answer);
    TaskReply reply;
    std::memcpy(&reply, answer.bytes, sizeof reply);
    return reply.result;
}

uint32_t AvcIntraStageRunner::CodePicture(CTQRRuntime_TP& runtime, CMpxP16Frame& input, MpxPictureRecord& record,
                                          uint8_t* stream, uint32_t capacity, CMpxP16Frame* recon)
{
    record.codedBytes = 0;
    if (Status())
        return kStatusErrorState;
    AvcIntraPictureJob& job = job_;
    job.sequence = sequence_.get();
    job.input = &input;
    job.record = &record;
    job.reconOut = recon;
    job.stream = stream;
    job.capacity = capacity;
    uint32_t status = RunStage(runtime, 6);
    for (job.pass = 0; status == 0; ++job.pass) {
        for (int32_t type : {8, 9, 13, 14, 17}) {
            status = RunStage(runtime, type);
            if (status)
                return status;
        }
        if (!(job.written & kStatusBufferFull))
            break;
        // Even the coarsest QP does not fit: the picture is refused.
        if (job.setup.qp >= 51)
            return job.written | kStatusErrorState;
    }
    if (status == 0)
        status = RunStage(runtime, 16);
    if (status == 0) {
        record.codedBytes = uint32_t(job.bytes);
        ++sequence_->idrCount;
    }
    return status;
}

bool FindStageTask(const char* name, StageTaskFactory& out)
{
    struct Entry {
        const char* name;
        StageTaskFactory factory;
    };
    static const Entry kTasks[] = {
        {"CAvcTaskA", {&ConstructTask<CAvcTaskA>, &DestroyTask, int32_t(sizeof(CAvcTaskA))}},
        {"CAvcTaskM", {&ConstructTask<CAvcTaskM>, &DestroyTask, int32_t(sizeof(CAvcTaskM))}},
        {"CAvcTaskG", {&ConstructTask<CAvcTaskG>, &DestroyTask, int32_t(sizeof(CAvcTaskG))}},
        {"CAvcTaskJ", {&ConstructTask<CAvcTaskJ>, &DestroyTask, int32_t(sizeof(CAvcTaskJ))}},
        {"CAvcTaskQ", {&ConstructTask<CAvcTaskQ>, &DestroyTask, int32_t(sizeof(CAvcTaskQ))}},
        {"CAvcTaskO", {&ConstructTask<CAvcTaskO>, &DestroyTask, int32_t(sizeof(CAvcTaskO))}},
        {"CAvcTaskF", {&ConstructTask<CAvcTaskF>, &DestroyTask, int32_t(sizeof(CAvcTaskF))}},
        {"CAvcTaskI", {&ConstructTask<CAvcTaskI>, &DestroyTask, int32_t(sizeof(CAvcTaskI))}},
        {"CAvcTaskC", {&ConstructTask<CAvcTaskC>, &DestroyTask, int32_t(sizeof(CAvcTaskC))}},
        {"CAvcTaskH", {&ConstructTask<CAvcTaskH>, &DestroyTask, int32_t(sizeof(CAvcTaskH))}},
    };
    if (!name)
        return false;
    for (const Entry& e : kTasks)
        if (std::strcmp(e.name, name) == 0) {
            out = e.factory;
            return true;
        }
    return false;
}

} // namespace tvcore

namespace tvcore {

uint32_t RegisterStageUnits(CTQRRuntime_TP& runtime, const AvcTaskPlan& plan, TaskGraphEntry* graph, int32_t* ids,
                            int& count, int capacity)
{
    for (const PlannedUnit& u : plan.units) {
        if (u.id == 0)
            continue;
        StageTaskFactory f{};
        if (!FindStageTask(u.className, f))
            return kPlanRegistrationFailed;
        if (count >= capacity)
            return kPlanRegistrationFailed;
        const uint32_t rc = runtime.RegisterUnit(int32_t(u.id), 0, f.construct, f.destroy, f.objectSize, nullptr);
        if (rc != 0)
            return kPlanRegistrationFailed;
        ids[count++] = int32_t(u.id);
        const int type = int(u.id & 0xFF);
        if (type < kTaskUnits)
            ++graph[type].copies;
    }
    for (int t = 1; t < kTaskUnits && t < kTaskTypes; ++t) {
        if (!graph[t].copies)
            continue;
        const TaskTypeConfig& c = plan.types[size_t(t)];
        graph[t].mode = c.parallelMode;
        graph[t].workingBytes = c.workingSize;
        graph[t].parts = 1;
    }
    return 0;
}

} // namespace tvcore
