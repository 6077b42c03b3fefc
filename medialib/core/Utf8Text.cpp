#include "core/Utf8Text.h"

#include <vector>

namespace {

bool isHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }
bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Decodes one sequence at p (before end). Returns the number of bytes taken
// and sets value, 0 when the sequence is cut off by end, -1 when invalid.
int decodeOne(const unsigned char* p, const unsigned char* end, uint32_t& value)
{
    const unsigned char lead = *p;
    int length;
    uint32_t minimum;
    if (lead < 0x80) {
        value = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        minimum = 0x10000;
    } else {
        return -1;
    }
    for (int i = 1; i < length; ++i) {
        if (p + i >= end)
            return 0;
        if (!isContinuation(p[i]))
            return -1;
        value = (value << 6) | (p[i] & 0x3F);
    }
    if (value < minimum || value > 0x10FFFF)
        return -1;
    return length;
}

} // namespace

Utf8Codecvt::result Utf8Codecvt::do_out(state_type&, const char16_t* from, const char16_t* fromEnd,
                                        const char16_t*& fromNext, char* to, char* toEnd, char*& toNext) const
{
    const char16_t* in = from;
    char* out = to;
    result r = ok;
    while (in < fromEnd) {
        uint32_t value = *in;
        int units = 1;
        if (isHighSurrogate(*in) && in + 1 < fromEnd && isLowSurrogate(in[1])) {
            value = 0x10000 + ((static_cast<uint32_t>(*in) - 0xD800) << 10) + (static_cast<uint32_t>(in[1]) - 0xDC00);
            units = 2;
        }
        const int bytes = value < 0x80 ? 1 : value < 0x800 ? 2 : value < 0x10000 ? 3 : 4;
        if (toEnd - out < bytes) {
            r = partial;
            break;
        }
        switch (bytes) {
        case 1:
            *out++ = static_cast<char>(value);
            break;
        case 2:
            *out++ = static_cast<char>(0xC0 | (value >> 6));
            *out++ = static_cast<char>(0x80 | (value & 0x3F));
            break;
        case 3:
            *out++ = static_cast<char>(0xE0 | (value >> 12));
            *out++ = static_cast<char>(0x80 | ((value >> 6) & 0x3F));
            *out++ = static_cast<char>(0x80 | (value & 0x3F));
            break;
        default:
            *out++ = static_cast<char>(0xF0 | (value >> 18));
            *out++ = static_cast<char>(0x80 | ((value >> 12) & 0x3F));
            *out++ = static_cast<char>(0x80 | ((value >> 6) & 0x3F));
            *out++ = static_cast<char>(0x80 | (value & 0x3F));
        }
        in += units;
    }
    fromNext = in;
    toNext = out;
    return r;
}

Utf8Codecvt::result Utf8Codecvt::do_in(state_type&, const char* from, const char* fromEnd, const char*& fromNext,
                                       char16_t* to, char16_t* toEnd, char16_t*& toNext) const
{
    const unsigned char* in = reinterpret_cast<const unsigned char*>(from);
    const unsigned char* end = reinterpret_cast<const unsigned char*>(fromEnd);
    char16_t* out = to;
    result r = ok;
    while (in < end) {
        uint32_t value = 0;
        const int taken = decodeOne(in, end, value);
        if (taken < 0) {
            r = error;
            break;
        }
        if (taken == 0) {
            r = partial;
            break;
        }
        const int units = value >= 0x10000 ? 2 : 1;
        if (toEnd - out < units) {
            r = partial;
            break;
        }
        if (units == 2) {
            value -= 0x10000;
            *out++ = static_cast<char16_t>(0xD800 + (value >> 10));
            *out++ = static_cast<char16_t>(0xDC00 + (value & 0x3FF));
        } else {
            *out++ = static_cast<char16_t>(value);
        }
        in += taken;
    }
    fromNext = reinterpret_cast<const char*>(in);
    toNext = out;
    return r;
}

Utf8Codecvt::result Utf8Codecvt::do_unshift(state_type&, char* to, char*, char*& toNext) const
{
    toNext = to;
    return noconv;
}

int Utf8Codecvt::do_length(state_type&, const char* from, const char* fromEnd, std::size_t max) const
{
    const unsigned char* in = reinterpret_cast<const unsigned char*>(from);
    const unsigned char* end = reinterpret_cast<const unsigned char*>(fromEnd);
    std::size_t units = 0;
    while (in < end) {
        uint32_t value = 0;
        const int taken = decodeOne(in, end, value);
        const std::size_t need = value >= 0x10000 ? 2 : 1;
        if (taken <= 0 || units + need > max)
            break;
        units += need;
        in += taken;
    }
    return static_cast<int>(reinterpret_cast<const char*>(in) - from);
}

const Utf8Codecvt& Utf8Facet()
{
    static const Utf8Codecvt facet;
    return facet;
}

const std::locale& Utf8Locale()
{
    static const std::locale locale(std::locale(), const_cast<Utf8Codecvt*>(&Utf8Facet()));
    return locale;
}

char* WideToUtf8Buffer(char* buffer, int L, const char16_t* source, int n)
{
    buffer[0] = '\0';
    if (n <= 0 || L <= 0 || !source)
        return buffer;
    const auto& facet = std::use_facet<std::codecvt<char16_t, char, std::mbstate_t>>(Utf8Locale());
    std::mbstate_t state{};
    const char16_t* fromNext = source;
    char* toNext = buffer;
    facet.out(state, source, source + n, fromNext, buffer, buffer + L, toNext);
    *toNext = '\0';
    return buffer;
}

char16_t* Utf8ToWideBuffer(char16_t* buffer, int L, const char* source, int n)
{
    buffer[0] = u'\0';
    if (n <= 0 || L <= 0 || !source)
        return buffer;
    const auto& facet = std::use_facet<std::codecvt<char16_t, char, std::mbstate_t>>(Utf8Locale());
    std::mbstate_t state{};
    const char* fromNext = source;
    char16_t* toNext = buffer;
    const auto r = facet.in(state, source, source + n, fromNext, buffer, buffer + L, toNext);
    if (r != std::codecvt_base::ok || fromNext != source + n) {
        // Not UTF-8 (or cut off): one character per byte, so nothing is lost.
        const int count = n < L ? n : L;
        for (int i = 0; i < count; ++i)
            buffer[i] = static_cast<unsigned char>(source[i]);
        toNext = buffer + count;
    }
    *toNext = u'\0';
    return buffer;
}

void AssignNarrowFromWide(std::string& out, const char16_t* text)
{
    out.clear();
    if (!text || !*text)
        return;
    const std::size_t n = std::char_traits<char16_t>::length(text);
    std::vector<char> buffer(4 * n + 5);
    WideToUtf8Buffer(buffer.data(), static_cast<int>(4 * n + 4), text, static_cast<int>(n));
    out.assign(buffer.data());
}

void AssignWideFromNarrow(_KuString& out, const char* text)
{
    out.clear();
    if (!text || !*text)
        return;
    const std::size_t n = std::char_traits<char>::length(text);
    std::vector<char16_t> buffer(n + 1);
    Utf8ToWideBuffer(buffer.data(), static_cast<int>(n), text, static_cast<int>(n));
    out.assign(buffer.data());
}

std::string ToUtf8(const std::u16string& text)
{
    std::string out;
    AssignNarrowFromWide(out, text.c_str());
    return out;
}

_KuString FromUtf8(const std::string& text)
{
    _KuString out;
    AssignWideFromNarrow(out, text.c_str());
    return out;
}
