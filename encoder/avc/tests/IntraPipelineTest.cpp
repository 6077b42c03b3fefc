// The intra pipeline as the task realizer runs it, stage task by stage task
// on a runtime's workers (slices and filter rows shared among copies): a
// picture of a pool frame into one access unit that FFmpeg decodes to the
// reconstruction, and a stream buffer too small for the unit refused
// without touching a byte past its end.
#include <algorithm>
#include <cstring>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "AvcCoreSettings.h"
#include "AvcIntraCodingPlan.h"
#include "AvcIntraStages.h"
#include "AvcTaskPlan.h"
#include "H264Oracle.h"
#include "ParameterChecks.h"
#include "PresetDefaults.h"

using namespace tvcore;

namespace {

// The 1920x1080 10-bit intra class, cut down to a 64x48 picture in two
// slices so that the test codes a few macroblocks only.
AvcIntraCodingPlan SmallPlan(int chromaFormat = 2)
{
    AvcCoreSettings s;
    deriveEncoderSettings(s, 1031, 0, 2);
    uint32_t counter = 2048;
    EXPECT_EQ(0u, CheckAndCompleteParameters(s, counter, 0));
    s.width = 64;
    s.height = 48;
    s.chromaFormat = chromaFormat;
    s.Set(TVENC_EXP_PROFILE_IDC, chromaFormat == 2 ? 122 : 110);
    AvcIntraCodingPlan p = MakeIntraCodingPlan(s);
    EXPECT_EQ(chromaFormat, p.chromaFormat);
    EXPECT_EQ(10, p.bitDepth);
    p.sliceFirstMbs = {0, 6};
    return p;
}

// A pool-style frame: luma plane, then Cb and Cr interleaved in one plane.
struct Frame {
    Frame(int w, int h, int seed, int chromaFormat = 2)
        : luma(size_t(w) * h), chroma(size_t(w) * (chromaFormat == 2 ? h : h / 2))
    {
        f.width = int16_t(w);
        f.height = int16_t(h);
        f.pitch0 = f.pitch1 = int16_t(w);
        f.plane[0] = luma.data();
        f.plane[1] = chroma.data();
        f.plane[2] = chroma.data() + 1;
        f.chromaKind = chromaFormat;
        for (size_t i = 0; i < luma.size(); ++i)
            luma[i] = uint16_t(64 + (i * 37 + size_t(seed) * 11) % 900);
        for (size_t i = 0; i < chroma.size(); ++i)
            chroma[i] = uint16_t(300 + (i * 13 + size_t(seed)) % 400);
    }
    std::vector<uint16_t> Component(int c) const
    {
        std::vector<uint16_t> v;
        for (size_t i = size_t(c); i < chroma.size(); i += 2)
            v.push_back(chroma[i]);
        return v;
    }
    std::vector<uint16_t> luma, chroma;
    CMpxP16Frame f;
};

// A stream buffer that ends where an inaccessible page begins: any access
// past its end faults.
struct GuardedBuffer {
    explicit GuardedBuffer(size_t bytes) : page(size_t(sysconf(_SC_PAGESIZE)))
    {
        span = (bytes + page - 1) / page * page + page;
        void* m = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        base = m == MAP_FAILED ? nullptr : static_cast<uint8_t*>(m);
        if (base) {
            mprotect(base + span - page, page, PROT_NONE);
            data = base + span - page - bytes;
            std::memset(base, 0xA5, span - page);
        }
    }
    ~GuardedBuffer()
    {
        if (base)
            munmap(base, span);
    }
    size_t page, span = 0;
    uint8_t* base = nullptr;
    uint8_t* data = nullptr;
};

// The stage units of a small intra plan on a runtime of their own, bound
// to their graph: J and Q take one copy per unit, F three (one row band
// each) unless told otherwise.
struct Stages {
    CTQRRuntime_TP rt;
    AvcIntraStageRunner runner;
    bool ok = false;

    explicit Stages(const AvcIntraCodingPlan& coding, int filterCopies = 3, int units = 2, bool sliceWriters = true)
    {
        AvcTaskPlanInputs in;
        in.width = coding.width;
        in.height = coding.height;
        in.chromaFormat = coding.chromaFormat;
        in.encodingMode = 16;
        in.unitCountFrame = in.unitCountField = units;
        in.threadLimit = 2;
        in.cabac = coding.pps.entropy_coding_mode_flag != 0;
        AvcTaskPlan plan = PlanAvcTasks(in);
        for (int i = plan.types[16].instances; i < filterCopies; ++i)
            plan.units.push_back({uint32_t(16 | i << 8), "CAvcTaskF"});
        plan.types[16].parallelMode = filterCopies > 1 ? 1 : 0;
        if (!sliceWriters)
            plan.units.erase(std::remove_if(plan.units.begin(), plan.units.end(),
                                            [](const PlannedUnit& u) { return (u.id & 0xFF) == kSliceWriterUnit; }),
                             plan.units.end());
        TaskGraphEntry graph[kTaskUnits] = {};
        int32_t ids[64];
        int count = 0;
        if (!rt.BeginPlanning(8) || RegisterStageUnits(rt, plan, graph, ids, count, 64) != 0 ||
            rt.RegisterMemoryRow(kRowGraph, sizeof graph) != 0 || rt.PlanMemory() != 0 ||
            rt.StartWorkers(nullptr, 0) != 0)
            return;
        std::memcpy(rt.MemoryRow(kRowGraph), graph, sizeof graph);
        for (int i = 0; i < count; ++i) {
            MpxMsgPayload bind{}, reply{};
            rt.WaitPromise(rt.PostRequest(rt.FindUnit(ids[i]), &bind), reply);
        }
        ok = graph[13].copies == units && graph[16].copies == filterCopies;
        runner.Start(coding);
    }
    ~Stages() { rt.Reset(); }
    uint32_t Status() const { return ok ? runner.Status() : kStatusErrorState; }
    uint32_t CodePicture(CMpxP16Frame& input, MpxPictureRecord& record, uint8_t* stream, uint32_t capacity,
                         CMpxP16Frame* recon)
    {
        return runner.CodePicture(rt, input, record, stream, capacity, recon);
    }
};

} // namespace

TEST(IntraPipeline, CodesAPoolFrameToTheReconstructionFfmpegDecodes)
{
    struct Case {
        int chromaFormat;
        bool cabac;
        std::vector<int> slices;
        int filterCopies; // four leave one band without rows
    };
    const Case cases[] = {
        {2, true, {0}, 3},
        {2, true, {0, 3, 6, 9}, 4},
        {2, false, {0, 6}, 1},
        {1, true, {0, 6}, 3},
        {1, false, {0, 3, 6, 9}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("chroma " + std::to_string(c.chromaFormat) + (c.cabac ? " CABAC " : " CAVLC ") +
                     std::to_string(c.slices.size()) + " slices, " + std::to_string(c.filterCopies) +
                     " filter bands");
        AvcIntraCodingPlan plan = SmallPlan(c.chromaFormat);
        ASSERT_TRUE(plan.coding);
        plan.pps.entropy_coding_mode_flag = c.cabac ? 1 : 0;
        plan.sliceFirstMbs = c.slices;
        Stages pipeline(plan, c.filterCopies);
        ASSERT_EQ(0u, pipeline.Status());
        // Two pictures: the second IDR picture takes the other idr_pic_id.
        std::vector<uint8_t> all;
        std::vector<Frame> recons;
        for (int n = 0; n < 2; ++n) {
            Frame input(64, 48, 1 + n, c.chromaFormat);
            recons.emplace_back(64, 48, 9, c.chromaFormat);
            MpxPictureRecord record;
            std::vector<uint8_t> stream(1 << 20);
            ASSERT_EQ(0u, pipeline.CodePicture(input.f, record, stream.data(), uint32_t(stream.size()),
                                               &recons.back().f));
            ASSERT_GT(record.codedBytes, 0u);
            all.insert(all.end(), stream.begin(), stream.begin() + record.codedBytes);
        }
        const test::DecodeResult d = test::DecodeH264(all);
        ASSERT_TRUE(d.ok) << d.errors;
        ASSERT_EQ(2u, d.frames.size());
        for (size_t n = 0; n < 2; ++n) {
            EXPECT_EQ(recons[n].luma, d.frames[n].planes[0]) << "picture " << n;
            EXPECT_EQ(recons[n].Component(0), d.frames[n].planes[1]) << "picture " << n;
            EXPECT_EQ(recons[n].Component(1), d.frames[n].planes[2]) << "picture " << n;
        }
    }
}

// However the slices and filter rows are shared out among copies, the
// stream and the reconstruction are those of one copy doing everything.
TEST(IntraPipeline, CopiesOfTheStagesCodeWhatOneCopyCodes)
{
    AvcIntraCodingPlan plan = SmallPlan();
    plan.sliceFirstMbs = {0, 2, 5, 6, 11};
    struct Shape {
        int filterCopies, units;
    };
    std::vector<uint8_t> firstStream;
    std::vector<uint16_t> firstRecon;
    for (const Shape shape : {Shape{1, 1}, Shape{2, 2}, Shape{3, 4}, Shape{4, 3}}) {
        SCOPED_TRACE(std::to_string(shape.units) + " slice copies, " + std::to_string(shape.filterCopies) +
                     " filter bands");
        Stages pipeline(plan, shape.filterCopies, shape.units);
        ASSERT_EQ(0u, pipeline.Status());
        std::vector<uint8_t> all;
        std::vector<uint16_t> recons;
        for (int n = 0; n < 3; ++n) {
            Frame input(64, 48, 5 + n), recon(64, 48, 9);
            MpxPictureRecord record;
            std::vector<uint8_t> stream(1 << 20);
            ASSERT_EQ(0u, pipeline.CodePicture(input.f, record, stream.data(), uint32_t(stream.size()), &recon.f));
            all.insert(all.end(), stream.begin(), stream.begin() + record.codedBytes);
            recons.insert(recons.end(), recon.luma.begin(), recon.luma.end());
            recons.insert(recons.end(), recon.chroma.begin(), recon.chroma.end());
        }
        if (firstStream.empty()) {
            firstStream = all;
            firstRecon = recons;
            continue;
        }
        EXPECT_EQ(firstStream, all);
        EXPECT_EQ(firstRecon, recons);
    }
}

// A picture larger than the stream buffer at its QP is coded again more
// coarsely until it fits, and decodes to its reconstruction; a buffer too
// small even at QP 51 is refused. No byte after the buffer is touched.
TEST(IntraPipeline, APictureLargerThanTheBufferIsCodedCoarserOrRefused)
{
    const AvcIntraCodingPlan plan = SmallPlan();
    Stages pipeline(plan);
    ASSERT_EQ(0u, pipeline.Status());
    uint32_t whole = 0;
    {
        Frame input(64, 48, 3);
        MpxPictureRecord record;
        std::vector<uint8_t> stream(1 << 20);
        ASSERT_EQ(0u, pipeline.CodePicture(input.f, record, stream.data(), uint32_t(stream.size()), nullptr));
        whole = record.codedBytes;
    }
    struct Case {
        uint32_t capacity;
        bool coded;
    };
    // Capacities that end inside the parameter sets, inside the first slice
    // and inside the second.
    const Case cases[] = {{4u, false}, {40u, false}, {whole * 3 / 4, true}, {whole - 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.capacity);
        Frame input(64, 48, 3), recon(64, 48, 9);
        MpxPictureRecord record;
        record.codedBytes = 77;
        GuardedBuffer stream(c.capacity);
        ASSERT_NE(nullptr, stream.data);
        const uint32_t status = pipeline.CodePicture(input.f, record, stream.data, c.capacity, &recon.f);
        if (!c.coded) {
            EXPECT_GE(status, 256u);
            EXPECT_EQ(0u, record.codedBytes);
            continue;
        }
        ASSERT_EQ(0u, status);
        ASSERT_GT(record.codedBytes, 0u);
        EXPECT_LE(record.codedBytes, c.capacity);
        const test::DecodeResult d =
            test::DecodeH264(std::vector<uint8_t>(stream.data, stream.data + record.codedBytes));
        ASSERT_TRUE(d.ok) << d.errors;
        ASSERT_EQ(1u, d.frames.size());
        EXPECT_EQ(recon.luma, d.frames[0].planes[0]);
        EXPECT_EQ(recon.Component(0), d.frames[0].planes[1]);
    }
    // The pipeline goes on with the next picture.
    Frame input(64, 48, 4);
    MpxPictureRecord record;
    std::vector<uint8_t> stream(1 << 20);
    EXPECT_EQ(0u, pipeline.CodePicture(input.f, record, stream.data(), uint32_t(stream.size()), nullptr));
    EXPECT_GT(record.codedBytes, 0u);
}

// Without slice writers to take the slices the picture is refused with an
// error, never answered as an empty success.
TEST(IntraPipeline, APictureWithoutSliceWritersIsRefused)
{
    const AvcIntraCodingPlan plan = SmallPlan();
    Stages pipeline(plan, 3, 2, false);
    ASSERT_EQ(0u, pipeline.Status());
    Frame input(64, 48, 3);
    MpxPictureRecord record;
    record.codedBytes = 77;
    std::vector<uint8_t> stream(1 << 20);
    EXPECT_GE(pipeline.CodePicture(input.f, record, stream.data(), uint32_t(stream.size()), nullptr), 256u);
    EXPECT_EQ(0u, record.codedBytes);
}
