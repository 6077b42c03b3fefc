#include "AvcTaskPlan.h"

#include <algorithm>

#include "AvcCoreSettings.h"

namespace tvcore {

namespace {

constexpr uint32_t RoundUp32(uint64_t n) { return uint32_t((n + 31) & ~uint64_t(31)); }

bool HighProfile(int profile)
{
    return profile == 44 || profile == 100 || profile == 110 || profile == 122 || profile == 244;
}

bool GpuMode(int mode) { return mode == 1 || mode == 2 || mode == 4 || mode == 6 || mode == 7 || mode == 8; }

// The dimensions the working sizes are measured in.
struct Geometry {
    uint64_t w16, h32, wm;
    bool multi;
    uint64_t Plane() const { return ((w16 + 63) & ~uint64_t(31)) * h32; }
    uint64_t HalfPlane() const { return ((w16 + 94) & ~uint64_t(63)) * (h32 / 2); }
};

class Planner {
public:
    explicit Planner(const AvcTaskPlanInputs& in) : in_(in)
    {
        g_.w16 = uint64_t((std::max(in.width, 0) + 15) & ~15);
        g_.h32 = uint64_t((std::max(in.height, 0) + 31) & ~31);
        g_.wm = uint64_t(std::max(in.width, 0) / 16);
        g_.multi = in.slices >= 2 || in.sliceBands >= 2;
    }

    AvcTaskPlan Run()
    {
        PlanFrameStore();
        Append(0, "CAvcTaskRealizer");
        plan_.types[0] = TaskTypeConfig{0, 0, 0, 1, 0, 0};
        const bool intraOnly = in_.encodingMode == 16;
        const bool lookAheadAboveBit0 = (in_.lookAhead & ~1) != 0;
        Plain(6, "CAvcTaskA", "CAvcTaskAP", WorkingA(false), WorkingA(true));
        const bool withE = intraOnly ? lookAheadAboveBit0
                                     : !(in_.subGop == 1 && References() < 2 && !in_.fieldCoding && !lookAheadAboveBit0);
        if (withE) {
            const uint64_t e = g_.multi ? 27712 : 64;
            Plain(7, "CAvcTaskE", "CAvcTaskEP", e, e);
        }
        const uint64_t m = g_.Plane() + 64 + (g_.multi ? 1600 : 0);
        Plain(8, "CAvcTaskM", "CAvcTaskMP", m, m);
        const uint64_t gWork = g_.Plane() + 128 + g_.HalfPlane();
        Plain(9, "CAvcTaskG", "CAvcTaskGP", gWork, gWork);
        const uint64_t dzy = g_.Plane() + 96 + (g_.multi ? 1600 : 0);
        if (intraOnly) {
            Plain(13, "CAvcTaskJ", nullptr, WorkingK(), 0);
            const uint64_t q = (g_.wm + 2) * 90112 + 64;
            if (in_.cabac) {
                Plain(14, "CAvcTaskQ", "CAvcTaskQP", q, q);
            } else {
                int e = 0, d = 0;
                GetTaskParallelism(in_, 14, e, d);
                Generic(14, in_.externalParams ? "CAvcTaskOP" : "CAvcTaskO", d, e, 0, q);
            }
            if (in_.auSizeMode == 2) {
                int e = 0, d = 0;
                GetTaskParallelism(in_, 15, e, d);
                Generic(15, "CAvcTaskN", d, e, 14, 0);
            }
        } else {
            if (GpuMode(in_.encodingMode)) {
                Plain(10, "CAvcTaskZ", nullptr, dzy, 0);
                plan_.blocks.push_back({9, 32});
            } else {
                Plain(10, "CAvcTaskD", "CAvcTaskDP", dzy, dzy);
            }
            Plain(11, "CAvcTaskY", nullptr, dzy, 0);
            PlainK();
            int e = 0, d = 0;
            GetTaskParallelism(in_, 13, e, d);
            Generic(13, "CAvcTaskJ", d, e, d != 0 ? 12 : 0, WorkingK());
        }
        Plain(16, "CAvcTaskF", nullptr, WorkingF(), 0);
        Plain(17, "CAvcTaskI", nullptr, 0, 0);
        PlanEntropyType();
        const uint32_t slots = StoreByte(1);
        plan_.messageSlots = slots ? slots : 4;
        plan_.blocks.push_back({8, 96});
        plan_.blocks.push_back({7, 58592});
        return plan_;
    }

private:
    int References() const { return in_.references == 0 ? 1 : in_.references; }
    int F() const { return in_.fieldCoding ? 1 : 0; }

    void Append(uint32_t id, const char* cls)
    {
        if (plan_.units.size() >= size_t(kMaxRegisteredIds)) {
            plan_.idListFull = true;
            return;
        }
        plan_.units.push_back({id, cls});
    }

    // Plain registration: one id per instance in parallel mode 1, else one.
    void Plain(int type, const char* cls, const char* pClass, uint64_t working, uint64_t pWorking)
    {
        int e = 0, d = 0;
        GetTaskParallelism(in_, type, e, d);
        if (in_.externalParams && pClass) {
            Generic(type, pClass, d, e, 0, pWorking);
            return;
        }
        Append(uint32_t(type), cls);
        plan_.types[size_t(type)] = TaskTypeConfig{uint8_t(d), 0, 0, uint8_t(e), RoundUp32(working), 0};
        if (d == 1)
            for (int i = 1; i < e; ++i)
                Append(uint32_t(type | i << 8), cls);
    }

    void Generic(int type, const char* cls, int d, int e, int partner, uint64_t working)
    {
        plan_.types[size_t(type)] = TaskTypeConfig{uint8_t(d), uint8_t(partner), 0, uint8_t(e), RoundUp32(working), 0};
        if (!partner) {
            Append(uint32_t(type), cls);
            if (d == 1)
                for (int i = 1; i < e; ++i)
                    Append(uint32_t(type | i << 8), cls);
            return;
        }
        plan_.types[size_t(partner)].partneredBy = uint8_t(type);
        if (d == 0) {
            Append(uint32_t(type), cls);
            return;
        }
        for (int i = 0; i < e; ++i)
            Append(uint32_t(type | i << 8), cls);
    }

    // Type 12 keeps a second object when one object serves several parts.
    void PlainK()
    {
        Plain(12, "CAvcTaskK", nullptr, WorkingK(), 0);
        TaskTypeConfig& k = plan_.types[12];
        if (k.parallelMode == 0 && k.instances >= 2) {
            k.subInstances = 2;
            Append(12 | 1 << 8, "CAvcTaskK");
        }
    }

    // The entropy coder's type, partnered with the access-unit assembler.
    void PlanEntropyType()
    {
        int e = 0, d = 0;
        GetTaskParallelism(in_, 18, e, d);
        Generic(18, in_.cabac ? "CAvcTaskC" : "CAvcTaskH", d, e, 17, (g_.wm + 2) * 90112 + 32);
    }

    uint64_t WorkingA(bool pClass) const
    {
        uint64_t n = g_.Plane() + g_.HalfPlane() + (pClass ? 2256 : 2272);
        if (g_.multi) {
            const uint64_t rows = uint64_t(((std::max(in_.height, 0) + 15) / 16 + 1) & ~1);
            n += ((g_.w16 / 16 + 31) & ~uint64_t(31)) * 2 * rows;
        }
        return n;
    }

    uint64_t WorkingK() const
    {
        if (!HighProfile(in_.profile))
            return 0;
        const int lumaSteps = 6 * (in_.lumaDepth - 8);
        const int chromaSteps = 6 * (in_.chromaDepth - 8 + in_.depthByte);
        return uint64_t(42 + in_.extraListFirst) * uint64_t(std::max(lumaSteps, chromaSteps) + 52) * 1600;
    }

    uint64_t WorkingF() const
    {
        if (in_.reconstructionStore == 0)
            return 32;
        const uint64_t planeWidth = (g_.w16 + 63) & ~uint64_t(31);
        uint64_t cw;
        switch (in_.chromaFormat) {
        case 0: cw = 0; break;
        case 1: cw = (g_.h32 / 2 + 32) * planeWidth + 32; break;
        case 2: cw = planeWidth * (g_.h32 + 64) + 32; break;
        default: cw = 2 * g_.w16 + 64; break;
        }
        return (g_.h32 + 64) * (2 * g_.w16 + 64) + 64 + 2 * cw + 32;
    }

    // Frame-store counts; kept in members so the option can read its byte.
    void PlanFrameStore()
    {
        const int f = F();
        const int M = in_.subGop, G = in_.gopValue, E = in_.encodingMode, N = in_.inputFrames, K = in_.delay;
        const int R = References();
        const int Rp = f ? (R + 1) / 2 : R;
        const int fps = in_.frameDuration > 0 ? (in_.timeScale + in_.frameDuration - 1) / in_.frameDuration : 0;
        const int A = in_.lookAhead;
        const int S2 = in_.sliceBands;
        int B = (M - 1) << f;
        if (in_.bDelay)
            B = std::max(B, 1);
        const int L = A == 3 ? fps << f : A == 2 ? (in_.shortLookAhead ? fps / 3 : fps / 5) << f : 0;
        const int L2 = A == 3 ? fps << f : A == 2 && in_.lookAheadExtra ? 3 << f : 0;
        const int X = (A == 2 || A == 3) ? 1 : (A & 3) ? 1 : 0;
        const int U = B + 1 + ((K - 1) << f);
        const int Y = ((((X - 1 + N) << f) + L2 + U + L) >> f) + f;
        const int Q = std::max((M - 1) + (G + 1) * Rp, f);
        const int Z = L2 + f + U + L;
        const int D = E == 3 ? (M - 1) << f : 0;
        const int T = in_.auSizeMode == 1 && in_.fixedAuSize ? 1 : 0;
        const int multi = g_.multi ? 1 : 0;
        auto& c = plan_.store.counts;
        c = {uint16_t(1),
             uint16_t(Y << f),
             uint16_t(((M > 1 ? 2 : 1) << f) + D + 1),
             uint16_t(1),
             uint16_t(Z),
             uint16_t(1 + f + T),
             uint16_t(Y),
             uint16_t(Q + T + 1),
             uint16_t(((G + Rp) << f) + Z),
             uint16_t(((K - 1) << f) + L + 2),
             uint16_t((E == 3 ? M - 1 : 0) + 1 + multi),
             uint16_t(D + S2),
             uint16_t(0),
             uint16_t(E == 16 ? 0 : Q + 1)};
        plan_.store.bytes = {uint8_t(U),
                             uint8_t(((K - 1) << f) + 1 + L),
                             uint8_t(S2), 1, 1, 1,
                             1,
                             uint8_t(B),
                             uint8_t(L),
                             uint8_t(S2 - 1),
                             0, 0, 0, 0,
                             uint8_t(f),
                             uint8_t(Rp),
                             uint8_t(X + L2 + B + L),
                             uint8_t(L2),
                             uint8_t((M > 1 ? 2 : 1) << f),
                             uint8_t(in_.byte31286),
                             uint8_t(M),
                             uint8_t(G),
                             uint8_t(f ? 2 : 1),
                             uint8_t(multi),
                             uint8_t(GpuMode(E) ? 1 : 0),
                             uint8_t(E == 3 ? 1 : 0),
                             uint8_t(E != 5 ? 1 : 0)};
        plan_.store.inputFrames = uint16_t(N);
    }

    uint8_t StoreByte(size_t i) const { return i < plan_.store.bytes.size() ? plan_.store.bytes[i] : 0; }

    const AvcTaskPlanInputs& in_;
    Geometry g_{};
    AvcTaskPlan plan_;
};

} // namespace

const PlannedUnit* AvcTaskPlan::Find(uint32_t id) const
{
    for (const PlannedUnit& u : units)
        if (u.id == id)
            return &u;
    return nullptr;
}

void GetTaskParallelism(const AvcTaskPlanInputs& in, int type, int& e, int& d)
{
    const int f = in.fieldCoding ? 1 : 0;
    const int rows = (in.height / 16) >> f;
    const int g = rows / std::max(in.rowsPerBand, 1);
    const int c = std::max(std::min(g, in.sliceBands), 1);
    const int count = f ? in.unitCountField : in.unitCountFrame;
    const int u = in.unitSelector == 0 ? count : 1;
    const int v = in.unitSelector == 1 ? 1 : count;
    e = 0;
    d = 0;
    switch (type) {
    case 0:
        e = 1;
        break;
    case 6:
    case 7:
        e = std::max(c, std::max(std::min(g, u), 1));
        d = e > 1 ? 1 : 0;
        break;
    case 8:
    case 9:
    case 10:
    case 11:
        e = v > 1 ? v : c;
        d = v > 1 ? 1 : 0;
        break;
    case 12:
    case 14:
        e = u > 1 ? u : c;
        d = u > 1 ? 1 : 0;
        break;
    case 13:
        e = u > 1 ? u : c;
        if (in.encodingMode == 16)
            d = u != 1 ? 1 : 0;
        else
            d = (u == 1 && c > 1) ? 0 : 2;
        break;
    case 15:
        e = u;
        d = 2;
        break;
    case 16:
        e = std::min(std::max(c, std::max(std::min(rows / 2, u), 1)), in.threadLimit);
        d = e > 1 ? 1 : 0;
        break;
    case 17:
        e = u == 1 ? c : 1;
        break;
    case 18:
        if (u >= 2) {
            e = u;
            d = 2;
        } else {
            e = c;
            d = (u == 1 && c > 1) ? 0 : 2;
        }
        break;
    default:
        break;
    }
}

AvcTaskPlan PlanAvcTasks(const AvcTaskPlanInputs& in) { return Planner(in).Run(); }

AvcTaskPlanInputs TaskPlanInputs(const AvcCoreSettings& s)
{
    AvcTaskPlanInputs in;
    in.width = s.width;
    in.height = s.height;
    in.chromaFormat = s.chromaFormat;
    in.fieldCoding = s.Interlaced();
    in.subGop = s.Get(TVENC_EXP_16003);
    in.references = s.Get(TVENC_EXP_20511);
    in.gopValue = s.Get(TVENC_EXP_3585);
    in.timeScale = s.timeScale;
    in.frameDuration = s.frameDuration;
    in.lookAhead = s.Get(TVENC_EXP_1068);
    in.shortLookAhead = s.Get(7852) != 0;
    in.slices = s.Get(TVENC_EXP_SLICE_COUNT);
    in.sliceBands = s.Get(TVENC_EXP_1043);
    in.encodingMode = s.Get(TVENC_EXP_ENCODING_MODE);
    in.inputFrames = s.Get(TVENC_EXP_INPUT_DEPTH);
    in.auSizeMode = s.Get(61276);
    in.byte31286 = s.Get(31286);
    in.externalParams = s.Get(TVENC_EXP_35448) == 1;
    in.reconstructionStore = s.Get(TVENC_EXP_37173);
    in.rowsPerBand = s.Get(TVENC_EXP_18203);
    // One unit count serves frames and fields until the settings carry both.
    in.unitCountFrame = in.unitCountField = std::max(s.parallelism, 1);
    in.threadLimit = std::max(s.runtimeGroup[0], 1);
    in.cabac = s.Get(TVENC_EXP_CABAC) != 0;
    in.profile = s.Get(TVENC_EXP_PROFILE_IDC);
    in.lumaDepth = s.LumaDepth();
    in.chromaDepth = s.Get(TVENC_EXP_CHROMA_BIT_DEPTH);
    return in;
}

} // namespace tvcore
