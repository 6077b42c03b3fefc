#include "audio/convert/ConverterCatalogue.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "fileio/KuResultCodes.h"

namespace {

const char16_t* TypeName(uint32_t type)
{
    switch (type) {
    case kPcm8Unsigned: return u"PCM_8_UNSIGNED";
    case kPcm8Signed: return u"PCM_8_SIGNED";
    case kPcm16: return u"PCM_16";
    case kPcm16BigEndian: return u"PCM_16_BIGENDIAN";
    case kPcm24: return u"PCM_24";
    case kPcm24BigEndian: return u"PCM_24_BIGENDIAN";
    case kPcm24Unpacked: return u"PCM_24_UNPACKED";
    case kFloat: return u"FLOAT";
    case kFloatBigEndian: return u"FLOAT_BIGENDIAN";
    case kDouble: return u"DOUBLE";
    case kDoubleBigEndian: return u"DOUBLE_BIGENDIAN";
    default: return u"";
    }
}

void CopyName(char16_t (&out)[64], const std::u16string& name)
{
    std::memset(out, 0, sizeof out);
    std::copy_n(name.begin(), std::min<std::size_t>(name.size(), 63), out);
}

SampleConverterRow Row(uint32_t source, uint32_t destination, const char* to, const char* from, uint32_t cls)
{
    SampleConverterRow r{};
    r.sourceType = source;
    r.destinationType = destination;
    r.toConverter = GetSampleConverter(destination, source);
    r.fromConverter = GetSampleConverter(source, destination);
    r.processorClass = cls;
    CopyName(r.sourceTypeName, TypeName(source));
    CopyName(r.destinationTypeName, TypeName(destination));
    CopyName(r.toName, std::u16string(to, to + std::strlen(to)));
    CopyName(r.fromName, std::u16string(from, from + std::strlen(from)));
    CopyName(r.className, cls == 0 ? u"CLASS_GENERIC" : u"CLASS_P4");
    return r;
}

std::vector<SampleConverterRow> BuildCatalogue()
{
    struct Side
    {
        uint32_t type;
        const char* name; // as it appears in converter names
    };
    const Side integers[] = {{kPcm8Unsigned, "8Bit"},           {kPcm8Signed, "8BitSigned"},
                             {kPcm16, "16Bit"},                 {kPcm16BigEndian, "16BitBigEndian"},
                             {kPcm24, "24BitPacked"},           {kPcm24BigEndian, "24BitBigEndian"},
                             {kPcm24Unpacked, "24Bit"}};
    const Side floats[] = {{kFloat, "Float"}, {kDouble, "Double"}, {kFloatBigEndian, "FloatBigEndian"},
                           {kDoubleBigEndian, "DoubleBigEndian"}};
    std::vector<SampleConverterRow> rows;
    for (const Side& f : floats)
        for (const Side& i : integers)
            rows.push_back(Row(i.type, f.type, (std::string(f.name) + "From" + i.name).c_str(),
                               (std::string(i.name) + "From" + f.name).c_str(), 0));
    rows.push_back(Row(kFloatBigEndian, kFloat, "FloatFromFloatBigEndian", "FloatBigEndianFromFloat", 0));
    rows.push_back(Row(kDoubleBigEndian, kFloat, "FloatFromDoubleBigEndian", "DoubleBigEndianFromFloat", 0));
    rows.push_back(Row(kFloatBigEndian, kFloatBigEndian, "FloatBigEndianFromFloatBigEndian",
                       "FloatBigEndianFromFloatBigEndian", 0));
    rows.push_back(Row(kDoubleBigEndian, kFloatBigEndian, "FloatBigEndianFromDoubleBigEndian",
                       "DoubleBigEndianFromFloatBigEndian", 0));
    // The second class repeats three pairs; this library has one converter
    // per pair, so they name the generic converters' functions.
    rows.push_back(Row(kPcm16, kFloat, "FloatFrom16Bit_SSE2", "16BitFromFloat_SSE", 6));
    rows.push_back(Row(kPcm8Unsigned, kDouble, "DoubleFrom8Bit", "8BitFromDouble", 6));
    rows.push_back(Row(kPcm16, kDouble, "DoubleFrom16Bit", "16BitFromDouble", 6));
    return rows;
}

bool IsFloatType(uint32_t t)
{
    return t == kFloat || t == kFloatBigEndian || t == kDouble || t == kDoubleBigEndian;
}

void Reverse(uint8_t* p, std::size_t n)
{
    std::reverse(p, p + n);
}

int64_t Bound(int64_t v, int64_t low, int64_t high)
{
    return std::max(low, std::min(high, v));
}

} // namespace

const SampleConverterRow* SampleConverterCatalogue()
{
    static const std::vector<SampleConverterRow> rows = BuildCatalogue();
    return rows.data();
}

int64_t FillSampleRamp(uint32_t type, uint32_t partnerType, uint64_t start, void* buffer, int64_t count)
{
    auto* out = static_cast<uint8_t*>(buffer);
    const int64_t s = static_cast<int32_t>(static_cast<uint32_t>(start));
    switch (type) {
    case kPcm8Signed:
    case kPcm8Unsigned: {
        const int64_t first = Bound(s - 128, -128, 127);
        for (int64_t j = 0; j < count; ++j)
            out[j] = static_cast<uint8_t>(static_cast<int8_t>(static_cast<uint8_t>(first + j)));
        if (type == kPcm8Unsigned)
            GetSampleConverter(kPcm8Unsigned, kPcm8Signed)(out, uint64_t(count), out, count, 1.0f);
        return count;
    }
    case kPcm16:
    case kPcm16BigEndian: {
        const int64_t first = Bound(s - 32768, -32768, 32767);
        for (int64_t j = 0; j < count; ++j) {
            const auto v = static_cast<uint16_t>(first + j);
            out[2 * j] = uint8_t(v);
            out[2 * j + 1] = uint8_t(v >> 8);
            if (type == kPcm16BigEndian)
                Reverse(out + 2 * j, 2);
        }
        return count;
    }
    case kPcm24:
    case kPcm24BigEndian:
    case kPcm24Unpacked: {
        const int64_t first = Bound(s - 8388608, -8388608, 8388607);
        const std::size_t bytes = type == kPcm24Unpacked ? 4 : 3;
        for (int64_t j = 0; j < count; ++j) {
            const auto v = static_cast<uint32_t>(static_cast<int32_t>(std::min<int64_t>(first + j, 8388607)));
            uint8_t* p = out + bytes * std::size_t(j);
            for (std::size_t b = 0; b < bytes; ++b)
                p[b] = uint8_t(v >> (8 * b));
            if (type == kPcm24BigEndian)
                Reverse(p, 3);
        }
        return count;
    }
    case kFloatBigEndian:
    case kDoubleBigEndian:
        for (int64_t j = 0; j < count; ++j) {
            const int64_t k = static_cast<int64_t>(start) + j;
            double v = k > 0 ? 1.0 / double(k) : 1.0;
            if (type == kFloatBigEndian) {
                const float f = static_cast<float>(v);
                std::memcpy(out + 4 * j, &f, 4);
                Reverse(out + 4 * j, 4);
            } else {
                if (SampleBytes(partnerType) < 8)
                    v = static_cast<float>(v);
                std::memcpy(out + 8 * j, &v, 8);
                Reverse(out + 8 * j, 8);
            }
        }
        return count;
    default:
        return 0;
    }
}

void OffsetTestSamples(void* integerBuffer, uint32_t integerType, void* floatBuffer, uint32_t floatType, int64_t count,
                       double offset)
{
    if (!IsFloatType(integerType)) {
        const uint32_t bits = 8 * SampleBytes(integerType);
        double u;
        if (integerType == kPcm24Unpacked)
            u = 16777216.0;
        else if (bits >= 32)
            u = 4294967295.0;
        else
            u = std::ldexp(1.0, int(bits));
        const double h = (2.0 / u) * offset;
        auto* f = static_cast<uint8_t*>(floatBuffer);
        for (int64_t j = 0; j < count; ++j) {
            if (floatType == kDouble || floatType == kDoubleBigEndian) {
                uint8_t* p = f + 8 * j;
                if (floatType == kDoubleBigEndian)
                    Reverse(p, 8);
                double v;
                std::memcpy(&v, p, 8);
                v = std::max(-1.0, std::min(1.0, v + h));
                std::memcpy(p, &v, 8);
                if (floatType == kDoubleBigEndian)
                    Reverse(p, 8);
            } else if (floatType == kFloat || floatType == kFloatBigEndian) {
                uint8_t* p = f + 4 * j;
                if (floatType == kFloatBigEndian)
                    Reverse(p, 4);
                float v;
                std::memcpy(&v, p, 4);
                const float r = static_cast<float>(std::max(-1.0, std::min(1.0, double(v) + h)));
                std::memcpy(p, &r, 4);
                if (floatType == kFloatBigEndian)
                    Reverse(p, 4);
            }
        }
    }

    const double t = std::trunc(offset);
    const double frac = std::fabs(offset - t);
    double odd = t, even = t;
    if (frac >= 0.5)
        odd = t >= 0 ? t + 1 : t - 1;
    if (frac > 0.5)
        even = odd;
    auto* p = static_cast<uint8_t*>(integerBuffer);
    const auto shift = [&](int64_t x, int64_t low, int64_t high) {
        const double moved = double(x) + ((x & 1) ? odd : even);
        return static_cast<int64_t>(std::max(double(low), std::min(double(high), moved)));
    };
    for (int64_t j = 0; j < count; ++j) {
        switch (integerType) {
        case kPcm8Unsigned:
            p[j] = uint8_t(shift(p[j], 0, 255));
            break;
        case kPcm8Signed:
            p[j] = uint8_t(int8_t(shift(int8_t(p[j]), -128, 127)));
            break;
        case kPcm16:
        case kPcm16BigEndian: {
            uint8_t* s = p + 2 * j;
            if (integerType == kPcm16BigEndian)
                Reverse(s, 2);
            const int16_t x = int16_t(uint16_t(s[0] | (s[1] << 8)));
            const auto v = uint16_t(int16_t(shift(x, -32768, 32767)));
            s[0] = uint8_t(v), s[1] = uint8_t(v >> 8);
            if (integerType == kPcm16BigEndian)
                Reverse(s, 2);
            break;
        }
        case kPcm24:
        case kPcm24BigEndian:
        case kPcm24Unpacked: {
            const std::size_t bytes = integerType == kPcm24Unpacked ? 4 : 3;
            uint8_t* s = p + bytes * std::size_t(j);
            if (integerType == kPcm24BigEndian)
                Reverse(s, 3);
            int32_t x = int32_t(uint32_t(s[0]) << 8 | uint32_t(s[1]) << 16 | uint32_t(s[2]) << 24) >> 8;
            const auto v = uint32_t(int32_t(shift(x, -8388608, 8388607)));
            for (std::size_t b = 0; b < bytes; ++b)
                s[b] = uint8_t(bytes == 4 && b == 3 ? (int32_t(v) < 0 ? 0xFF : 0) : v >> (8 * b));
            if (integerType == kPcm24BigEndian)
                Reverse(s, 3);
            break;
        }
        case kPcm32:
        case kPcm32BigEndian: {
            uint8_t* s = p + 4 * j;
            if (integerType == kPcm32BigEndian)
                Reverse(s, 4);
            int32_t x;
            std::memcpy(&x, s, 4);
            const auto v = int32_t(shift(x, INT32_MIN, INT32_MAX));
            std::memcpy(s, &v, 4);
            if (integerType == kPcm32BigEndian)
                Reverse(s, 4);
            break;
        }
        default:
            return;
        }
    }
}

HRESULT TestSampleConverters(const ConverterTestOptions& options)
{
    HRESULT result = 0;
    const SampleConverterRow* rows = SampleConverterCatalogue();
    for (int r = 0; r < kSampleConverterRows; ++r) {
        const SampleConverterRow& row = rows[r];
        const uint32_t cls = row.processorClass;
        if (cls > 0)
            continue;
        if (!(options.flags & 2) && (cls & 0x0FF0))
            continue;
        if (!(options.flags & 4) && cls == 0)
            continue;
        const uint32_t sourceBytes = SampleBytes(row.sourceType);
        const uint32_t destinationBytes = SampleBytes(row.destinationType);
        if (8 * sourceBytes > options.maxSourceBits)
            continue;
        const uint32_t w = row.sourceType == kPcm24Unpacked ? 24 : 8 * sourceBytes;
        const uint64_t values = w >= 32 ? 4294967295ull : (1ull << w);
        const uint64_t chunk = std::min<uint64_t>(values, 65536);
        std::unique_ptr<uint8_t[]> ramp(new (std::nothrow) uint8_t[chunk * sourceBytes]);
        std::unique_ptr<uint8_t[]> back(new (std::nothrow) uint8_t[chunk * sourceBytes]);
        std::unique_ptr<uint8_t[]> middle(new (std::nothrow) uint8_t[chunk * destinationBytes]);
        if (!ramp || !back || !middle)
            return KU_E_OUTOFMEMORY;
        if (!row.toConverter || !row.fromConverter) {
            result = KU_E_UNEXPECTED;
            continue;
        }
        for (uint64_t start = 0; start < values;) {
            const int64_t n = FillSampleRamp(row.sourceType, row.destinationType, start, ramp.get(),
                                             int64_t(std::min<uint64_t>(chunk, values - start)));
            if (n == 0) {
                result = KU_E_UNEXPECTED;
                break;
            }
            row.toConverter(middle.get(), chunk, ramp.get(), n, 1.0f);
            OffsetTestSamples(ramp.get(), row.sourceType, middle.get(), row.destinationType, n, 0.5);
            row.fromConverter(back.get(), chunk, middle.get(), n, 1.0f);
            if (std::memcmp(ramp.get(), back.get(), std::size_t(n) * sourceBytes) != 0) {
                result = KU_E_UNEXPECTED;
                break;
            }
            start += uint64_t(n);
        }
    }
    return result;
}
