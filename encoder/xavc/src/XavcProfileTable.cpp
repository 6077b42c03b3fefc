#include "XavcProfileTable.h"

#include <initializer_list>
#include <map>
#include <vector>

namespace kuvo_xavc_encoder {

namespace {

struct Rate {
    uint32_t numerator, denominator;
};

// Frame rate of a rate digit: intra rows as small fractions, long-GOP rows
// at time scale 240000.
Rate IntraRate(unsigned digit)
{
    static const Rate rates[] = {{50, 2}, {60000, 2002}, {48000, 2002}, {48, 2},
                                 {50, 2}, {60000, 2002}, {100, 2},      {120000, 2002}};
    return rates[digit];
}

Rate LongGopRate(unsigned digit)
{
    static const uint32_t durations[] = {9600, 8008, 10010, 0, 9600, 8008, 4800, 4004};
    return Rate{240000, durations[digit]};
}

// A value per rate digit; 0 where the digit has no row.
struct PerDigit {
    uint32_t v[8];
};

struct Family {
    uint32_t number;
    uint32_t digits;      // bit d set: key number*100+d exists
    uint32_t kind;
    uint32_t width, height, type;
    PerDigit variant, level, fixedBytes, bitRate, maxBitRate, gop;
    uint32_t profile, constraint;
};

constexpr uint32_t D(std::initializer_list<int> list)
{
    uint32_t m = 0;
    for (int d : list)
        m |= 1u << d;
    return m;
}

constexpr PerDigit All(uint32_t v) { return PerDigit{{v, v, v, v, v, v, v, v}}; }

// Rate columns used below: d0..d7.
constexpr PerDigit kIntra2kRates{{0, 0, 88866816, 88866816, 92569600, 111083520, 185139200, 222167040}};
constexpr PerDigit kIntra4k300{{0, 0, 240058368, 240058368, 250060800, 300072960, 500121600, 600145920}};
constexpr PerDigit kIntra4k480{{0, 0, 383975424, 383975424, 399974400, 479969280, 799948800, 959938560}};
constexpr PerDigit kLongGop25{{24, 30, 12, 0, 12, 15, 24, 30}};

const Family kFamilies[] = {
    {10, D({0, 1, 2, 4, 5}), 0, 1440, 1080, 1030, {{533, 533, 530, 0, 530, 530, 0, 0}}, All(40),
     {{281088, 232960, 232960, 0, 281088, 232960, 0, 0}},
     {{54272000, 53575680, 42860544, 0, 54272000, 53575680, 0, 0}}, {}, All(1), 110, 16},
    {11, D({0, 1, 2, 4, 5, 6, 7}), 0, 1920, 1080, 1031, {{522, 522, 516, 0, 516, 516, 516, 516}},
     {{41, 41, 41, 0, 41, 41, 42, 42}}, {{568832, 472576, 472576, 0, 568832, 472576, 568832, 472576}},
     {{111820800, 111083520, 88866816, 0, 111820800, 111083520, 223641600, 222167040}}, {}, All(1), 122, 16},
    {12, D({6, 7}), 0, 1280, 720, 1031, All(86), All(41), {{0, 0, 0, 0, 0, 0, 284672, 236544}},
     {{0, 0, 0, 0, 0, 0, 111616000, 110837760}}, {}, All(1), 122, 16},
    {13, D({2, 3, 4, 5, 6, 7}), 0, 2048, 1080, 1033, All(1056), {{42, 42, 42, 42, 42, 42, 42, 50}}, All(472576),
     kIntra2kRates, {}, All(1), 122, 16},
    {15, D({2, 4, 5, 6, 7}), 0, 3840, 2160, 1033, All(1024), {{51, 51, 51, 51, 51, 51, 52, 52}}, All(1260032),
     kIntra4k300, {}, All(1), 122, 16},
    {16, D({2, 3, 4, 5, 6, 7}), 0, 4096, 2160, 1033, All(1040), {{51, 51, 51, 51, 51, 52, 52, 52}}, All(1260032),
     kIntra4k300, {}, All(1), 122, 16},
    {17, D({2, 3, 4, 5, 6, 7}), 0, 2048, 1080, 1032, All(1056), {{42, 42, 42, 42, 42, 42, 42, 50}}, All(0),
     kIntra2kRates, {}, All(1), 122, 16},
    {18, D({2, 4, 5, 6, 7}), 0, 3840, 2160, 1032, All(1024), {{51, 51, 51, 51, 51, 51, 52, 52}}, All(0),
     kIntra4k300, {}, All(1), 122, 16},
    {19, D({2, 3, 4, 5, 6, 7}), 0, 4096, 2160, 1032, All(1040), {{51, 51, 51, 51, 51, 52, 52, 52}}, All(0),
     kIntra4k300, {}, All(1), 122, 16},
    {20, D({2, 4, 5, 6, 7}), 0, 3840, 2160, 1033, All(1025), {{51, 51, 51, 51, 51, 51, 52, 52}}, All(2009600),
     kIntra4k480, {}, All(1), 122, 16},
    {21, D({2, 3, 4, 5, 6, 7}), 0, 4096, 2160, 1033, All(1041), {{51, 51, 51, 51, 51, 52, 52, 52}}, All(2009600),
     kIntra4k480, {}, All(1), 122, 16},
    {22, D({2, 4, 5, 6, 7}), 0, 3840, 2160, 1032, All(1025), {{51, 51, 51, 51, 51, 51, 52, 52}}, All(0),
     kIntra4k480, {}, All(1), 122, 16},
    {23, D({2, 3, 4, 5, 6, 7}), 0, 4096, 2160, 1032, All(1041), {{51, 51, 51, 51, 51, 52, 52, 52}}, All(0),
     kIntra4k480, {}, All(1), 122, 16},
    {28, D({2, 4, 5}), 1, 3840, 2160, 787, All(547), All(51), All(0), All(99999744), {}, kLongGop25, 100, 0},
    {29, D({6, 7}), 1, 3840, 2160, 787, All(545), All(52), All(0), All(150000000), All(155992064), kLongGop25, 100, 0},
    {30, D({2, 4, 5}), 1, 3840, 2160, 787, All(550), All(51), All(0), All(59998208), {}, kLongGop25, 100, 0},
    {31, D({6, 7}), 0, 1280, 720, 1088, All(612), All(41), All(0), All(49999872), {}, kLongGop25, 122, 0},
    {32, D({0, 1, 2, 4, 5}), 0, 1920, 1080, 1088, {{609, 609, 608, 0, 608, 608, 0, 0}}, All(41), All(0),
     All(24999936), {}, kLongGop25, 122, 0},
    {33, D({0, 1, 2, 4, 5, 6, 7}), 0, 1920, 1080, 1088, {{611, 611, 610, 0, 610, 610, 610, 610}},
     {{41, 41, 41, 0, 41, 41, 42, 42}}, All(0), All(34996224), {}, kLongGop25, 122, 0},
    {34, D({0, 1, 2, 4, 5, 6, 7}), 0, 1920, 1080, 1088, {{613, 613, 612, 0, 612, 612, 612, 612}},
     {{41, 41, 41, 0, 41, 41, 42, 42}}, All(0), All(49999872), {}, kLongGop25, 122, 0},
    {40, D({2, 4, 5, 6, 7}), 1, 1920, 1080, 786, All(593), {{41, 41, 41, 41, 41, 41, 42, 42}}, All(0),
     All(50000000), All(59998208), kLongGop25, 100, 0},
    {41, D({6, 7}), 1, 3840, 2160, 786, All(545), All(52), All(0), All(150000000), All(155992064), kLongGop25, 100, 0},
    {43, D({6, 7}), 1, 3840, 2160, 786, All(547), All(52), All(0), All(99999744), {}, kLongGop25, 100, 0},
    {44, D({2, 4, 5}), 1, 3840, 2160, 786, All(546), All(51), All(0), All(100000000), All(125992960), kLongGop25, 100, 0},
    {45, D({2, 4, 5, 6, 7}), 1, 3840, 2160, 786, All(550), {{51, 51, 51, 51, 51, 51, 52, 52}}, All(0),
     All(59998208), {}, kLongGop25, 100, 0},
    {46, D({2, 4, 5}), 1, 3840, 2160, 786, All(547), All(51), All(0), All(60000000), All(99999744), kLongGop25, 100, 0},
};

std::map<uint32_t, XavcProfileRow> BuildTable()
{
    std::map<uint32_t, XavcProfileRow> table;
    for (const Family& f : kFamilies) {
        for (unsigned d = 0; d < 8; ++d) {
            if (!(f.digits & (1u << d)))
                continue;
            const bool longGop = f.type == 786 || f.type == 787 || f.type == 1088;
            const Rate rate = longGop ? LongGopRate(d) : IntraRate(d);
            XavcProfileRow r{};
            r.key = f.number * 100 + d;
            r.libraryKind = f.kind;
            r.width = f.width;
            r.height = f.height;
            r.formatType = f.type;
            r.formatVariant = f.variant.v[d];
            r.rateNumerator = rate.numerator;
            r.rateDenominator = rate.denominator;
            r.level = f.level.v[d];
            r.progressive = (f.type == 1088 && f.height == 1080 && d <= 1) ? 0 : 1;
            r.fixedPictureBytes = f.fixedBytes.v[d];
            r.profile = f.profile;
            r.constraint = f.constraint;
            r.bitRate = f.bitRate.v[d];
            r.maxBitRate = f.maxBitRate.v[d] ? f.maxBitRate.v[d] : r.bitRate;
            r.gopLength = f.gop.v[d];
            table.emplace(r.key, r);
        }
    }
    return table;
}

const std::map<uint32_t, XavcProfileRow>& Table()
{
    static const std::map<uint32_t, XavcProfileRow> table = BuildTable();
    return table;
}

const std::vector<const XavcProfileRow*>& Rows()
{
    static const std::vector<const XavcProfileRow*> rows = [] {
        std::vector<const XavcProfileRow*> v;
        for (const auto& entry : Table())
            v.push_back(&entry.second);
        return v;
    }();
    return rows;
}

} // namespace

const XavcProfileRow* FindXavcProfile(uint32_t formatIndex)
{
    const auto found = Table().find(formatIndex);
    return found == Table().end() ? nullptr : &found->second;
}

unsigned XavcProfileCount() { return unsigned(Rows().size()); }
const XavcProfileRow& XavcProfileAt(unsigned i) { return *Rows()[i]; }

} // namespace kuvo_xavc_encoder
