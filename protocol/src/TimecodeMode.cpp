#include "TimecodeMode.h"

#include <cstdio>

namespace cmn {

namespace {

constexpr uint32_t kSmpteMask = 0x3F7F7F3Fu;
constexpr uint32_t kDropFlag = 0x40u;
constexpr uint32_t kFieldMark50 = 0x80000000u;
constexpr uint32_t kFieldMark60 = 0x8000u;

struct Fields {
    int32_t h, m, s, f;
};

Fields decode(int32_t bcd)
{
    const uint32_t u = uint32_t(bcd);
    return {bcd_byte_decode(int32_t(u >> 24)), bcd_byte_decode(int32_t(u >> 16)),
            bcd_byte_decode(int32_t(u >> 8)), bcd_byte_decode(int32_t(u))};
}

int32_t pack(uint32_t h, uint32_t m, uint32_t s, uint32_t f)
{
    return int32_t(((h & 0xFFu) << 24) | ((m & 0xFFu) << 16) | ((s & 0xFFu) << 8) | (f & 0xFFu));
}

int32_t packBcd(int32_t h, int32_t m, int32_t s, int32_t f)
{
    return pack(uint32_t(bcd_byte_encode(h)), uint32_t(bcd_byte_encode(m)),
                uint32_t(bcd_byte_encode(s)), uint32_t(bcd_byte_encode(f)));
}

int32_t wrapDay(int32_t n, int32_t day)
{
    if (day == 0)
        return n;
    int64_t v = int64_t(n) % day;
    if (v < 0)
        v += day;
    return int32_t(v);
}

std::string format4(const char *fmt, int32_t value)
{
    const uint32_t u = uint32_t(value);
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, unsigned(u >> 24), unsigned((u >> 16) & 0xFF),
                  unsigned((u >> 8) & 0xFF), unsigned(u & 0xFF));
    return buf;
}

// Reads up to four hexadecimal fields; the fields not read stay 0.
int32_t scan4(const std::string &text, const char *fmt)
{
    unsigned h = 0, m = 0, s = 0, f = 0;
    std::sscanf(text.c_str(), fmt, &h, &m, &s, &f);
    return pack(h, m, s, f);
}

std::string taggedText(int32_t rate, int32_t bcd)
{
    const uint32_t u = uint32_t(bcd);
    char buf[64];
    std::snprintf(buf, sizeof buf, "smpte-%2d=%02x:%02x:%02x:%02x", int(rate), unsigned(u >> 24),
                  unsigned((u >> 16) & 0xFF), unsigned((u >> 8) & 0xFF), unsigned(u & 0xFF));
    return buf;
}

int32_t scanTagged(const std::string &text)
{
    int rate = 0;
    unsigned h = 0, m = 0, s = 0, f = 0;
    std::sscanf(text.c_str(), "smpte-%2d=%2x:%2x:%2x:%2x", &rate, &h, &m, &s, &f);
    return pack(h, m, s, f);
}

// SMPTE form of the 50/60 modes: frame pairs plus a field mark.
int32_t pairsToSmpte(int32_t bcd, uint32_t mark)
{
    const int32_t f = bcd_byte_decode(int32_t(uint32_t(bcd) & 0xFF));
    uint32_t v = (uint32_t(bcd) & 0xFFFFFF00u) | (uint32_t(bcd_byte_encode(f / 2)) & 0xFF);
    if (f % 2 != 0)
        v |= mark;
    return int32_t(v);
}

int32_t pairsToBcd(int32_t smpte, uint32_t mark)
{
    const uint32_t v = uint32_t(smpte) & kSmpteMask;
    const uint32_t fb = v & 0xFF;
    int32_t f = 2 * int32_t(((fb >> 4) & 0x3) * 10 + (fb & 0xF));
    if (uint32_t(smpte) & mark)
        f += 1;
    return int32_t((v & 0xFFFFFF00u) | (uint32_t(bcd_byte_encode(f)) & 0xFF));
}

std::string pairsText(int32_t smpte, uint32_t mark, const char *fmt)
{
    const uint32_t u = uint32_t(smpte);
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, unsigned((u >> 24) & 0x3F), unsigned((u >> 16) & 0x7F),
                  unsigned((u >> 8) & 0x7F), unsigned(u & 0x3F));
    std::string text = buf;
    if (u & mark)
        text += '*';
    return text;
}

int32_t scanPairs(const std::string &text, uint32_t mark)
{
    unsigned h = 0, m = 0, s = 0, f = 0;
    char c = 0;
    std::sscanf(text.c_str(), "%2x:%2x:%2x:%2x%c", &h, &m, &s, &f, &c);
    uint32_t v = uint32_t(pack(h, m, s, f));
    if (c == '*')
        v |= mark;
    return int32_t(v);
}

// Drop-frame counting shared by the 30 and 60 drop modes.
struct DropTable {
    int32_t hour, tenMinutes, minute, skipped, rate;
};
constexpr DropTable kDrop30{107892, 17982, 1798, 2, 30};
constexpr DropTable kDrop60{215784, 35964, 3596, 4, 60};

int32_t dropFramesToBcd(int32_t n, int32_t day, const DropTable &t)
{
    n = wrapDay(n, day);
    const int32_t hours = n / t.hour;
    const int32_t r1 = n % t.hour;
    const int32_t tens = r1 / t.tenMinutes;
    const int32_t c = r1 % t.tenMinutes - t.skipped;
    const int32_t m = c < 0 ? 0 : c / t.minute;
    const int32_t label = c % t.minute + t.skipped;
    return packBcd(hours, tens * 10 + m, label / t.rate, label % t.rate);
}

int32_t dropBcdToFrames(int32_t bcd, const DropTable &t)
{
    const Fields x = decode(bcd);
    const int64_t n = int64_t(t.hour) * x.h + int64_t(t.minute) * x.m + int64_t(t.skipped) * (x.m / 10)
        + int64_t(t.rate) * x.s + x.f;
    return int32_t(n);
}

} // namespace

int32_t bcd_byte_decode(int32_t byte)
{
    const int32_t b = int8_t(uint8_t(byte & 0xFF));
    return b / 16 * 10 + b % 16;
}

int32_t bcd_byte_encode(int32_t value)
{
    return value + (value / 10) * 6;
}

timecode_mode::~timecode_mode() = default;

int32_t timecode_mode::frames_per_day() const { return m_rate * 86400; }
int32_t timecode_mode::frames_per_half_day() const { return m_rate * 43200; }
bool timecode_mode::is_drop_frame() const { return false; }

bool timecode_mode::is_valid(int32_t bcd) const
{
    if (bcd == -1)
        return false;
    const Fields x = decode(bcd);
    return x.h >= 0 && x.h <= 23 && x.m >= 0 && x.m <= 59 && x.s >= 0 && x.s <= 59 && x.f >= 0
        && x.f < m_rate;
}

int32_t timecode_mode::frames_to_bcd(int32_t frames) const
{
    const int32_t n = wrapDay(frames, frames_per_day());
    const int32_t s = n / m_rate;
    const int32_t f = n % m_rate;
    return packBcd(s / 3600, (s / 60) % 60, s % 60, f);
}

int32_t timecode_mode::bcd_to_frames(int32_t bcd) const
{
    const Fields x = decode(bcd);
    return int32_t(((int64_t(x.h) * 60 + x.m) * 60 + x.s) * m_rate + x.f);
}

int32_t timecode_mode::frames_to_smpte(int32_t frames) const { return bcd_to_smpte(frames_to_bcd(frames)); }
int32_t timecode_mode::smpte_to_frames(int32_t smpte) const { return bcd_to_frames(smpte_to_bcd(smpte)); }
std::string timecode_mode::frames_to_text(int32_t frames) const { return bcd_to_text(frames_to_bcd(frames)); }
int32_t timecode_mode::text_to_frames(const std::string &text) const { return bcd_to_frames(text_to_bcd(text)); }
std::string timecode_mode::frames_to_tagged_text(int32_t frames) const
{
    return bcd_to_tagged_text(frames_to_bcd(frames));
}
int32_t timecode_mode::tagged_text_to_frames(const std::string &text) const
{
    return bcd_to_frames(tagged_text_to_bcd(text));
}
int32_t timecode_mode::bcd_to_smpte(int32_t bcd) const { return bcd; }
int32_t timecode_mode::smpte_to_bcd(int32_t smpte) const { return int32_t(uint32_t(smpte) & kSmpteMask); }
std::string timecode_mode::bcd_to_text(int32_t bcd) const { return format4("%02x:%02x:%02x:%02x", bcd); }
int32_t timecode_mode::text_to_bcd(const std::string &text) const { return scan4(text, "%2x:%2x:%2x:%2x"); }
std::string timecode_mode::bcd_to_tagged_text(int32_t bcd) const { return taggedText(m_rate, bcd); }
int32_t timecode_mode::tagged_text_to_bcd(const std::string &text) const { return scanTagged(text); }
std::string timecode_mode::smpte_to_text(int32_t smpte) const
{
    return bcd_to_text(int32_t(uint32_t(smpte) & kSmpteMask));
}
int32_t timecode_mode::text_to_smpte(const std::string &text) const { return text_to_bcd(text); }

// 50 fps
int32_t timecode_mode_50::bcd_to_smpte(int32_t bcd) const { return pairsToSmpte(bcd, kFieldMark50); }
int32_t timecode_mode_50::smpte_to_bcd(int32_t smpte) const { return pairsToBcd(smpte, kFieldMark50); }
std::string timecode_mode_50::smpte_to_text(int32_t smpte) const
{
    return pairsText(smpte, kFieldMark50, "%02x:%02x:%02x:%02x");
}
int32_t timecode_mode_50::text_to_smpte(const std::string &text) const { return scanPairs(text, kFieldMark50); }

// 60 fps
int32_t timecode_mode_60::bcd_to_smpte(int32_t bcd) const { return pairsToSmpte(bcd, kFieldMark60); }
int32_t timecode_mode_60::smpte_to_bcd(int32_t smpte) const { return pairsToBcd(smpte, kFieldMark60); }
std::string timecode_mode_60::smpte_to_text(int32_t smpte) const
{
    return pairsText(smpte, kFieldMark60, "%02x:%02x:%02x:%02x");
}
int32_t timecode_mode_60::text_to_smpte(const std::string &text) const { return scanPairs(text, kFieldMark60); }

// 30 fps drop frame
int32_t timecode_mode_30_drop::frames_per_day() const { return 2589408; }
int32_t timecode_mode_30_drop::frames_per_half_day() const { return 1294704; }
bool timecode_mode_30_drop::is_drop_frame() const { return true; }
bool timecode_mode_30_drop::is_valid(int32_t bcd) const
{
    if (!timecode_mode::is_valid(bcd))
        return false;
    const Fields x = decode(bcd);
    return !(x.s == 0 && x.m % 10 != 0 && x.f < 2);
}
int32_t timecode_mode_30_drop::frames_to_bcd(int32_t frames) const
{
    return dropFramesToBcd(frames, frames_per_day(), kDrop30);
}
int32_t timecode_mode_30_drop::bcd_to_frames(int32_t bcd) const { return dropBcdToFrames(bcd, kDrop30); }
int32_t timecode_mode_30_drop::bcd_to_smpte(int32_t bcd) const { return int32_t(uint32_t(bcd) | kDropFlag); }
std::string timecode_mode_30_drop::bcd_to_text(int32_t bcd) const { return format4("%02x:%02x.%02x:%02x", bcd); }
int32_t timecode_mode_30_drop::text_to_bcd(const std::string &text) const
{
    return scan4(text, "%2x:%2x.%2x:%2x");
}
std::string timecode_mode_30_drop::bcd_to_tagged_text(int32_t bcd) const
{
    return format4("smpte-30-drop=%02x:%02x:%02x:%02x", bcd);
}
int32_t timecode_mode_30_drop::tagged_text_to_bcd(const std::string &text) const
{
    return scan4(text, "smpte-30-drop=%2x:%2x:%2x:%2x");
}

// 60 fps drop frame
int32_t timecode_mode_60_drop::frames_per_day() const { return 5178816; }
int32_t timecode_mode_60_drop::frames_per_half_day() const { return 2589408; }
bool timecode_mode_60_drop::is_drop_frame() const { return true; }
bool timecode_mode_60_drop::is_valid(int32_t bcd) const
{
    if (!timecode_mode::is_valid(bcd))
        return false;
    const Fields x = decode(bcd);
    return !(x.s == 0 && x.m % 10 != 0 && x.f < 4);
}
int32_t timecode_mode_60_drop::frames_to_bcd(int32_t frames) const
{
    return dropFramesToBcd(frames, frames_per_day(), kDrop60);
}
int32_t timecode_mode_60_drop::bcd_to_frames(int32_t bcd) const { return dropBcdToFrames(bcd, kDrop60); }
int32_t timecode_mode_60_drop::bcd_to_smpte(int32_t bcd) const
{
    return int32_t(uint32_t(pairsToSmpte(bcd, kFieldMark60)) | kDropFlag);
}
int32_t timecode_mode_60_drop::smpte_to_bcd(int32_t smpte) const { return pairsToBcd(smpte, kFieldMark60); }
std::string timecode_mode_60_drop::bcd_to_text(int32_t bcd) const { return format4("%02x:%02x.%02x:%02x", bcd); }
int32_t timecode_mode_60_drop::text_to_bcd(const std::string &text) const
{
    return scan4(text, "%2x:%2x.%2x:%2x");
}
std::string timecode_mode_60_drop::bcd_to_tagged_text(int32_t bcd) const
{
    return format4("smpte-60-drop=%02x:%02x:%02x:%02x", bcd);
}
int32_t timecode_mode_60_drop::tagged_text_to_bcd(const std::string &text) const
{
    return scan4(text, "smpte-60-drop=%2x:%2x:%2x:%2x");
}
std::string timecode_mode_60_drop::smpte_to_text(int32_t smpte) const
{
    return pairsText(smpte, kFieldMark60, "%02x:%02x.%02x:%02x");
}
int32_t timecode_mode_60_drop::text_to_smpte(const std::string &text) const
{
    return int32_t(uint32_t(scanPairs(text, kFieldMark60)) | kDropFlag);
}

const timecode_mode *get_timecode_mode(int rate, int drop_frame)
{
    // Function-local statics: created on first request, thread-safe, alive
    // until the process ends.
    if (drop_frame) {
        switch (rate) {
        case 30: {
            static const timecode_mode_30_drop m;
            return &m;
        }
        case 60: {
            static const timecode_mode_60_drop m;
            return &m;
        }
        default:
            return nullptr;
        }
    }
    switch (rate) {
    case 24: {
        static const timecode_mode_24 m;
        return &m;
    }
    case 25: {
        static const timecode_mode_25 m;
        return &m;
    }
    case 30: {
        static const timecode_mode_30 m;
        return &m;
    }
    case 50: {
        static const timecode_mode_50 m;
        return &m;
    }
    case 60: {
        static const timecode_mode_60 m;
        return &m;
    }
    default:
        return nullptr;
    }
}

} // namespace cmn
