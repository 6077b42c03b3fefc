// The stage tasks of the intra pipeline and what they share. Per picture the
// realizer runs them in pipeline order: A pads the input to whole
// macroblocks, M fixes the picture's QP and readies its records, G makes
// the 8-bit proxy the mode choice reads, J codes the slices (its copies
// take slice bands), Q/O measures the residual, I writes the access unit,
// F filters the reconstruction (its copies take row bands). A picture that
// does not fit its stream buffer comes back from I for another pass from M
// on, a step coarser.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "AvcIntraCodingPlan.h"
#include "AvcScalingLists.h"
#include "CAvcIntraPictureCoder.h"
#include "CAvcIntraStreamWriter.h"
#include "CMpxExecTaskUnit.h"
#include "PicturePool.h"

namespace tvcore {

// What the stage tasks share over a sequence: the quantiser tables, the
// proxy picture, the access-unit writer and the IDR count.
struct AvcIntraSequence {
    AvcIntraCodingPlan plan;
    CAvcNewScalingListInfo lists;
    CAvcQuantMatrixTables tables;
    std::vector<uint8_t> tablePool;
    CAvcIntraPictureCoder coder;
    CAvcIntraStreamWriter writer;
    frames::CMpxP16Frame ownReconstruction;
    uint32_t status = 0;
    int idrCount = 0;
    // Set anew by every Start: the slice writers set themselves up again.
    uint32_t generation = 0;

    // Builds the tables and coders for a plan, once per object.
    void Start(const AvcIntraCodingPlan& plan);
};

constexpr int kMaxFilterBands = 128;
// The unit index of the slice writers.
constexpr int32_t kSliceWriterUnit = 18;

// One slice of the picture as a copy of the slice-writer unit wrote it, in
// an area of its own; task I joins them in slice order.
struct SliceOutputRecord {
    std::vector<uint8_t> area; // grows to the largest room asked, never shrinks
    size_t capacity = 0;
    int64_t bits = 0; // counted by the coder; more than stored when it did not fit
    uint32_t status = 0;
};

// The QP step of a pass after a picture did not fit its stream buffer.
constexpr int kRefitQpStep = 4;

// One picture on its way through the stage tasks.
struct AvcIntraPictureJob {
    AvcIntraSequence* sequence = nullptr;
    CMpxP16Frame* input = nullptr;
    MpxPictureRecord* record = nullptr;
    CMpxP16Frame* reconOut = nullptr; // the caller's local decoded picture, or null
    uint8_t* stream = nullptr;
    uint32_t capacity = 0;
    int pass = 0; // passes before this one that did not fit

    // Set by the tasks.
    frames::CMpxP16Frame source, reconView;
    frames::CMpxP16Frame* recon = nullptr;
    IntraPictureSetup setup;
    std::vector<MbCodingRecord> mbs;
    std::vector<MacroblockCoefficients> coeffs;
    std::atomic<int64_t> nonzeroLevels{0};
    std::vector<SliceOutputRecord> slices;
    uint32_t written = 0; // the writer's status
    size_t bytes = 0;
    // Macroblocks of each filter band's last row already filtered; a band
    // waiting for the one above sleeps on the event.
    std::atomic<int32_t> bandProgress[kMaxFilterBands];
    std::mutex bandMutex;
    std::condition_variable bandEvent;
};

// Repeats the last column and row of the picture into the rest of its
// macroblocks, so that the padding codes as cheaply as the edge.
void PadToMacroblocks(const CMpxP16Frame& frame, const AvcIntraCodingPlan& plan);

// The share [first, end) of count items that copy k of n takes.
void BandOf(int count, int k, int n, int& first, int& end);

// The stage tasks: each reads its picture from the request's picture field.
class CAvcIntraStageTask : public CMpxExecTaskUnit {
public:
    explicit CAvcIntraStageTask(int32_t unitIndex) : CMpxExecTaskUnit(unitIndex) {}

protected:
    uint32_t Setup(TaskRequest&) override { return 0; }
    static AvcIntraPictureJob* Job(const TaskRequest& r) { return static_cast<AvcIntraPictureJob*>(r.picture); }
    // Copies that share a picture in parallel mode 1; one otherwise.
    int Copies() const { return mode_ == 1 && copyCount_ > 1 ? copyCount_ : 1; }
};

// A: the input, padded and viewed as the coder's source (intra-only path).
class CAvcTaskA : public CAvcIntraStageTask {
public:
    CAvcTaskA() : CAvcIntraStageTask(6) {}

protected:
    uint32_t Execute(TaskReply&, TaskRequest& request) override;
};

// M: picture control with fixed QPs; readies the records and the
// reconstruction for the pass.
class CAvcTaskM : public CAvcIntraStageTask {
public:
    CAvcTaskM() : CAvcIntraStageTask(8) {}

protected:
    uint32_t Execute(TaskReply&, TaskRequest& request) override;
};

// G: the 8-bit proxy of the source for the mode choice.
class CAvcTaskG : public CAvcIntraStageTask {
public:
    CAvcTaskG() : CAvcIntraStageTask(9) {}

protected:
    uint32_t Execute(TaskReply&, TaskRequest& request) override;
};

// J: mode choice and pixel coding of a band of slices per copy.
class CAvcTaskJ : public CAvcIntraStageTask {
public:
    CAvcTaskJ() : CAvcIntraStageTask(13) {}

protected:
    uint32_t Execute(TaskReply&, TaskRequest& request) override;
};

// Q (CABAC) and O (CAVLC): the residual of the coded picture, measured per
// slice band into one counter. No correction follows while QPs are fixed.
class CAvcIntraMeasureTask : public CAvcIntraStageTask {
public:
    CAvcIntraMeasureTask() : CAvcIntraStageTask(14) {}

protected:
    uint32_t PreExecute(TaskReply&, TaskRequest& request) override;
    uint32_t Execute(TaskReply&, TaskRequest& request) override;
};
class CAvcTaskQ : public CAvcIntraMeasureTask {};
class CAvcTaskO : public CAvcIntraMeasureTask {};

// I: the access unit into the stream buffer: the parameter sets, then the
// slices, one request per slice to the slice-writer copies.
class CAvcTaskI : public CAvcIntraStageTask {
public:
    CAvcTaskI() : CAvcIntraStageTask(17) {}

protected:
    uint32_t Execute(TaskReply&, TaskRequest& request) override;

private:
    // Every slice into its record (room bytes each); the copies' results.
    uint32_t WriteSlices(const TaskRequest& request, AvcIntraPictureJob& job, size_t room);
};

// F: the loop filter over a band of macroblock rows per copy. A band's
// first row waits, macroblock by macroblock, for the row above it.
class CAvcTaskF : public CAvcIntraStageTask {
public:
    CAvcTaskF() : CAvcIntraStageTask(16) {}

protected:
    // Clears the bands' progress before the copies start.
    uint32_t PreExecute(TaskReply&, TaskRequest& request) override;
    uint32_t Execute(TaskReply&, TaskRequest& request) override;
};

// C (CABAC) and H (CAVLC): the slice writers' units. A request's sub-index
// names the slice; the copy writes it into that slice's record, whose status
// carries any failure (Execute itself returns 0 for a slice it took).
class CAvcSliceWriterTask : public CAvcIntraStageTask {
public:
    CAvcSliceWriterTask() : CAvcIntraStageTask(kSliceWriterUnit) {}

protected:
    uint32_t Execute(TaskReply&, TaskRequest& request) override;

private:
    CAvcIntraSliceWriter writer_;
    uint32_t generation_ = 0; // of the sequence the writer was set up for
    uint32_t writerStatus_ = 0;
};
class CAvcTaskC : public CAvcSliceWriterTask {};
class CAvcTaskH : public CAvcSliceWriterTask {};

// Runs pictures through the stage units of a runtime in pipeline order,
// from the realizer's thread (or a test's).
class AvcIntraStageRunner {
public:
    AvcIntraStageRunner();
    ~AvcIntraStageRunner();
    AvcIntraStageRunner(const AvcIntraStageRunner&) = delete;
    AvcIntraStageRunner& operator=(const AvcIntraStageRunner&) = delete;

    // A new sequence starts with IDR picture id 0.
    void Start(const AvcIntraCodingPlan& plan);
    // Non-zero when the set-up failed or none was made (nothing can be coded).
    uint32_t Status() const;

    // Codes the input into one access unit in stream (capacity bytes) and,
    // when given, the reconstruction into recon; sets record.codedBytes.
    // 0, or the failed task's error bits (the picture is not coded).
    uint32_t CodePicture(CTQRRuntime_TP& runtime, CMpxP16Frame& input, MpxPictureRecord& record, uint8_t* stream,
                         uint32_t capacity, CMpxP16Frame* recon);

private:
    uint32_t RunStage(CTQRRuntime_TP& runtime, int32_t type);

    std::unique_ptr<AvcIntraSequence> sequence_;
    AvcIntraPictureJob job_;
};

// The constructor and destructor the core registers for a task class name;
// false for a class that is not built.
struct StageTaskFactory {
    CTQRWorker* (*construct)(void* block, void* context);
    void (*destroy)(CTQRWorker* unit);
    int32_t objectSize;
};
bool FindStageTask(const char* className, StageTaskFactory& out);

struct AvcTaskPlan;

// Registers every stage unit of the plan (all but the realizer) and fills
// their graph entries: parallel mode, copies and working size per type;
// ids receives the registered ids (count of them). 0, a registration's
// failure, or kPlanRegistrationFailed for a unit whose class is not built.
uint32_t RegisterStageUnits(CTQRRuntime_TP& runtime, const AvcTaskPlan& plan, TaskGraphEntry* graph,
                            int32_t* ids, int& count, int capacity);

} // namespace tvcore
