// Device paths travel as UTF-16 in the panel records and as UTF-8 in the
// device layer.
#pragma once

#include <string>

std::string utf16ToUtf8(const char16_t* text, size_t maxUnits);
// Copies into dst (units, NUL included); false when it does not fit.
bool utf8ToUtf16(const std::string& text, char16_t* dst, size_t units);
