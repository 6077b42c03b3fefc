#include "ValueParsers.h"

#include <cstdlib>
#include <cstring>

const VideoFormatEntry kVideoFormatTable[51] = {
    {"720x480@60i", 0x00},      {"720x576@50i", 0x01},      {"1920x1080@60i", 0x02},   {"1920x1080@50i", 0x03},
    {"1920x1080@30p", 0x04},    {"1920x1080@25p", 0x05},    {"1920x1080@24p", 0x06},   {"1920x1080@30psf", 0x07},
    {"1920x1080@25psf", 0x08},  {"1920x1080@24psf", 0x09},  {"1280x720@60p", 0x0A},    {"1280x720@50p", 0x0B},
    {"1280x720@30p", 0x0C},     {"1280x720@25p", 0x0D},     {"1280x720@24p", 0x0E},    {"720x512@60i", 0x10},
    {"720x608@50i", 0x11},      {"2048x1080@60i", 0x12},    {"2048x1080@50i", 0x13},   {"2048x1080@30p", 0x14},
    {"2048x1080@25p", 0x15},    {"2048x1080@24p", 0x16},    {"2048x1080@30psf", 0x17}, {"2048x1080@25psf", 0x18},
    {"2048x1080@24psf", 0x19},  {"1920x1080@60p_a", 0x20},  {"1920x1080@60p_b", 0x21}, {"1920x1080@60p_d", 0x22},
    {"1920x1080@50p_a", 0x23},  {"1920x1080@50p_b", 0x24},  {"1920x1080@50p_d", 0x25}, {"2048x1080@60p_a", 0x26},
    {"2048x1080@60p_b", 0x27},  {"2048x1080@60p_d", 0x28},  {"2048x1080@50p_a", 0x29}, {"2048x1080@50p_b", 0x2A},
    {"2048x1080@50p_d", 0x2B},  {"3840x2160@60p_a", 0x50},  {"3840x2160@60p_b", 0x51}, {"3840x2160@50p_a", 0x54},
    {"3840x2160@50p_b", 0x55},  {"3840x2160@30p", 0x58},    {"3840x2160@25p", 0x5A},   {"3840x2160@24p", 0x5C},
    {"4096x2160@60p_a", 0x60},  {"4096x2160@60p_b", 0x61},  {"4096x2160@50p_a", 0x64}, {"4096x2160@50p_b", 0x65},
    {"4096x2160@30p", 0x68},    {"4096x2160@25p", 0x6A},    {"4096x2160@24p", 0x6C},
};

const CodecPresetEntry kCodecPresetTable[24] = {
    {"custom", 0x00},      {"Plenar50", 0x01},     {"Plenar40", 0x02},     {"Plenar30", 0x03},
    {"BorlixHD422", 0x10}, {"BorlixHD", 0x11},     {"BorlixHDLP", 0x12},   {"BorlixEXSP", 0x20},
    {"BorlixEXHQ", 0x21},  {"XAVCI100", 0x30},     {"XAVCI50", 0x31},      {"XAVCL50", 0x32},
    {"XAVCL35", 0x33},     {"XAVCL25", 0x34},      {"XAVC4KI600", 0x40},   {"XAVC4KI960", 0x41},
    {"XAVCPRXYHP", 0x50},  {"XAVCPRXYL12", 0x51},  {"XAVCPRXYL9", 0x52},   {"XAVCPRXYL3", 0x53},
    {"XAVCPRXYL1HQ", 0x54}, {"XAVCPRXYL1SQ", 0x55}, {"XAVCPRXYL1LQ", 0x56}, {"XAVCS50", 0x57},
};

namespace {

// Copies up to the stop character (or the end), at most limit characters;
// returns the number copied and leaves *at at the stop character.
size_t CopyField(const char*& at, char stop, char* out, size_t limit)
{
    size_t n = 0;
    while (*at && *at != stop && n < limit)
        out[n++] = *at++;
    out[n] = '\0';
    return n;
}

} // namespace

long ReadAnyBase(const char* text)
{
    return text ? std::strtol(text, nullptr, 0) : 0;
}

long ReadHex(const char* text)
{
    return text ? std::strtol(text, nullptr, 16) : 0;
}

long ReadDecimal(const char* text)
{
    return text ? std::strtol(text, nullptr, 10) : 0;
}

int MatchOption(const char* name, const char* word)
{
    return name && word && std::strcmp(name, word) == 0 ? 1 : 0;
}

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 0;
}

int64_t FileSize(FILE* file)
{
    if (!file || std::fseek(file, 0, SEEK_END) != 0)
        return 0;
    const int64_t size = ftello(file);
    std::fseek(file, 0, SEEK_SET);
    return size < 0 ? 0 : size;
}

int ParseVideoInfo(const char* text, int* width, int* height, int* depth)
{
    int w = 1920, h = 1080, d = 0;
    if (text) {
        const char* at = text;
        char field[16];
        size_t n = CopyField(at, 'x', field, 15);
        if (n > 0 && *at == 'x') {
            w = static_cast<int>(ReadAnyBase(field));
            ++at;
        }
        n = CopyField(at, '_', field, 15);
        if (n > 0 && *at == '_') {
            h = static_cast<int>(ReadAnyBase(field));
            ++at;
        }
        n = CopyField(at, '\0', field, 15);
        if (n > 0 && *at == '\0') {
            const long bits = ReadAnyBase(field);
            d = bits == 10 ? 2 : bits == 12 ? 4 : 0;
        }
    }
    if (width)
        *width = w;
    if (height)
        *height = h;
    if (depth)
        *depth = d;
    return 0;
}

int VideoFormatCodeOf(const char* name)
{
    if (!name)
        return -1;
    for (const VideoFormatEntry& e : kVideoFormatTable)
        if (std::strcmp(e.name, name) == 0)
            return e.code;
    return -1;
}

bool IsVideoFormatCode(long code)
{
    for (const VideoFormatEntry& e : kVideoFormatTable)
        if (e.code == code)
            return true;
    return false;
}

int ParsePortFormat(const char* text, int* port, int* format, int* value)
{
    if (!text)
        return -1;
    const char* at = text;
    char field[32];
    if (CopyField(at, ',', field, 31) == 0)
        return -1;
    if (port)
        *port = static_cast<int>(ReadAnyBase(field));
    if (*at != ',')
        return 0;
    ++at;
    CopyField(at, ',', field, 31);
    const int named = VideoFormatCodeOf(field);
    if (named >= 0) {
        if (format)
            *format = named;
    } else if (format && *format == kNoFormat) {
        const long code = ReadAnyBase(field);
        if (!IsVideoFormatCode(code)) {
            std::fprintf(stderr, "invalid format name (%s)\n", field);
            return -2;
        }
        *format = static_cast<int>(code);
    }
    if (*at == ',') {
        ++at;
        if (CopyField(at, ',', field, 31) > 0 && value)
            *value = static_cast<int>(ReadAnyBase(field));
    }
    return 0;
}

int ParseAddrValues(const char* text, uint32_t* address, uint32_t* value1, uint32_t* value2, uint32_t* value3)
{
    if (!text)
        return -1;
    const char* at = text;
    char field[32];
    if (CopyField(at, ',', field, 31) == 0)
        return -1;
    const uint32_t a = static_cast<uint32_t>(ReadHex(field));
    if (a == 0) {
        std::fprintf(stderr, "Address %x is not permitted\n", a);
        return -1;
    }
    uint32_t v[3] = {};
    for (int k = 0; k < 2; ++k) {
        if (*at != ',')
            return -1;
        ++at;
        if (CopyField(at, ',', field, 31) == 0)
            return -1;
        v[k] = static_cast<uint32_t>(ReadAnyBase(field));
    }
    v[2] = v[1];
    if (*at == ',') {
        ++at;
        if (CopyField(at, ',', field, 31) > 0)
            v[2] = static_cast<uint32_t>(ReadAnyBase(field));
    }
    if (address)
        *address = a;
    if (value1)
        *value1 = v[0];
    if (value2)
        *value2 = v[1];
    if (value3)
        *value3 = v[2];
    return 0;
}

int32_t ParseTimecodeText(const char* text)
{
    if (!text)
        return -1;
    const size_t length = std::strlen(text);
    if (length != 11 && length != 12)
        return -1;
    if (text[2] != ':' || text[5] != ':' || text[8] != ':')
        return -2;
    unsigned v[4];
    for (int k = 0; k < 4; ++k)
        v[k] = static_cast<unsigned>((text[3 * k] - '0') * 10 + (text[3 * k + 1] - '0'));
    if (v[0] > 23 || v[1] > 59 || v[2] > 59 || v[3] > 29)
        return -4;
    uint32_t frames = v[3];
    if (length == 12 && text[11] == '*')
        frames |= 0x80;
    return static_cast<int32_t>(v[0] << 24 | v[1] << 16 | v[2] << 8 | frames);
}

uint32_t BinToBcdTimecode(uint32_t timecode)
{
    if (timecode == 0xFFFFFFFFu)
        return timecode;
    uint32_t out = 0;
    for (int k = 0; k < 4; ++k) {
        const uint32_t b = (timecode >> (8 * k)) & 0x3F;
        out |= ((b / 10) << 4 | (b % 10)) << (8 * k);
    }
    return out;
}

int LowestSetBit(uint32_t mask)
{
    for (int k = 0; k < 32; ++k)
        if (mask & (1u << k))
            return k;
    return -1;
}

long CodecFormatOf(const char* text)
{
    if (!text)
        return 0;
    for (const CodecPresetEntry& e : kCodecPresetTable)
        if (std::strcmp(e.name, text) == 0)
            return e.code;
    return ReadHex(text);
}

int FormatWidth(int c)
{
    if (c == 0 || c == 1 || c == 16 || c == 17)
        return 720;
    if ((c >= 2 && c <= 9) || (c >= 32 && c <= 37))
        return 1920;
    if (c >= 10 && c <= 14)
        return 1280;
    if ((c >= 18 && c <= 25) || (c >= 38 && c <= 43))
        return 2048;
    if (c >= 80 && c <= 92)
        return 3840;
    if (c >= 96 && c <= 108)
        return 4096;
    return 0;
}

int FormatHeight(int c)
{
    if (c == 0)
        return 480;
    if (c == 1)
        return 576;
    if ((c >= 2 && c <= 9) || (c >= 18 && c <= 25) || (c >= 32 && c <= 43))
        return 1080;
    if (c >= 10 && c <= 14)
        return 720;
    if (c == 16)
        return 512;
    if (c == 17)
        return 608;
    if ((c >= 80 && c <= 92) || (c >= 96 && c <= 108))
        return 2160;
    return 0;
}

int FormatFrameRate(int c)
{
    switch (c) {
    case 1: case 3: case 5: case 8: case 17: case 19: case 21: case 24: case 90: case 106: return 25;
    case 6: case 9: case 22: case 25: case 92: case 108: return 24;
    case 10: case 32: case 33: case 34: case 38: case 39: case 40: case 80: case 81: case 96: case 97: return 60;
    case 11: case 35: case 36: case 37: case 41: case 42: case 43: case 84: case 85: case 100: case 101: return 50;
    default: return 30;
    }
}

int IsFrameFormat(int c)
{
    switch (c) {
    case 5: case 6: case 10: case 11: case 21: case 22: case 80: case 81: case 84: case 85: case 90: case 92:
    case 96: case 97: case 100: case 101: case 106: case 108:
        return 1;
    default:
        return c >= 32 && c <= 43 ? 1 : 0;
    }
}

int Is50HzFamily(int c)
{
    switch (c) {
    case 1: case 3: case 5: case 8: case 11: case 13: case 17: case 19: case 21: case 24: case 35: case 36: case 37:
    case 84: case 85: case 100: case 101:
        return 1;
    default:
        return 0;
    }
}

uint32_t FrameBytes(int width, int height, int depth, int kind)
{
    const uint64_t w = static_cast<uint64_t>(width < 0 ? 0 : width), h = static_cast<uint64_t>(height < 0 ? 0 : height);
    uint64_t bytes = 0;
    if (depth == 0)
        bytes = kind == 0 ? 2 * w * h : kind == 1 ? 3 * w * h : kind == 3 ? 4 * w * h : 0;
    else if (depth == 2)
        bytes = kind == 0 ? ((2 * w + 2) / 3) * 4 * h : kind == 1 ? 4 * w * h : kind == 3 ? 16 * w * h / 3 : 0;
    else if (depth == 4)
        bytes = kind == 0 ? 4 * w * h : kind == 1 ? 6 * w * h : 0;
    return bytes > 0xFFFFFFFFu ? 0 : static_cast<uint32_t>(bytes);
}
