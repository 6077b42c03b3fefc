#include "core/KuBase64.h"

#include "fileio/KuResultCodes.h"

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
const char kHexDigits[] = "0123456789ABCDEF";
constexpr uint32_t kLineChars = 76;
constexpr uint32_t kLineGroups = kLineChars / 4;

// The required-length formulas work in 32 bits; past these sizes they wrap
// and would promise less room than the coder writes.
constexpr uint32_t kMaxEncodeBytes = 0x3FFFFFFF;
constexpr uint32_t kMaxDecodeChars = 0x55555555;

void PutLineBreak(char16_t* text, uint32_t& at)
{
    text[at++] = u'\r';
    text[at++] = u'\n';
}

} // namespace

uint32_t KuBase64EncodeGetRequiredLength(uint32_t n, uint32_t flags)
{
    uint32_t b = (4 * n) / 3;
    if (!(flags & KU_BASE64_NO_PAD))
        b += n % 3;
    const uint32_t lines = b / kLineChars + 1;
    const uint32_t inLine = b % kLineChars;
    if (inLine != 0 && inLine % 4 != 0)
        b += 4 - inLine % 4;
    if (flags & KU_BASE64_NO_CRLF)
        return b;
    // One break before the text, one after it and a spare.
    return b + 2 * (lines + 2);
}

HRESULT KuBase64Encode(const uint8_t* data, uint32_t n, char16_t* text, uint32_t* length, uint32_t flags)
{
    if (!data || !text || !length || n > kMaxEncodeBytes)
        return KU_E_INVALIDARG;
    if (*length < KuBase64EncodeGetRequiredLength(n, flags))
        return KU_E_BUFFER_TOO_SMALL;
    const bool breaks = !(flags & KU_BASE64_NO_CRLF);
    uint32_t at = 0;
    if (breaks)
        PutLineBreak(text, at);

    const uint32_t fullChars = 4 * (n / 3);
    const uint32_t lastPass = fullChars / kLineChars;
    const uint8_t* in = data;
    for (uint32_t pass = 0; pass <= lastPass; ++pass) {
        const uint32_t groups = pass == lastPass ? (fullChars % kLineChars) / 4 : kLineGroups;
        for (uint32_t g = 0; g < groups; ++g, in += 3) {
            const uint32_t v = (uint32_t(in[0]) << 16) | (uint32_t(in[1]) << 8) | in[2];
            text[at++] = char16_t(kAlphabet[(v >> 18) & 63]);
            text[at++] = char16_t(kAlphabet[(v >> 12) & 63]);
            text[at++] = char16_t(kAlphabet[(v >> 6) & 63]);
            text[at++] = char16_t(kAlphabet[v & 63]);
        }
        if (breaks)
            PutLineBreak(text, at);
    }
    // The last line's break gives way to the partial group's line.
    if (breaks)
        at -= 2;

    const uint32_t rest = n % 3;
    if (rest) {
        uint32_t v = uint32_t(in[0]) << 16;
        if (rest == 2)
            v |= uint32_t(in[1]) << 8;
        for (uint32_t i = 0; i <= rest; ++i)
            text[at++] = char16_t(kAlphabet[(v >> (18 - 6 * i)) & 63]);
        if (!(flags & KU_BASE64_NO_PAD))
            for (uint32_t i = rest; i < 3; ++i)
                text[at++] = u'=';
    }
    if (breaks)
        PutLineBreak(text, at);
    *length = at;
    return KU_S_OK;
}

uint32_t KuBase64DecodeGetRequiredLength(uint32_t n)
{
    return (3 * n) / 4;
}

int32_t KuBase64DecodeChar(uint32_t c)
{
    if (c >= 'A' && c <= 'Z')
        return int32_t(c - 'A');
    if (c >= 'a' && c <= 'z')
        return int32_t(c - 'a' + 26);
    if (c >= '0' && c <= '9')
        return int32_t(c - '0' + 52);
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

HRESULT KuBase64Decode(const char16_t* text, uint32_t n, uint8_t* data, uint32_t* length)
{
    if (!text || !data || !length || n > kMaxDecodeChars)
        return KU_E_INVALIDARG;
    if (*length < KuBase64DecodeGetRequiredLength(n))
        return KU_E_BUFFER_TOO_SMALL;
    uint32_t out = 0;
    uint32_t i = 0;
    while (i < n) {
        uint32_t bits = 0;
        int taken = 0;
        for (; i < n && taken < 4; ++i) {
            const int32_t v = KuBase64DecodeChar(text[i]);
            if (v < 0)
                continue;
            bits |= uint32_t(v) << (18 - 6 * taken);
            ++taken;
        }
        const int bytes = 6 * taken / 8;
        for (int b = 0; b < bytes; ++b)
            data[out++] = uint8_t(bits >> (16 - 8 * b));
    }
    *length = out;
    return KU_S_OK;
}

uint32_t KuHexEncodeGetRequiredLength(uint32_t n)
{
    return 2 * n + 1;
}

HRESULT KuHexEncode(const uint8_t* data, uint32_t n, char16_t* text, uint32_t* length)
{
    if (!data || !text || !length || n > kMaxEncodeBytes)
        return KU_E_INVALIDARG;
    if (*length < KuHexEncodeGetRequiredLength(n))
        return KU_E_BUFFER_TOO_SMALL;
    for (uint32_t i = 0; i < n; ++i) {
        text[2 * i] = char16_t(kHexDigits[data[i] >> 4]);
        text[2 * i + 1] = char16_t(kHexDigits[data[i] & 15]);
    }
    *length = 2 * n;
    return KU_S_OK;
}

uint32_t KuHexDecodeGetRequiredLength(uint32_t n)
{
    return n / 2 + 1;
}

uint8_t KuHexDigitValue(uint32_t c)
{
    if (c >= '0' && c <= '9')
        return uint8_t(c - '0');
    if (c >= 'A' && c <= 'F')
        return uint8_t(c - 'A' + 10);
    if (c >= 'a' && c <= 'f')
        return uint8_t(c - 'a' + 10);
    return 255;
}

HRESULT KuHexDecode(const char16_t* text, uint32_t n, uint8_t* data, uint32_t* length)
{
    if (!text || !data || !length)
        return KU_E_INVALIDARG;
    if (*length < KuHexDecodeGetRequiredLength(n))
        return KU_E_BUFFER_TOO_SMALL;
    uint32_t out = 0;
    for (uint32_t i = 0; i + 1 < n; i += 2) {
        const uint8_t high = KuHexDigitValue(text[i]);
        const uint8_t low = KuHexDigitValue(text[i + 1]);
        if (high < 16 && low < 16)
            data[out++] = uint8_t((high << 4) | low);
    }
    *length = out;
    return KU_S_OK;
}
