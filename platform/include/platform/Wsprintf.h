// wvsprintfA-style formatting: at most 1024 characters including the
// terminator, no floating point.
#pragma once

#include <cstdarg>

namespace platform {

constexpr int kWsprintfMax = 1024;

// Writes at most kWsprintfMax bytes including the terminator into out (which
// must hold that many) and returns the count of characters written without
// the terminator.
//
// Conversions: c C d i u x X p s S (S and C and the l-prefixed ls/lc take wide
// text, written as UTF-8), flags '-' '#' '0', width, precision, and the size
// prefixes h l ll I64 z j t (size prefixes are accepted so that arguments stay
// in step; values are read at their real size). Floating-point conversions
// (e f g a, any case) take their double and write nothing. Any other character
// after '%' is written as it stands.
int wvsprintfA(char* out, const char* format, va_list args);
int wsprintfA(char* out, const char* format, ...) __attribute__((format(printf, 2, 3)));

} // namespace platform
