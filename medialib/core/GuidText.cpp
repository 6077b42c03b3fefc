#include "core/GuidText.h"

#include <cstdio>
#include <vector>

namespace {

// Widths of the ten fields of "%08x-%04x-%04x-%04x-%02x%02x%02x%02x%02x%02x"
// and whether a '-' follows each.
constexpr int kFieldWidth[10] = {8, 4, 4, 4, 2, 2, 2, 2, 2, 2};
constexpr bool kDashAfter[10] = {true, true, true, true, false, false, false, false, false, false};

int hexValue(unsigned c)
{
    if (c >= '0' && c <= '9')
        return static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<int>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return static_cast<int>(c - 'A' + 10);
    return -1;
}

bool isBlank(unsigned c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Reads the fields as formatted input does: blanks may precede a field, a
// field takes one to its width of hexadecimal digits. True when all ten
// fields were read.
template <typename Char>
bool scanGuidFields(const Char* text, uint32_t (&fields)[10])
{
    if (!text)
        return false;
    const Char* p = text;
    for (int i = 0; i < 10; ++i) {
        while (isBlank(static_cast<unsigned>(*p)))
            ++p;
        uint32_t value = 0;
        int digits = 0;
        for (; digits < kFieldWidth[i]; ++digits, ++p) {
            const int v = hexValue(static_cast<unsigned>(*p));
            if (v < 0)
                break;
            value = (value << 4) | static_cast<uint32_t>(v);
        }
        if (digits == 0)
            return false;
        fields[i] = value;
        if (kDashAfter[i]) {
            if (*p != '-')
                return false;
            ++p;
        }
    }
    return true;
}

template <typename Char>
void parseGuid(const Char* text, GUID& guid)
{
    uint32_t f[10] = {};
    if (!scanGuidFields(text, f)) {
        guid = GUID{};
        return;
    }
    guid.Data1 = f[0];
    guid.Data2 = static_cast<uint16_t>(f[1]);
    guid.Data3 = static_cast<uint16_t>(f[2]);
    guid.Data4[0] = static_cast<uint8_t>(f[3] >> 8);
    guid.Data4[1] = static_cast<uint8_t>(f[3]);
    for (int i = 0; i < 6; ++i)
        guid.Data4[2 + i] = static_cast<uint8_t>(f[4 + i]);
}

unsigned data4Pair(const GUID& g)
{
    return (static_cast<unsigned>(g.Data4[0]) << 8) | g.Data4[1];
}

} // namespace

int FormatGuid(_KuString& out, const GUID& g)
{
    return out.Format(u"%08x-%04x-%04x-%04x-%02x%02x%02x%02x%02x%02x", unsigned(g.Data1), unsigned(g.Data2),
                      unsigned(g.Data3), data4Pair(g), unsigned(g.Data4[2]), unsigned(g.Data4[3]),
                      unsigned(g.Data4[4]), unsigned(g.Data4[5]), unsigned(g.Data4[6]), unsigned(g.Data4[7]));
}

_KuString GuidToString(const GUID& guid)
{
    _KuString text;
    FormatGuid(text, guid);
    return text;
}

int FormatGuidNarrow(std::string& out, const GUID& g)
{
    return FormatNarrow(out, "%08x-%04x-%04x-%04x-%02x%02x%02x%02x%02x%02x", unsigned(g.Data1), unsigned(g.Data2),
                        unsigned(g.Data3), data4Pair(g), unsigned(g.Data4[2]), unsigned(g.Data4[3]),
                        unsigned(g.Data4[4]), unsigned(g.Data4[5]), unsigned(g.Data4[6]), unsigned(g.Data4[7]));
}

std::string GuidToStringNarrow(const GUID& guid)
{
    std::string text;
    FormatGuidNarrow(text, guid);
    return text;
}

void StringToGuid(const char16_t* text, GUID& guid) { parseGuid(text, guid); }
void StringToGuid(const _KuString& text, GUID& guid) { parseGuid(text.c_str(), guid); }
void StringToGuidNarrow(const char* text, GUID& guid) { parseGuid(text, guid); }
void StringToGuidNarrow(const std::string& text, GUID& guid) { parseGuid(text.c_str(), guid); }

bool IsGuidString(const char16_t* text)
{
    uint32_t f[10];
    return scanGuidFields(text, f);
}

bool IsGuidString(const _KuString& text) { return IsGuidString(text.c_str()); }

bool IsGuidStringNarrow(const char* text)
{
    uint32_t f[10];
    return scanGuidFields(text, f);
}

bool IsGuidStringNarrow(const std::string& text) { return IsGuidStringNarrow(text.c_str()); }

int FormatNarrow(std::string& out, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int result = FormatNarrowV(out, format, args);
    va_end(args);
    return result;
}

int FormatNarrowV(std::string& out, const char* format, va_list args)
{
    va_list measureArgs;
    va_copy(measureArgs, args);
    const int length = format ? std::vsnprintf(nullptr, 0, format, measureArgs) : 0;
    va_end(measureArgs);
    if (length <= 0) {
        out.clear();
        return 0;
    }
    std::vector<char> buffer(static_cast<std::size_t>(length) + 1, '\0');
    const int written = std::vsnprintf(buffer.data(), buffer.size(), format, args);
    out.assign(buffer.data(), static_cast<std::size_t>(length));
    return written;
}

int FormatNarrowV(std::string& out, const std::string& format, va_list args)
{
    return FormatNarrowV(out, format.c_str(), args);
}

int FormatWideV(_KuString& out, const char16_t* format, va_list args)
{
    return out.FormatV(format, args);
}

int FormatWideV(_KuString& out, const _KuString& format, va_list args)
{
    return out.FormatV(format.c_str(), args);
}
