// The library's wide string: UTF-16 code units, whatever the width of
// wchar_t, so that texts stored in files and settings keep their bytes.
#pragma once

#include <cstdarg>
#include <string>

class _KuString : public std::u16string
{
public:
    using std::u16string::u16string;
    _KuString() = default;
    _KuString(const std::u16string& other) : std::u16string(other) {}
    _KuString(std::u16string&& other) : std::u16string(std::move(other)) {}

    // printf-style formatting into this string (see FormatWide for the
    // conversions); returns the number of units written. An empty result or
    // a malformed format leaves the string empty and returns 0.
    int Format(const char16_t* format, ...);
    int FormatV(const char16_t* format, va_list args);
};

// The formatting core of _KuString. Conversions keep the meaning of the
// wide runtime's: %s and %c take UTF-16 text (const char16_t*, char16_t),
// %hs and %hc narrow text (%S and %C as well), %ls and %lc UTF-16; the
// numeric conversions are those of printf, with the size prefixes h, hh, l,
// ll, I64, I32, z, j, t. A null text prints "(null)". Returns the length of
// the result, or -1 (and an empty text) for an unknown conversion.
int FormatWide(std::u16string& out, const char16_t* format, va_list args);
