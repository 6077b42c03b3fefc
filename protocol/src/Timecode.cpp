#include "Timecode.h"

#include <atomic>

namespace cmn {

namespace {

std::atomic<bool> g_dropFrameDisplay{false};

struct Bytes {
    uint32_t h, m, s, f;
};

Bytes bytesOf(int32_t tc)
{
    const uint32_t u = uint32_t(tc);
    return {u >> 24, (u >> 16) & 0xFF, (u >> 8) & 0xFF, u & 0xFF};
}

QString placeholder(bool drop)
{
    return drop ? QStringLiteral("--:--:--;--") : QStringLiteral("--:--:--:--");
}

QString fieldsText(int h, int m, int s, int f, bool drop)
{
    return QString::asprintf("%02d:%02d:%02d%c%02d", h, m, s, drop ? ';' : ':', f);
}

int32_t wrapDay(int32_t n, const timecode_mode *mode)
{
    if (!mode)
        return n;
    const int32_t day = mode->frames_per_day();
    if (day == 0)
        return n;
    int64_t v = int64_t(n) % day;
    if (v < 0)
        v += day;
    return int32_t(v);
}

bool inList(int32_t code, std::initializer_list<int32_t> codes)
{
    for (int32_t c : codes)
        if (c == code)
            return true;
    return false;
}

} // namespace

void set_drop_frame_display(bool on) { g_dropFrameDisplay.store(on); }
bool drop_frame_display() { return g_dropFrameDisplay.load(); }

timecode::timecode() : format{get_timecode_mode(30, false), 1000} {}

QString timecode::to_string() const
{
    const bool drop = drop_frame_display();
    if (frames == -1)
        return placeholder(drop);
    const int32_t bcd = format.mode ? format.mode->frames_to_bcd(frames) : 0;
    const Bytes b = bytesOf(bcd);
    return fieldsText(bcd_byte_decode(int32_t(b.h)), bcd_byte_decode(int32_t(b.m)),
                      bcd_byte_decode(int32_t(b.s)), bcd_byte_decode(int32_t(b.f)), drop);
}

timecode_format timecode_format_of_rate(int32_t rate_code, bool drop_frame)
{
    timecode_format fmt;
    if (inList(rate_code, {23, 47})) {
        fmt.mode = get_timecode_mode(24, false);
        fmt.divisor = 1001;
    } else if (inList(rate_code, {24, 48})) {
        fmt.mode = get_timecode_mode(24, false);
    } else if (inList(rate_code,
                      {25, 50, 75, 100, 150, 200, 250, 300, 400, 500, 600, 800, 1000, 1200, 1500, 1600})) {
        fmt.mode = get_timecode_mode(25, false);
    } else if (inList(rate_code, {29, 59, 89, 119, 179, 239, 299, 359, 479, 599, 719, 959, 1199, 1439,
                                  1799, 1919})) {
        fmt.mode = get_timecode_mode(30, drop_frame);
        fmt.divisor = 1001;
    } else {
        fmt.mode = get_timecode_mode(30, false);
    }
    return fmt;
}

int32_t tc_bcd_to_bin(int32_t bcd)
{
    if (bcd == -1)
        return -1;
    const Bytes b = bytesOf(bcd);
    const uint32_t h = uint32_t(bcd_byte_decode(int32_t(b.h))) & 0xFF;
    const uint32_t m = uint32_t(bcd_byte_decode(int32_t(b.m))) & 0xFF;
    const uint32_t s = uint32_t(bcd_byte_decode(int32_t(b.s))) & 0xFF;
    const uint32_t f = uint32_t(bcd_byte_decode(int32_t(b.f))) & 0xFF;
    return int32_t((h << 24) | (m << 16) | (s << 8) | f);
}

int32_t tc_bin_to_bcd(int32_t bin)
{
    if (bin == -1)
        return -1;
    const Bytes b = bytesOf(bin);
    const uint32_t h = uint32_t(bcd_byte_encode(int32_t(b.h))) & 0xFF;
    const uint32_t m = uint32_t(bcd_byte_encode(int32_t(b.m))) & 0xFF;
    const uint32_t s = uint32_t(bcd_byte_encode(int32_t(b.s))) & 0xFF;
    const uint32_t f = uint32_t(bcd_byte_encode(int32_t(b.f))) & 0xFF;
    return int32_t((h << 24) | (m << 16) | (s << 8) | f);
}

int32_t frames_to_tc(int32_t rate_code, bool drop_frame, int32_t frames)
{
    const timecode_format fmt = timecode_format_of_rate(rate_code, drop_frame);
    if (!fmt.mode)
        return -1;
    return tc_bcd_to_bin(fmt.mode->frames_to_bcd(wrapDay(frames, fmt.mode)));
}

timecode timecode_from_tc(int32_t rate_code, bool drop_frame, int32_t tc)
{
    const int32_t bcd = tc_bin_to_bcd(tc);
    const timecode_format fmt = timecode_format_of_rate(rate_code, drop_frame);
    return timecode(fmt.mode ? fmt.mode->bcd_to_frames(bcd) : 0, fmt);
}

int32_t fix_drop_frame_tc(int32_t tc)
{
    const Bytes b = bytesOf(tc);
    if (b.s == 0 && b.m % 10 != 0 && b.f <= 1)
        return int32_t((uint32_t(tc) & 0xFFFFFF00u) | (b.f + 2));
    return tc;
}

QString tc_to_string(int32_t tc, int *ok, bool drop_frame)
{
    if (tc == -1)
        return placeholder(drop_frame);
    const Bytes b = bytesOf(tc);
    if (b.h > 23 || b.m > 59 || b.s > 59 || b.f > 29)
        return placeholder(drop_frame);
    if (ok)
        *ok = 1;
    return fieldsText(int(b.h), int(b.m), int(b.s), int(b.f), drop_frame);
}

QString tc_text(int32_t tc)
{
    return tc_to_string(tc, nullptr, drop_frame_display());
}

QString frames_text(int32_t rate_code, bool drop_frame, int32_t frames, bool long_form)
{
    const timecode_format fmt = timecode_format_of_rate(rate_code, drop_frame);
    if (!long_form)
        return timecode(wrapDay(frames, fmt.mode), fmt).to_string();

    const int32_t day = fmt.mode ? fmt.mode->frames_per_day() : 0;
    const int32_t days = day ? frames / day : 0;
    const int32_t rest = wrapDay(day ? frames % day : frames, fmt.mode);
    const int32_t bcd = fmt.mode ? fmt.mode->frames_to_bcd(rest) : 0;
    const Bytes b = bytesOf(bcd);
    const int64_t hours = int64_t(bcd_byte_decode(int32_t(b.h))) + 24 * int64_t(days);
    QString text = QString::asprintf("%03lld:%02d:%02d%c%02d", static_cast<long long>(hours),
                                     bcd_byte_decode(int32_t(b.m)), bcd_byte_decode(int32_t(b.s)),
                                     drop_frame_display() ? ';' : ':', bcd_byte_decode(int32_t(b.f)));
    if (text.startsWith(QLatin1Char('0')))
        text.remove(0, 1);
    return text;
}

bool is_valid_tc_text(const QString &text)
{
    QString digits;
    digits.reserve(text.size());
    for (QChar c : text) {
        if (c == QLatin1Char(':') || c == QLatin1Char(';') || c == QLatin1Char(',') || c == QLatin1Char('.'))
            continue;
        digits.append(c);
    }
    if (digits.size() != 8 || digits.contains(QLatin1String("FFFFFFFF")))
        return false;
    // [0-2][0-9][0-5][0-9][0-5][0-9][0-2][0-9]
    static const char kMax[8] = {'2', '9', '5', '9', '5', '9', '2', '9'};
    for (int i = 0; i < 8; ++i) {
        const ushort u = digits.at(i).unicode();
        if (u < '0' || u > ushort(kMax[i]))
            return false;
    }
    return digits.leftRef(2).toInt() < 24;
}

int32_t tc_from_text(const QString &text, int *ok)
{
    if (!is_valid_tc_text(text)) {
        if (ok)
            *ok = 0;
        return -1;
    }
    QString digits = text;
    digits.remove(QLatin1Char(':')).remove(QLatin1Char(';')).remove(QLatin1Char(',')).remove(QLatin1Char('.'));
    const uint32_t h = digits.midRef(0, 2).toUInt();
    const uint32_t m = digits.midRef(2, 2).toUInt();
    const uint32_t s = digits.midRef(4, 2).toUInt();
    const uint32_t f = digits.midRef(6, 2).toUInt();
    if (ok)
        *ok = 1;
    return int32_t((h << 24) | (m << 16) | (s << 8) | f);
}

} // namespace cmn
