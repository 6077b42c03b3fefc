// The extended-parameter vocabulary: every id, its stored width, and the
// copying of the records that take an address.
#include "ExParams.h"

#include <algorithm>
#include <cstring>

namespace tvcore {

namespace {

using W = ExWidth;

std::vector<ExParamInfo> BuildTable()
{
    std::vector<ExParamInfo> t = {
        {257, W::U8, ExBoth},    {258, W::U8, ExBoth},    {641, W::U8, ExBoth},    {989, W::I16, ExBoth},
        {1042, W::I8, ExBoth},   {1043, W::I8, ExBoth},   {1065, W::I32, ExBoth},  {1068, W::U8, ExBoth},
        {2572, W::Record, ExBoth}, {2575, W::U8, ExBoth}, {3105, W::U8, ExBoth},   {3585, W::U8, ExBoth},
        {4292, W::I32, ExBoth},  {4741, W::U8, ExBoth},   {4742, W::U8, ExBoth},   {5454, W::U8, ExBoth},
        {6932, W::I32, ExBoth},  {7362, W::Record, ExBoth}, {7372, W::I32, ExBoth}, {7646, W::U8, ExBoth},
        {7647, W::I16, ExBoth},  {7680, W::U8, ExBoth},   {7681, W::U8, ExBoth},   {7682, W::U8, ExBoth},
        {7852, W::U8, ExBoth},   {8047, W::I32, ExBoth},  {9986, W::I16, ExBoth},  {10544, W::U8, ExBoth},
        {10545, W::U8, ExBoth},  {10576, W::U8, ExBoth},  {13405, W::Record, ExBoth}, {13407, W::Record, ExBoth},
        {13643, W::I32, ExBoth}, {14658, W::U8, ExBoth},  {14661, W::U8, ExBoth},  {14662, W::U8, ExBoth},
        {14663, W::I16, ExBoth}, {14665, W::I16, ExBoth}, {14976, W::U8, ExBoth},  {14977, W::U8, ExBoth},
        {15761, W::U16, ExBoth}, {15762, W::U16, ExBoth}, {15763, W::U16, ExBoth}, {15764, W::U16, ExBoth},
        {15820, W::Record, ExBoth}, {16003, W::U8, ExBoth}, {16017, W::I32, ExBoth}, {16655, W::U8, ExBoth},
        {17089, W::U8, ExBoth},  {17323, W::I32, ExBoth}, {18103, W::I8, ExBoth},  {18203, W::I8, ExBoth},
        {18720, W::U8, ExBoth},  {18753, W::U8, ExBoth},  {19032, W::I32, ExBoth}, {19156, W::I32, ExBoth},
        {20511, W::U8, ExBoth},  {23392, W::I32, ExBoth}, {23393, W::I8, ExBoth},  {23394, W::I32, ExBoth},
        {23395, W::I8, ExBoth},  {23396, W::I32, ExBoth}, {23397, W::I8, ExBoth},  {23398, W::I32, ExBoth},
        {23399, W::I8, ExBoth},  {24557, W::I32, ExBoth}, {25112, W::U8, ExBoth},  {25845, W::I8, ExBoth},
        {25846, W::I8, ExBoth},  {27439, W::I32, ExBoth}, {30464, W::U8, ExBoth},  {30487, W::I32, ExBoth},
        {30730, W::I32, ExBoth}, {31008, W::I8, ExBoth},  {31286, W::U8, ExBoth},  {33645, W::U16, ExBoth},
        {33822, W::I8, ExBoth},  {34194, W::U8, ExBoth},  {35448, W::U8, ExBoth},  {36466, W::U8, ExBoth},
        {36874, W::I32, ExBoth}, {36875, W::I32, ExBoth}, {36876, W::U8, ExBoth},  {36880, W::I32, ExBoth},
        {36898, W::I32, ExBoth}, {37122, W::I32, ExBoth}, {37173, W::U8, ExBoth},  {37174, W::U8, ExBoth},
        {37185, W::I8, ExBoth},  {37186, W::I8, ExBoth},  {37283, W::I8, ExBoth},  {38304, W::I16, ExBoth},
        {39169, W::I32, ExBoth}, {39176, W::U8, ExBoth},  {39177, W::U8, ExBoth},  {39178, W::U8, ExBoth},
        {39179, W::U8, ExBoth},  {39181, W::U8, ExBoth},  {39184, W::U8, ExBoth},  {39185, W::Record, ExBoth},
        {39186, W::U8, ExBoth},  {39187, W::I8, ExBoth},  {39188, W::U8, ExBoth},  {39200, W::U8, ExBoth},
        {39777, W::U8, ExBoth},  {40467, W::I8, ExBoth},  {41213, W::U8, ExBoth},  {42864, W::I32, ExBoth},
        {42865, W::I32, ExBoth}, {42880, W::I32, ExBoth}, {42881, W::I32, ExBoth}, {43423, W::U8, ExBoth},
        {43555, W::I32, ExBoth}, {44855, W::U8, ExBoth},  {47008, W::I8, ExBoth},  {47024, W::U8, ExBoth},
        {47981, W::I32, ExBoth}, {49801, W::I32, ExBoth}, {49832, W::I32, ExBoth}, {50345, W::U8, ExBoth},
        {51321, W::I16, ExBoth}, {51328, W::I16, ExBoth}, {51329, W::I16, ExBoth}, {51330, W::I16, ExBoth},
        {53250, W::U8, ExBoth},  {53489, W::Record, ExBoth}, {53657, W::I16, ExBoth}, {54000, W::I16, ExBoth},
        {55061, W::I8, ExBoth},  {56601, W::I8, ExBoth},  {56602, W::U8, ExBoth},  {56606, W::U8, ExBoth},
        {56608, W::U8, ExBoth},  {58752, W::U8, ExSetOnly}, {58753, W::U8, ExSetOnly}, {59008, W::U8, ExSetOnly},
        {59528, W::Record, ExSetOnly}, {61275, W::U8, ExBoth}, {61276, W::U8, ExBoth}, {62404, W::U16, ExBoth},
        {63986, W::U8, ExGetOnly}, {64001, W::I32, ExBoth}, {64002, W::I32, ExBoth},
    };
    return t;
}

bool IsDepthId(uint32_t id)
{
    return id == TVENC_EXP_LUMA_BIT_DEPTH || id == TVENC_EXP_CHROMA_BIT_DEPTH;
}

} // namespace

const std::vector<ExParamInfo>& ExParamTable()
{
    static const std::vector<ExParamInfo> table = BuildTable();
    return table;
}

int ExParamIndex(uint32_t id)
{
    const auto& t = ExParamTable();
    auto it = std::lower_bound(t.begin(), t.end(), id, [](const ExParamInfo& e, uint32_t v) { return e.id < v; });
    return it != t.end() && it->id == id ? int(it - t.begin()) : -1;
}

int32_t TruncateToWidth(ExWidth width, int32_t value)
{
    switch (width) {
    case W::U8: return int32_t(uint8_t(value));
    case W::I8: return int32_t(int8_t(value));
    case W::U16: return int32_t(uint16_t(value));
    case W::I16: return int32_t(int16_t(value));
    default: return value;
    }
}

int32_t AvcCoreSettings::Get(uint32_t id) const
{
    const int i = ExParamIndex(id);
    if (i < 0)
        return 0;
    return IsDepthId(id) ? int32_t(uint8_t(ex[size_t(i)] + 8)) : ex[size_t(i)];
}

void AvcCoreSettings::Set(uint32_t id, int32_t value)
{
    const int i = ExParamIndex(id);
    if (i < 0)
        return;
    if (IsDepthId(id))
        value -= 8;
    ex[size_t(i)] = TruncateToWidth(ExParamTable()[size_t(i)].width, value);
    if (id == TVENC_EXP_INPUT_DEPTH)
        inputDepthSecond = int16_t(std::min<int32_t>(ex[size_t(i)], 4));
}

uint32_t SetExParamEntry(AvcCoreSettings& s, const tagTVENC_EX_PARAM& e)
{
    const int i = ExParamIndex(e.id);
    if (i < 0)
        return TVENC_OK; // unknown ids are skipped
    const ExParamInfo& info = ExParamTable()[size_t(i)];
    const int32_t v = int32_t(uint32_t(e.value));
    if (info.access == ExGetOnly)
        return v != 0 ? TVENC_ERR_ARGUMENT : TVENC_OK;
    if (info.width != W::Record) {
        if (e.id == TVENC_EXP_CPU_LEVEL && int8_t(v) < -1)
            return TVENC_OK; // values below -1 are ignored
        s.Set(e.id, v);
        if (e.id == TVENC_EXP_SLICE_COUNT) {
            s.sliceForm = 0; // back to the built-in layout
            s.explicitSliceLayout = 0;
        }
        return TVENC_OK;
    }
    const void* p = reinterpret_cast<const void*>(uintptr_t(e.value));
    if (!p)
        return TVENC_ERR_ARGUMENT;
    switch (e.id) {
    case 2572:
        std::memcpy(s.runtimeGroup.data(), p, sizeof(int32_t) * kRuntimeGroupWords);
        break;
    case TVENC_EXP_SLICE_LAYOUT:
        std::memcpy(&s.layout1, p, sizeof s.layout1);
        s.sliceForm = 1;
        s.explicitSliceLayout = 1;
        break;
    case TVENC_EXP_SLICE_LAYOUT_2: {
        tagTVENC_SLICE_LAYOUT_2 r;
        std::memcpy(&r, p, sizeof r);
        // The lists are read later, so they are copied now, within the
        // slice limit.
        if (r.count > uint32_t(kMaxSlices))
            return TVENC_ERR_ARGUMENT;
        if (((r.flags & 1) && !r.list) || ((r.flags & 2) && !r.list2))
            return TVENC_ERR_ARGUMENT;
        s.layout2 = r;
        s.layout2List.assign(r.count, 0);
        s.layout2List2.assign(r.count, 0);
        if (r.flags & 1)
            std::copy(r.list, r.list + r.count, s.layout2List.begin());
        if (r.flags & 2)
            std::copy(r.list2, r.list2 + r.count, s.layout2List2.begin());
        s.sliceForm = 2;
        s.explicitSliceLayout = 1;
        break;
    }
    case TVENC_EXP_ASPECT_RATIO: {
        int32_t r[3];
        std::memcpy(r, p, sizeof r);
        s.aspectIdc = uint8_t(r[0]);
        s.sarWidth = uint16_t(r[1]);
        s.sarHeight = uint16_t(r[2]);
        s.aspectPresent = 1;
        break;
    }
    case TVENC_EXP_VIDEO_SIGNAL_TYPE: {
        int32_t r[6];
        std::memcpy(r, p, sizeof r);
        for (int k = 0; k < 6; ++k)
            s.signalType[k] = uint8_t(r[k]);
        s.signalPresent = 1;
        break;
    }
    case TVENC_EXP_MATRIX_TABLE: {
        tagTVENC_MATRIX_TABLE t;
        std::memcpy(&t, p, sizeof t);
        // Copied now, bounded, so no caller memory is read after Set.
        if (t.count < 0 || t.count > kMaxMatrices || (t.count > 0 && !t.entries))
            return TVENC_ERR_ARGUMENT;
        s.matrices.assign(t.entries, t.entries + t.count);
        s.hasMatrixTable = true;
        break;
    }
    case 39185: {
        int32_t count;
        std::memcpy(&count, p, sizeof count);
        s.payloadGroupCount = count;
        const int n = count < 0 ? 0 : std::min(count + 1, 8);
        std::memcpy(s.payloadGroups, static_cast<const int32_t*>(p) + 1, sizeof(int32_t) * size_t(n));
        break;
    }
    case 59528: {
        const auto* r = static_cast<const uint8_t*>(p);
        std::memcpy(s.setOnly59528, r, 8);
        std::memcpy(&s.setOnly59528Wide, r + 8, 8);
        break;
    }
    default:
        break;
    }
    return TVENC_OK;
}

void GetExParamEntry(const AvcCoreSettings& s, tagTVENC_EX_PARAM& e)
{
    const int i = ExParamIndex(e.id);
    auto low = [&e](int32_t v) { e.value = (e.value & 0xFFFFFFFF00000000ull) | uint32_t(v); };
    if (i < 0 || ExParamTable()[size_t(i)].access == ExSetOnly) {
        low(0);
        return;
    }
    const ExParamInfo& info = ExParamTable()[size_t(i)];
    if (info.width != W::Record) {
        low(s.Get(e.id));
        return;
    }
    void* p = reinterpret_cast<void*>(uintptr_t(e.value));
    if (!p)
        return;
    switch (e.id) {
    case 2572:
        std::memcpy(p, s.runtimeGroup.data(), sizeof(int32_t) * kRuntimeGroupWords);
        break;
    case TVENC_EXP_SLICE_LAYOUT:
        if (s.sliceForm == 1) {
            auto* r = static_cast<tagTVENC_SLICE_LAYOUT*>(p);
            r->flags = s.layout1.flags;
            if (s.layout1.flags & 1)
                std::memcpy(r->start, s.layout1.start, sizeof r->start);
            if (s.layout1.flags & 2)
                std::memcpy(r->start2, s.layout1.start2, sizeof r->start2);
        }
        break;
    case TVENC_EXP_SLICE_LAYOUT_2:
        if (s.sliceForm == 2)
            std::memcpy(p, &s.layout2, sizeof s.layout2);
        break;
    case TVENC_EXP_ASPECT_RATIO: {
        const int32_t r[3] = {s.aspectIdc, s.sarWidth, s.sarHeight};
        std::memcpy(p, r, sizeof r);
        break;
    }
    case TVENC_EXP_VIDEO_SIGNAL_TYPE: {
        int32_t r[6];
        for (int k = 0; k < 6; ++k)
            r[k] = s.signalType[k];
        std::memcpy(p, r, sizeof r);
        break;
    }
    case TVENC_EXP_MATRIX_TABLE: {
        // The caller receives the count and the address of the held copy.
        tagTVENC_MATRIX_TABLE t{};
        t.count = s.hasMatrixTable ? int32_t(s.matrices.size()) : 0;
        t.entries = s.hasMatrixTable && !s.matrices.empty() ? s.matrices.data() : nullptr;
        std::memcpy(p, &t, sizeof t);
        break;
    }
    case 39185: {
        auto* r = static_cast<int32_t*>(p);
        r[0] = s.payloadGroupCount;
        std::memcpy(r + 1, s.payloadGroups, sizeof s.payloadGroups);
        break;
    }
    default:
        break;
    }
}

} // namespace tvcore
