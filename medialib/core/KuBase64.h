// Base64 (RFC 4648 alphabet) and upper-case hexadecimal text of byte
// blocks. Texts are UTF-16 units with an explicit length and no final 0;
// every function works on the caller's buffers and allocates nothing.
// Results: KU_S_OK, KU_E_INVALIDARG for a missing pointer (or a block too
// large for 32-bit lengths), KU_E_BUFFER_TOO_SMALL when *length is below
// the required length.
#pragma once

#include <cstdint>

#include "platform/WinTypes.h"

// Encoder flags.
constexpr uint32_t KU_BASE64_NO_PAD = 1;
constexpr uint32_t KU_BASE64_NO_CRLF = 2;

uint32_t KuBase64EncodeGetRequiredLength(uint32_t n, uint32_t flags);
// Without KU_BASE64_NO_CRLF the text starts and ends with a line break and
// holds lines of 76 characters.
HRESULT KuBase64Encode(const uint8_t* data, uint32_t n, char16_t* text, uint32_t* length, uint32_t flags);
uint32_t KuBase64DecodeGetRequiredLength(uint32_t n);
// Characters outside the alphabet (padding, line breaks, blanks) are skipped.
HRESULT KuBase64Decode(const char16_t* text, uint32_t n, uint8_t* data, uint32_t* length);
// 0 to 63, or -1 for a character outside the alphabet.
int32_t KuBase64DecodeChar(uint32_t character);

uint32_t KuHexEncodeGetRequiredLength(uint32_t n);
HRESULT KuHexEncode(const uint8_t* data, uint32_t n, char16_t* text, uint32_t* length);
uint32_t KuHexDecodeGetRequiredLength(uint32_t n);
// Reads pairs of digits; a pair holding anything else is skipped, a single
// character left at the end ignored.
HRESULT KuHexDecode(const char16_t* text, uint32_t n, uint8_t* data, uint32_t* length);
// 0 to 15, or 255 for a character that is no hexadecimal digit.
uint8_t KuHexDigitValue(uint32_t character);
