#include <platform/Wsprintf.h>
#include <platform/CodePage.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <string>

namespace platform {

namespace {

// Bounded output: keeps at most kWsprintfMax - 1 characters.
struct Out
{
    char* buf;
    int len = 0;
    bool full() const { return len >= kWsprintfMax - 1; }
    void put(char c)
    {
        if (!full())
            buf[len++] = c;
    }
    size_t room() const { return full() ? 0 : size_t(kWsprintfMax - 1 - len); }
    void put(const char* s, size_t n)
    {
        if (n > room())
            n = room();
        std::memcpy(buf + len, s, n);
        len += int(n);
    }
    void pad(char c, int n)
    {
        if (n <= 0)
            return;
        const size_t count = size_t(n) > room() ? room() : size_t(n);
        std::memset(buf + len, c, count);
        len += int(count);
    }
};

enum Size { kInt, kChar, kShort, kLong, kLongLong, kIntMax, kSizeT, kPtrDiff, kLongDouble };

struct Spec
{
    bool left = false, alt = false, zero = false, plus = false, space = false;
    int width = 0;
    int precision = -1;
    Size size = kInt;
    bool wide = false;   // 'l' or 'w' before s/c
    bool narrow = false; // 'h' before s/c
};

void emitPadded(Out& out, const Spec& spec, const char* body, size_t n, bool numeric, size_t signLen)
{
    const int padCount = spec.width > int(n) ? spec.width - int(n) : 0;
    if (spec.left) {
        out.put(body, n);
        out.pad(' ', padCount);
    } else if (spec.zero && numeric) {
        out.put(body, signLen); // sign or 0x stays in front of the zeros
        out.pad('0', padCount);
        out.put(body + signLen, n - signLen);
    } else {
        out.pad(' ', padCount);
        out.put(body, n);
    }
}

void emitNumber(Out& out, const Spec& spec, uint64_t magnitude, bool negative, int base, bool upper, bool isSigned)
{
    // Built from its last digit backwards: digits, leading zeros, then the
    // prefix ("0x", "0") and the sign in front.
    char body[160];
    char* const end = body + sizeof(body);
    char* p = end;
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    // Constant divisors: the compiler turns them into multiplications.
    if (base == 16) {
        do {
            *--p = set[magnitude & 15];
            magnitude >>= 4;
        } while (magnitude);
    } else if (base == 10) {
        do {
            *--p = char('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude);
    } else {
        do {
            *--p = set[magnitude % unsigned(base)];
            magnitude /= unsigned(base);
        } while (magnitude);
    }
    // A precision of 0 or none means at least one digit.
    const int minDigits = spec.precision > 0 ? (spec.precision > 64 ? 64 : spec.precision) : 1;
    for (int nd = int(end - p); nd < minDigits; ++nd)
        *--p = '0';
    size_t prefix = 0;
    if (spec.alt && base == 16) {
        *--p = upper ? 'X' : 'x';
        *--p = '0';
        prefix = 2;
    } else if (spec.alt && base == 8) {
        *--p = '0';
        prefix = 1;
    }
    if (negative || (isSigned && (spec.plus || spec.space))) {
        *--p = negative ? '-' : (spec.plus ? '+' : ' ');
        ++prefix;
    }
    emitPadded(out, spec, p, size_t(end - p), true, prefix);
}

void emitText(Out& out, const Spec& spec, const char* s, size_t n)
{
    if (spec.precision >= 0 && size_t(spec.precision) < n)
        n = size_t(spec.precision);
    emitPadded(out, spec, s, n, false, 0);
}

int64_t takeSigned(Size size, va_list& ap)
{
    switch (size) {
    case kChar: return static_cast<signed char>(va_arg(ap, int));
    case kShort: return static_cast<short>(va_arg(ap, int));
    case kLong: return va_arg(ap, long);
    case kLongLong: return va_arg(ap, long long);
    case kIntMax: return va_arg(ap, intmax_t);
    case kSizeT: return static_cast<int64_t>(va_arg(ap, size_t));
    case kPtrDiff: return va_arg(ap, ptrdiff_t);
    default: return va_arg(ap, int);
    }
}

uint64_t takeUnsigned(Size size, va_list& ap)
{
    switch (size) {
    case kChar: return static_cast<unsigned char>(va_arg(ap, unsigned));
    case kShort: return static_cast<unsigned short>(va_arg(ap, unsigned));
    case kLong: return va_arg(ap, unsigned long);
    case kLongLong: return va_arg(ap, unsigned long long);
    case kIntMax: return va_arg(ap, uintmax_t);
    case kSizeT: return va_arg(ap, size_t);
    case kPtrDiff: return static_cast<uint64_t>(va_arg(ap, ptrdiff_t));
    default: return va_arg(ap, unsigned);
    }
}

} // namespace

int wvsprintfA(char* outBuf, const char* format, va_list argsIn)
{
    Out out{outBuf};
    if (!format) {
        outBuf[0] = '\0';
        return 0;
    }
    va_list ap;
    va_copy(ap, argsIn);
    const char* p = format;
    while (*p && !out.full()) {
        if (*p != '%') {
            // The run of plain characters up to the next conversion in one copy.
            const char* run = p;
            p = strchrnul(p, '%');
            out.put(run, size_t(p - run));
            continue;
        }
        const char* specStart = p++;
        Spec spec;
        for (;; ++p) {
            if (*p == '-') spec.left = true;
            else if (*p == '#') spec.alt = true;
            else if (*p == '0') spec.zero = true;
            else if (*p == '+') spec.plus = true;
            else if (*p == ' ') spec.space = true;
            else break;
        }
        if (*p == '*') {
            const int w = va_arg(ap, int);
            if (w < 0) {
                spec.left = true;
                spec.width = w == INT32_MIN ? 0 : -w;
            } else {
                spec.width = w;
            }
            ++p;
        } else {
            while (*p >= '0' && *p <= '9') {
                if (spec.width < 100000)
                    spec.width = spec.width * 10 + (*p - '0');
                ++p;
            }
        }
        if (*p == '.') {
            ++p;
            spec.precision = 0;
            if (*p == '*') {
                const int pr = va_arg(ap, int);
                spec.precision = pr < 0 ? -1 : pr;
                ++p;
            } else {
                while (*p >= '0' && *p <= '9') {
                    if (spec.precision < 100000)
                        spec.precision = spec.precision * 10 + (*p - '0');
                    ++p;
                }
            }
        }
        // Size prefixes.
        if (p[0] == 'h' && p[1] == 'h') { spec.size = kChar; spec.narrow = true; p += 2; }
        else if (*p == 'h') { spec.size = kShort; spec.narrow = true; ++p; }
        else if (p[0] == 'l' && p[1] == 'l') { spec.size = kLongLong; p += 2; }
        else if (*p == 'l') { spec.size = kLong; spec.wide = true; ++p; }
        else if (*p == 'w') { spec.wide = true; ++p; }
        else if (*p == 'L' || *p == 'q') { spec.size = kLongDouble; ++p; }
        else if (*p == 'j') { spec.size = kIntMax; ++p; }
        else if (*p == 'z') { spec.size = kSizeT; ++p; }
        else if (*p == 't') { spec.size = kPtrDiff; ++p; }
        else if (p[0] == 'I' && p[1] == '6' && p[2] == '4') { spec.size = kLongLong; p += 3; }
        else if (p[0] == 'I' && p[1] == '3' && p[2] == '2') { spec.size = kInt; p += 3; }

        const char type = *p;
        if (!type)
            break;
        ++p;
        switch (type) {
        case 'd':
        case 'i': {
            const int64_t v = takeSigned(spec.size, ap);
            const uint64_t mag = v < 0 ? uint64_t(0) - uint64_t(v) : uint64_t(v);
            emitNumber(out, spec, mag, v < 0, 10, false, true);
            break;
        }
        case 'u': emitNumber(out, spec, takeUnsigned(spec.size, ap), false, 10, false, false); break;
        case 'x': emitNumber(out, spec, takeUnsigned(spec.size, ap), false, 16, false, false); break;
        case 'X': emitNumber(out, spec, takeUnsigned(spec.size, ap), false, 16, true, false); break;
        case 'o': emitNumber(out, spec, takeUnsigned(spec.size, ap), false, 8, false, false); break;
        case 'p': {
            Spec ps = spec;
            ps.precision = int(2 * sizeof(void*));
            emitNumber(out, ps, reinterpret_cast<uintptr_t>(va_arg(ap, void*)), false, 16, true, false);
            break;
        }
        case 'c':
        case 'C': {
            const bool wide = (type == 'C') ? !spec.narrow : spec.wide;
            if (wide) {
                const wchar_t wc = static_cast<wchar_t>(va_arg(ap, wint_t));
                const std::string s = wideToNarrow(std::wstring_view(&wc, 1));
                emitPadded(out, spec, s.data(), s.size(), false, 0);
            } else {
                const char c = static_cast<char>(va_arg(ap, int));
                emitPadded(out, spec, &c, 1, false, 0);
            }
            break;
        }
        case 's':
        case 'S': {
            const bool wide = (type == 'S') ? !spec.narrow : spec.wide;
            if (wide) {
                const wchar_t* ws = va_arg(ap, const wchar_t*);
                const std::string s = ws ? wideToNarrow(ws) : std::string("(null)");
                emitText(out, spec, s.data(), s.size());
            } else {
                const char* s = va_arg(ap, const char*);
                if (!s)
                    s = "(null)";
                size_t n = spec.precision >= 0 ? strnlen(s, size_t(spec.precision)) : strlen(s);
                emitText(out, spec, s, n);
            }
            break;
        }
        case 'e': case 'E': case 'f': case 'F': case 'g': case 'G': case 'a': case 'A':
            // No floating point: the value is taken so the arguments stay in step.
            if (spec.size == kLongDouble)
                (void)va_arg(ap, long double);
            else
                (void)va_arg(ap, double);
            out.put(type);
            break;
        case 'n':
            (void)va_arg(ap, void*); // never written through
            break;
        default:
            // Not a conversion: the character stands as it is ("%%" gives "%").
            (void)specStart;
            out.put(type);
            break;
        }
    }
    va_end(ap);
    outBuf[out.len] = '\0';
    return out.len;
}

int wsprintfA(char* out, const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    const int n = wvsprintfA(out, format, ap);
    va_end(ap);
    return n;
}

} // namespace platform
