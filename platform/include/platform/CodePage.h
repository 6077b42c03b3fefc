// Conversion between wide text and the narrow code page (UTF-8 here).
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Every code point becomes UTF-8; a value that is no Unicode scalar value
// (a surrogate or above 0x10FFFF) becomes '?'.
std::string wideToNarrow(std::wstring_view text);
// UTF-8 to wide text; a malformed sequence becomes U+FFFD.
std::wstring narrowToWide(std::string_view text);

} // namespace platform
