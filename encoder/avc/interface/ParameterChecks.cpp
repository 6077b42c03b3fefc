#include "ParameterChecks.h"

#include <algorithm>
#include <cstring>

#include "LevelLimits.h"

namespace tvcore {

namespace {

constexpr uint32_t kLastCountedStage12 = 2303;
constexpr uint32_t kLastCountedStage3 = 2559;

// Numbers the checks of a stage: each check takes the next number.
class Counter {
public:
    Counter(uint32_t first, uint32_t last) : n_(first), last_(last) {}
    // The first check uses the starting number; later ones step first.
    bool Fails(bool ok)
    {
        if (started_)
            n_ = std::min(n_ + 1, last_);
        started_ = true;
        return !ok;
    }
    uint32_t Number() const { return n_; }

private:
    uint32_t n_, last_;
    bool started_ = false;
};

bool InList(int v, std::initializer_list<int> l) { return std::find(l.begin(), l.end(), v) != l.end(); }

// (seconds, ticks) as ticks of the time scale.
int64_t Ticks(int64_t seconds, int64_t ticks, int64_t scale) { return seconds * scale + ticks; }

} // namespace

bool IsValidMatrixSelection(const AvcCoreSettings& s, int v, bool perPicture)
{
    if (v == -1 || (v >= 0 && v <= 3) || v == 10 || v == 11 || v == 20 || v == 21 || (v >= 30 && v <= 32) ||
        (v >= 60 && v <= 89))
        return true;
    if (perPicture ? (v == 40 || v == 41 || (v >= 46 && v <= 49)) : (v >= 40 && v <= 54))
        return true;
    if (v >= 96 && (perPicture || v <= 127) && s.hasMatrixTable)
        for (const auto& m : s.matrices)
            if (m.index == v)
                return true;
    return false;
}

uint32_t CheckAndCompleteParameters(AvcCoreSettings& s, uint32_t& counter, int cpuLevel, bool parallelCore)
{
    auto ex = [&s](uint32_t id) { return s.Get(id); };

    // Stage 1.
    {
        Counter c(counter + 1, kLastCountedStage12);
        if (c.Fails(s.timeScale > 0)) return c.Number();
        if (c.Fails(s.frameDuration > 0 && s.frameDuration % 2 == 0)) return c.Number();
        if (c.Fails(int64_t(240) * s.frameDuration >= s.timeScale)) return c.Number();
        if (c.Fails(InList(s.LumaDepth(), {8, 10, 12}))) return c.Number();
        if (c.Fails(InList(ex(14977), {8, 10, 12}))) return c.Number();
        if (c.Fails(s.runtimeGroup[0] > 0)) return c.Number();
        counter = c.Number();
    }

    const bool interlaced = s.Interlaced();
    const int qpMin = s.QpMin();
    auto inQp = [qpMin](int v) { return v >= qpMin && v <= 51; };

    // Completion.
    s.alignedWidth = (s.width + 15) / 16 * 16;
    s.alignedHeight = (ex(3105) || ex(5454) == 1) ? (s.height + 31) / 32 * 32 : (s.height + 15) / 16 * 16;
    s.cpbBytes = uint32_t((int64_t(uint32_t(ex(42865))) + 7) / 8);
    if (ex(16003) < 2) {
        s.startSeconds = s.startTicks = 0;
    } else {
        s.startSeconds = s.frameDuration / s.timeScale;
        s.startTicks = s.frameDuration % s.timeScale;
        s.Set(20511, interlaced ? 3 : 2);
    }
    s.Set(59008, std::max(ex(59008), ex(20511) + ex(3585)));
    if (interlaced && ex(20511) == 1)
        s.Set(59008, std::max(ex(59008), 2));
    if (interlaced || ex(16003) > 1)
        s.oneField = 0;
    if (ex(4292) == 5)
        s.Set(4741, ex(4741) | 0x20);
    if (ex(18203) == 0)
        s.Set(18203, (s.alignedWidth < 1280 || s.alignedHeight < 720) ? 2 : 4);
    if (ex(47008) == -1)
        s.Set(47008, cpuLevel);
    if (ex(1043) == 0) {
        if (ex(1042) != 1 || ex(35448) == 1) {
            s.Set(1043, 1);
        } else {
            int rows = interlaced ? s.alignedHeight / 32 : s.alignedHeight / 16;
            rows /= ex(4292) == 3 ? 8 : 4;
            s.Set(1043, rows < 2 ? 1 : rows < 4 ? 2 : rows < 128 ? 4 : 128);
        }
    }
    if (s.gopSeconds == 0 && s.gopTicks == 0)
        s.Set(4292, 16);
    const bool nalSelected = s.presetByteJ == 2;
    if (ex(19156) == -1)
        s.Set(19156, ex(nalSelected ? 42864 : 42880));
    s.bufferInUse = ex(42865);
    for (uint32_t id : {8047u, 30487u, 27439u, 49801u, 39169u})
        if (ex(id) == qpMin - 1)
            s.Set(id, -999);
    if (s.sliceForm == 1) {
        int n = 0;
        for (int i = 1; i < 8; ++i) {
            const uint32_t v = (s.layout1.flags & 1) ? s.layout1.start[i] : s.layout1.start2[i];
            if (v == 0)
                break;
            ++n;
        }
        s.Set(1042, 1 + n);
    } else if (s.sliceForm == 2) {
        for (int list = 0; list < 2; ++list) {
            if (!(s.layout2.flags & (1u << list)))
                continue;
            const auto& l = list == 0 ? s.layout2List : s.layout2List2;
            if (l.size() < s.layout2.count)
                return TVENC_ERR_SLICE_LAYOUT;
            for (size_t i = 1; i < s.layout2.count; ++i)
                if (l[i] == 0)
                    return TVENC_ERR_SLICE_LAYOUT;
        }
        s.Set(1042, int32_t(s.layout2.count));
    }
    if (ex(10544) == 2)
        s.Set(17089, 1);
    if (ex(7852) == 1) {
        s.Set(17089, 1);
        s.Set(53250, 0);
    }
    if (ex(17089) == 1)
        s.Set(18103, 0);
    const LevelLimits* level = FindLevel(ex(62404));
    if (s.minCompressionRatio == 0 && level)
        s.minCompressionRatio = uint8_t(level->minCr);
    bool fixedRows = false;
    {
        const uint32_t t = s.formatType, k = s.formatKind;
        // These formats slice at fixed rows. The rows go into the first
        // form's record, but the layout form stays as the caller left it:
        // without an explicit layout the slices follow from the count.
        auto rowsLayout = [&s](bool second, int w, std::initializer_list<int> rows) {
            s.layout1 = tagTVENC_SLICE_LAYOUT{};
            s.layout1.flags = second ? 2 : 1;
            uint32_t* list = second ? s.layout1.start2 : s.layout1.start;
            int i = 0;
            for (int r : rows)
                list[i++] = uint32_t(r * w);
        };
        const bool family = t == 786 || t == 787 || t == 1088;
        bool set = false;
        if (family && (k == 592 || k == 593 || (t == 1088 && (k == 608 || k == 610 || k == 612)))) {
            s.Set(1042, 4);
            if (s.height == 720)
                rowsLayout(false, 80, {0, 11, 22, 33});
            else
                rowsLayout(false, 120, {0, 17, 34, 51});
            set = true;
        } else if (family && (k == 594 || k == 595)) {
            s.Set(1042, 4);
            rowsLayout(false, 90, {0, 17, 34, 51});
            set = true;
        } else if (t == 1088 && (k == 609 || k == 611 || k == 613)) {
            s.Set(1042, 2);
            rowsLayout(true, 120, {0, 17});
            set = true;
        }
        if (set)
            s.runtimeGroup[0] = ex(1042);
        fixedRows = set;
    }
    {
        const int wMbs = s.alignedWidth / 16, hMbs = s.alignedHeight / 16;
        if (s.sliceForm == 1)
            s.slices.SetExplicit(wMbs, hMbs, ex(33645), ex(62404), ex(3105), interlaced, 8,
                                 (s.layout1.flags & 1) ? s.layout1.start : nullptr,
                                 (s.layout1.flags & 2) ? s.layout1.start2 : nullptr);
        else if (s.sliceForm == 2)
            s.slices.SetExplicit(wMbs, hMbs, ex(33645), ex(62404), ex(3105), interlaced, int(s.layout2.count),
                                 (s.layout2.flags & 1) ? s.layout2List.data() : nullptr,
                                 (s.layout2.flags & 2) ? s.layout2List2.data() : nullptr);
        else
            s.slices.SetAuto(wMbs, hMbs, ex(33645), ex(62404), ex(3105), interlaced, ex(1042), ex(1043),
                             InList(ex(4292), {3, 6, 7}));
        // At the lowest level these formats allow, the even cut makes slices
        // larger than the level permits; their fixed rows stay within it.
        if (fixedRows && s.sliceForm == 0 && s.slices.CheckLevel(ex(33645), ex(62404)) != 0) {
            // Rows given for the second field only are taken for both
            // fields, so neither field is left without slices.
            uint32_t first[8] = {};
            const uint32_t* firstList = s.layout1.start;
            if (!(s.layout1.flags & 1)) {
                for (int i = 0; i < 8; ++i)
                    first[i] = 2 * s.layout1.start2[i];
                firstList = first;
            }
            s.slices.SetExplicit(wMbs, hMbs, ex(33645), ex(62404), ex(3105), interlaced, 8, firstList,
                                 (s.layout1.flags & 2) ? s.layout1.start2 : nullptr);
        }
    }
    if (ex(17089) == 1) {
        s.Set(9986, s.gopSeconds);
        s.Set(47981, s.gopTicks);
        s.Set(38304, s.gopSeconds);
        s.Set(16017, s.gopTicks);
    }
    s.runtimeGroup[2] = std::clamp(ex(1042) + 19, 1, 128);
    if (s.gopSeconds == -1 && s.gopTicks == -1) {
        s.gopSeconds = 1;
        s.gopTicks = 0;
        s.gopAuto = 1;
    }

    // Stage 2.
    {
        Counter c(counter + 1, kLastCountedStage12);
        const std::pair<bool, int> firstChecks[] = {
            {InList(ex(47008), {0, 7, 9, 10, 11, 13}), 0},
            {s.height > 0, 0},
            {s.width > 0, 0},
            {s.chromaFormat >= 0 && s.chromaFormat <= 2, 0},
            {s.alignedHeight >= 16 && s.alignedHeight <= 2176 && s.alignedHeight % 16 == 0, 0},
            {s.alignedWidth >= 48 && s.alignedWidth <= 4096 && s.alignedWidth % 16 == 0, 0},
            {!interlaced || s.alignedHeight % 32 == 0, 0},
            {ex(18203) == 2 || ex(18203) == 4, 0},
            {InList(ex(33645), {44, 66, 77, 100, 110, 122, 244}), 0},
            {InList(ex(62404), {10, 11, 12, 13, 20, 21, 22, 30, 31, 32, 40, 41, 42, 50, 51, 52}), 0},
            {ex(16003) >= 1 && ex(16003) <= 3, 0},
            {ex(20511) <= 4, 0},
            {inQp(ex(55061)), 0},
            {inQp(ex(25845)), 0},
            {inQp(ex(25846)), 0},
        };
        for (const auto& check : firstChecks)
            if (c.Fails(check.first)) return c.Number();
        for (uint32_t id : {8047u, 30487u, 27439u, 49801u, 39169u})
            if (c.Fails(ex(id) == -999 || inQp(ex(id)))) return c.Number();
        if (c.Fails(ex(17323) > 0)) return c.Number();
        auto range16 = [](int v) { return InList(v, {16, 32, 64, 128}); };
        auto range15 = [](int v) { return InList(v, {15, 16, 31, 32, 63, 64, 127, 128}); };
        if (c.Fails(range16(ex(51321)))) return c.Number();
        if (c.Fails(range15(ex(51328)))) return c.Number();
        if (c.Fails(range16(ex(51329)))) return c.Number();
        if (c.Fails(range15(ex(51330)))) return c.Number();
        for (uint32_t id : {50345u, 31286u, 41213u, 36874u, 36875u, 44855u, 61275u})
            if (c.Fails(ex(id) == 0 || ex(id) == 1)) return c.Number();
        if (c.Fails(ex(47024) <= 2)) return c.Number();
        if (c.Fails(Ticks(ex(38304), ex(16017), s.timeScale) <= Ticks(10, 0, s.timeScale))) return c.Number();
        for (uint32_t id : {19156u, 7372u, 13643u, 19032u, 30730u, 43555u})
            if (c.Fails(ex(id) > 0 || ex(id) == -1)) return c.Number();
        if (c.Fails(s.presetByteJ == 1 || s.presetByteJ == 2)) return c.Number();
        if (c.Fails(ex(18720) <= 1)) return c.Number();
        if (c.Fails(ex(14658) <= 16)) return c.Number();
        if (c.Fails(ex(14661) <= 16)) return c.Number();
        for (uint32_t id : {30464u, 25112u, 18103u})
            if (c.Fails(ex(id) <= 1)) return c.Number();
        if (c.Fails(ex(34194) <= 3)) return c.Number();
        if (c.Fails(ex(34194) != 3)) return c.Number();
        for (uint32_t id : {63986u, 37173u, 14662u})
            if (c.Fails(ex(id) <= 1)) return c.Number();
        if (c.Fails(ex(61276) <= 2)) return c.Number();
        if (c.Fails(ex(14663) >= 0)) return c.Number();
        if (c.Fails(ex(14665) >= 0)) return c.Number();
        const int low64001 = ex(64001) & 0xFF, low64002 = ex(64002) & 0xFF;
        if (c.Fails(InList(low64001, {0, 1, 2, 4}))) return c.Number();
        if (c.Fails(InList(low64002, {0, 1, 4}) || low64001 == 2)) return c.Number();
        if (c.Fails(((ex(4741) - 1) & 0x10) == 0)) return c.Number();
        if (c.Fails(ex(4741) < 64)) return c.Number();
        if (c.Fails(ex(4742) >= 1 && ex(4742) <= 16)) return c.Number();
        if (c.Fails(ex(1042) > 0)) return c.Number();
        if (c.Fails(ex(1043) > 0)) return c.Number();
        if (c.Fails(!(ex(1042) > 1 && ex(1043) > 1))) return c.Number();
        if (c.Fails(!s.aspectPresent || s.aspectIdc <= 16 || s.aspectIdc == 255)) return c.Number();
        if (c.Fails(ex(989) >= 1 && ex(989) <= 200)) return c.Number();
        if (c.Fails(s.inputDepthSecond >= 1 && s.inputDepthSecond <= 4)) return c.Number();
        if (c.Fails(ex(2575) <= 1)) return c.Number();
        if (c.Fails(ex(39777) <= 3)) return c.Number();
        for (uint32_t id : {23392u, 23394u, 23396u, 23398u}) {
            if (c.Fails(ex(id) >= -1)) return c.Number();
            if (c.Fails(ex(id + 1) >= -1 && ex(id + 1) <= 15)) return c.Number();
        }
        if (c.Fails(ex(33822) <= 1)) return c.Number();
        if (c.Fails(ex(40467) >= -15 && ex(40467) <= 15)) return c.Number();
        if (c.Fails(s.presetByteQ <= 2)) return c.Number();
        for (uint32_t id : {37283u, 53250u, 7852u, 3585u, 10545u})
            if (c.Fails(ex(id) <= 1)) return c.Number();
        if (c.Fails(ex(31008) >= -12 && ex(31008) <= 12)) return c.Number();
        const int mode = ex(4292);
        if (c.Fails((mode >= 0 && mode <= 9) || mode == 16 || mode == 256 || ex(35448) == 1)) return c.Number();
        if (c.Fails(mode != 4 && mode != 7)) return c.Number();
        if (c.Fails(ex(37122) == -999 || (ex(37122) >= 0 && ex(37122) <= 12))) return c.Number();
        if (c.Fails(ex(10544) <= 2)) return c.Number();
        if (c.Fails(ex(7646) == 0)) return c.Number();
        if (c.Fails(!InList(mode, {1, 2, 6, 8}) || ex(20511) <= 3)) return c.Number();
        if (c.Fails(s.presetFlagU == 0)) return c.Number();
        if (c.Fails(ex(257) <= 1)) return c.Number();
        if (c.Fails(ex(258) <= 1)) return c.Number();
        if (c.Fails(IsValidMatrixSelection(s, ex(56601), false))) return c.Number();
        if (s.hasMatrixTable) {
            if (c.Fails(s.matrices.size() <= size_t(kMaxMatrices))) return c.Number();
            if (c.Fails(true)) return c.Number(); // the entries are held here, never null
            static const struct { uint32_t bit; int offset, size; } kLists[] = {
                {0x01, 8, 16}, {0x02, 24, 16}, {0x04, 40, 16}, {0x10, 56, 16},
                {0x20, 72, 16}, {0x40, 88, 16}, {0x08, 104, 64}, {0x80, 168, 64}};
            for (const auto& m : s.matrices) {
                if (c.Fails(m.index >= 96)) return c.Number();
                for (const auto& l : kLists) {
                    if (!(m.flags & l.bit))
                        continue;
                    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&m) + l.offset;
                    for (int i = 0; i < l.size; ++i)
                        if (c.Fails(bytes[i] >= 6)) return c.Number();
                }
            }
        }
        if (c.Fails(s.runtimeGroup[1] == 0)) return c.Number();
    }

    // Stage 3, fixed codes. The macroblock count uses the frame's rows, for
    // field coding too, so the level limits hold for interlaced pictures.
    const int profile = ex(33645), levelIdc = ex(62404);
    const int64_t wMbs = s.alignedWidth / 16, rows = s.alignedHeight / 16;
    const int64_t mbs = wMbs * rows;
    const int64_t minRate = mbs < 1351 ? 64000 : 128000;
    const int64_t frameAtMin = minRate * s.frameDuration / s.timeScale;
    const int64_t rate = s.bitRate;
    const int64_t selectedHrd = ex(nalSelected ? 42864 : 42880);
    {
        const int64_t maxCpbVcl = AvcMaxCpbSize(profile, levelIdc, false), maxCpbNal = AvcMaxCpbSize(profile, levelIdc, true);
        const int64_t maxBrVcl = AvcMaxBitRate(profile, levelIdc, false), maxBrNal = AvcMaxBitRate(profile, levelIdc, true);
        if (ex(42881) < frameAtMin || ex(42881) > maxCpbVcl) return 2305;
        if (ex(42865) < frameAtMin || ex(42865) > maxCpbNal) return 2306;
        if (ex(42880) < 32000 || ex(42880) > maxBrVcl) return 2307;
        if (ex(42864) < minRate || ex(42864) > maxBrNal) return 2308;
        if (rate < (nalSelected ? minRate : 32000) || rate > selectedHrd) return 2309;
        if (ex(42864) < ex(42880)) return 2310;
        if (rate * ex(17323) / 100 > 0x7FFFFFFF) return 2311;
        if (!level || mbs * s.timeScale > level->maxMbps * s.frameDuration) return 2312;
        if (mbs > level->maxFs || wMbs * wMbs > 8 * level->maxFs || rows * rows > 8 * level->maxFs) return 2313;
        if (s.minCompressionRatio < level->minCr) return 2314;
        if (ex(30464) == 1 && (profile == 66 || profile == 88)) return 2315;
        if (ex(16003) != 1 && profile == 66) return 2316;
        if (ex(16003) != 1 && ex(3585)) return 2317;
        if (interlaced && ex(3585)) return 2318;
        if (interlaced && profile == 66) return 2319;
        const int64_t gop = Ticks(s.gopSeconds, s.gopTicks, s.timeScale);
        if (gop > Ticks(ex(38304), ex(16017), s.timeScale) || gop < Ticks(ex(9986), ex(47981), s.timeScale))
            return 2320;
        if (ex(19156) != -1 && (ex(19156) < rate || ex(19156) > selectedHrd)) return 2321;
        if (ex(61275) && (ex(16003) != 1 || interlaced)) return 2322;
    }

    // Stage 3, counted codes: only the checks that apply take a number.
    uint32_t n = 2322 + (interlaced ? 1 : 0) + ((profile > 76 && levelIdc > 29) ? 1 : 0);
    auto next = [&n](bool ok) {
        n = std::min(n + 1, kLastCountedStage3);
        return !ok;
    };
    const int mode = ex(4292);
    const bool gopZero = s.gopSeconds == 0 && s.gopTicks == 0;
    if (ex(56606) && next(ex(56602) == 2 && ex(64002) == 260)) return n;
    if (ex(36898) == 1 && next(ex(1068) == 2)) return n;
    if (s.formatType >= 1030 && s.formatType <= 1037) {
        if (ex(7647) >= 2 && next(ex(989) == 1 && (parallelCore || mode != 16))) return n;
    } else if (next(ex(7647) == 1)) {
        return n;
    }
    if (next(ex(14977) == ex(14976))) return n;
    {
        int maxDepth = 8;
        bool formatOk = s.chromaFormat == 1;
        if (profile == 100) formatOk = s.chromaFormat <= 1;
        if (profile == 110) { maxDepth = 10; formatOk = s.chromaFormat <= 1; }
        if (profile == 122) { maxDepth = 10; formatOk = s.chromaFormat <= 2; }
        if (profile == 44 || profile == 244) { maxDepth = 12; formatOk = s.chromaFormat <= 2; }
        if (next(ex(14977) <= maxDepth)) return n;
        if (next(s.LumaDepth() <= maxDepth)) return n;
        if (next(formatOk && s.chromaFormat >= 0)) return n;
    }
    if (next(ex(641) != 0 || ex(16655) != 0)) return n;
    if (ex(3105) == 1) {
        if (next(gopZero)) return n;
        if (next(s.alignedHeight % 32 == 0)) return n;
        if (next(!interlaced)) return n;
    }
    if (profile == 44 || (InList(profile, {110, 122, 244}) && s.presetByteQ == 1)) {
        if (next(gopZero)) return n;
        if (next(ex(16003) == 1)) return n;
        if (next(ex(20511) == 0)) return n;
        if (next(s.presetFlagN == 0)) return n;
        if (profile == 44 && next(s.presetByteQ == 1)) return n;
        if (next(!interlaced)) return n;
    }
    if (s.presetByteQ != 0) {
        if (next((ex(61276) == 1 || ex(61276) == 2) && ex(34194) == 0)) return n;
    } else if (next(ex(61276) != 2)) {
        return n;
    }
    if (mode == 16) {
        if (next(ex(63986) == 0)) return n;
        ++n;
    } else if (next(ex(20511) != 0 || ex(35448) == 1)) {
        return n;
    }
    if (next(!(ex(1042) > 1 && s.explicitSliceLayout && ex(1043) > 1))) return n;
    if (next(!(ex(35448) != 1 && mode != 16 && ex(61276) == 2))) return n;
    if (next(!((profile == 66 || profile == 77) && ex(56601) != -1) && IsValidMatrixSelection(s, ex(56601), false)))
        return n;
    if (next(s.slices.CheckLevel(profile, levelIdc) == 0)) return n;
    if (next(!(ex(37173) == 0 && ex(37174) != 0))) return n;
    if (next(s.formatType != 771 || ex(37173) == 1)) return n;
    if (next(ex(39184) <= 2)) return n;
    if (next(ex(39200) <= 1)) return n;
    if (next(s.payloadGroupCount >= -1 && s.payloadGroupCount <= 7)) return n;
    if (next(ex(39186) <= 1)) return n;
    if (next(ex(39187) >= -1 && ex(39187) <= 2)) return n;
    if (next(ex(39188) <= 1)) return n;
    if (next(!s.oneField || ex(59008) >= 2)) return n;
    if (mode == 5) {
        if (next(s.formatType != 771)) return n;
        if (next(ex(10544) != 2)) return n;
        if (next(s.alignedHeight >= 32)) return n;
    }
    if (ex(7852) == 1 && next(ex(17089) == 1 && ex(53250) == 0)) return n;
    if (ex(17089) == 1 &&
        next(ex(18103) == 0 && s.gopSeconds == ex(9986) && s.gopTicks == ex(47981) && s.gopSeconds == ex(38304) &&
             s.gopTicks == ex(16017)))
        return n;
    {
        const uint32_t buffer7372 = uint32_t(ex(7372));
        auto limit = [&](uint32_t cpbId, uint32_t rateId) {
            const int64_t bits = std::min<uint64_t>(buffer7372, uint32_t(ex(cpbId)));
            int64_t v = ex(rateId) > 0 ? bits * 90000 / ex(rateId) : 0;
            if ((s.formatType >= 768 && s.formatType <= 772) || (s.formatType >= 816 && s.formatType <= 818))
                v = std::min<int64_t>(v, 90000);
            return v;
        };
        const int64_t w = limit(42881, 42880), x = limit(42865, 42864);
        const std::pair<uint32_t, int64_t> delays[] = {{13643, w}, {19032, x}, {30730, w}, {43555, x}};
        for (const auto& d : delays)
            if (ex(d.first) != -1 && next(ex(d.first) >= 1 && ex(d.first) <= d.second)) return n;
    }
    if ((levelIdc > 41 || levelIdc <= 20) &&
        next(!interlaced && ex(3105) == 0 && (uint8_t(s.presetByteP) == 255 || s.presetByteP == 0)))
        return n;
    if (mode == 256 && next(ex(25112) == 0)) return n;
    if (ex(27439) != -999 && ex(30487) != -999 && next(ex(27439) < ex(30487))) return n;

    // The cropping offsets of sizes that are not whole macroblocks.
    if (ex(15762) == 0 && s.width % 16 != 0)
        s.Set(15762, (s.alignedWidth - s.width) / 2);
    if (ex(15764) == 0 && s.height % 16 != 0)
        s.Set(15764, (s.alignedHeight - s.height) / 2);
    return TVENC_OK;
}

} // namespace tvcore
