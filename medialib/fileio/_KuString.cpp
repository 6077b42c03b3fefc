#include "fileio/_KuString.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

void appendAscii(std::u16string& out, const char* text, int length)
{
    for (int i = 0; i < length; ++i)
        out.push_back(static_cast<unsigned char>(text[i]));
}

// Narrow arguments are appended byte by byte as Latin-1: the library's
// narrow texts here are module names, tags and numbers.
void appendNarrow(std::u16string& out, const char* text, int precision)
{
    for (int i = 0; text[i] && (precision < 0 || i < precision); ++i)
        out.push_back(static_cast<unsigned char>(text[i]));
}

void appendWide(std::u16string& out, const char16_t* text, int precision)
{
    for (int i = 0; text[i] && (precision < 0 || i < precision); ++i)
        out.push_back(text[i]);
}

void pad(std::u16string& out, std::size_t from, int width, bool left)
{
    const std::size_t written = out.size() - from;
    if (width <= 0 || written >= static_cast<std::size_t>(width))
        return;
    const std::size_t fill = static_cast<std::size_t>(width) - written;
    if (left)
        out.append(fill, u' ');
    else
        out.insert(from, fill, u' ');
}

enum class Size { Default, Char, Short, Long, LongLong, Size, IntMax, PtrDiff, LongDouble };

} // namespace

int FormatWide(std::u16string& out, const char16_t* format, va_list args)
{
    out.clear();
    if (!format)
        return 0;
    for (const char16_t* p = format; *p; ++p) {
        if (*p != u'%') {
            out.push_back(*p);
            continue;
        }
        ++p;
        if (*p == u'%') {
            out.push_back(u'%');
            continue;
        }
        // Collect the conversion as a narrow printf conversion.
        std::string conversion = "%";
        bool left = false;
        while (*p == u'-' || *p == u'+' || *p == u' ' || *p == u'#' || *p == u'0') {
            if (*p == u'-')
                left = true;
            conversion.push_back(static_cast<char>(*p++));
        }
        int width = -1;
        if (*p == u'*') {
            width = va_arg(args, int);
            if (width < 0) {
                left = true;
                width = -width;
            }
            ++p;
        } else if (*p >= u'0' && *p <= u'9') {
            width = 0;
            while (*p >= u'0' && *p <= u'9')
                width = width * 10 + (*p++ - u'0');
        }
        if (width >= 0)
            conversion += std::to_string(width);
        int precision = -1;
        if (*p == u'.') {
            ++p;
            precision = 0;
            if (*p == u'*') {
                precision = va_arg(args, int);
                ++p;
            } else {
                while (*p >= u'0' && *p <= u'9')
                    precision = precision * 10 + (*p++ - u'0');
            }
            if (precision >= 0)
                conversion += "." + std::to_string(precision);
        }
        Size size = Size::Default;
        bool narrowText = false;
        bool wideText = false;
        if (p[0] == u'h' && p[1] == u'h') {
            size = Size::Char;
            p += 2;
        } else if (*p == u'h') {
            size = Size::Short;
            narrowText = true;
            ++p;
        } else if (p[0] == u'l' && p[1] == u'l') {
            size = Size::LongLong;
            p += 2;
        } else if (*p == u'l') {
            size = Size::Long;
            wideText = true;
            ++p;
        } else if (p[0] == u'I' && p[1] == u'6' && p[2] == u'4') {
            size = Size::LongLong;
            p += 3;
        } else if (p[0] == u'I' && p[1] == u'3' && p[2] == u'2') {
            p += 3;
        } else if (*p == u'z' || *p == u'I') {
            size = Size::Size;
            ++p;
        } else if (*p == u'j') {
            size = Size::IntMax;
            ++p;
        } else if (*p == u't') {
            size = Size::PtrDiff;
            ++p;
        } else if (*p == u'L') {
            size = Size::LongDouble;
            ++p;
        }
        const char16_t conv = *p;
        const std::size_t from = out.size();
        char buffer[512];
        int n = 0;
        switch (conv) {
        case u's':
        case u'S': {
            const bool narrow = conv == u'S' ? !wideText : narrowText;
            if (narrow) {
                const char* text = va_arg(args, const char*);
                appendNarrow(out, text ? text : "(null)", precision);
            } else {
                const char16_t* text = va_arg(args, const char16_t*);
                appendWide(out, text ? text : u"(null)", precision);
            }
            pad(out, from, width, left);
            continue;
        }
        case u'c':
        case u'C': {
            const int value = va_arg(args, int);
            const bool narrow = conv == u'C' ? !wideText : narrowText;
            out.push_back(narrow ? static_cast<char16_t>(static_cast<unsigned char>(value))
                                 : static_cast<char16_t>(value));
            pad(out, from, width, left);
            continue;
        }
        case u'd':
        case u'i':
        case u'u':
        case u'x':
        case u'X':
        case u'o': {
            const bool isSigned = conv == u'd' || conv == u'i';
            conversion += "ll";
            conversion.push_back(static_cast<char>(conv));
            long long value = 0;
            switch (size) {
            case Size::LongLong:
            case Size::IntMax:
                value = isSigned ? va_arg(args, long long) : static_cast<long long>(va_arg(args, unsigned long long));
                break;
            case Size::Long:
            case Size::Size:
            case Size::PtrDiff:
                value = isSigned ? va_arg(args, long) : static_cast<long long>(va_arg(args, unsigned long));
                break;
            default: {
                const int raw = va_arg(args, int);
                if (size == Size::Short)
                    value = isSigned ? static_cast<short>(raw) : static_cast<unsigned short>(raw);
                else if (size == Size::Char)
                    value = isSigned ? static_cast<signed char>(raw) : static_cast<unsigned char>(raw);
                else
                    value = isSigned ? raw : static_cast<unsigned int>(raw);
            }
            }
            n = std::snprintf(buffer, sizeof buffer, conversion.c_str(), value);
            break;
        }
        case u'e':
        case u'E':
        case u'f':
        case u'F':
        case u'g':
        case u'G':
        case u'a':
        case u'A': {
            conversion.push_back(static_cast<char>(conv));
            const double value = size == Size::LongDouble ? static_cast<double>(va_arg(args, long double))
                                                          : va_arg(args, double);
            n = std::snprintf(buffer, sizeof buffer, conversion.c_str(), value);
            break;
        }
        case u'p': {
            conversion.push_back('p');
            n = std::snprintf(buffer, sizeof buffer, conversion.c_str(), va_arg(args, void*));
            break;
        }
        default:
            out.clear();
            return -1;
        }
        if (n < 0) {
            out.clear();
            return -1;
        }
        appendAscii(out, buffer, std::min<int>(n, static_cast<int>(sizeof buffer) - 1));
    }
    return static_cast<int>(out.size());
}

int _KuString::Format(const char16_t* format, ...)
{
    va_list args;
    va_start(args, format);
    const int result = FormatV(format, args);
    va_end(args);
    return result;
}

int _KuString::FormatV(const char16_t* format, va_list args)
{
    std::u16string text;
    const int length = FormatWide(text, format, args);
    if (length <= 0) {
        clear();
        return 0;
    }
    assign(text, 0, static_cast<std::size_t>(length));
    return length;
}
