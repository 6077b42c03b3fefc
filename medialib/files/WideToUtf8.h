// Wide (UTF-16) texts of file names and tags as UTF-8.
#pragma once

#include <string>

// Throws utf8::exception ("Invalid UTF-16", "Invalid code point") for a
// text that is not UTF-16, such as a lone surrogate.
std::string WideToUtf8(const std::u16string& text);
