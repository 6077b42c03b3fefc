#include "SiteFrame.h"


namespace XAVCServer {
namespace SiteFrame {

uint8_t Checksum(const uint8_t* data, std::size_t length) {
    unsigned sum = 0;
    for (std::size_t i = 0; i < length; ++i) sum += data[i];
    return uint8_t(sum & 0xFF);
}

std::vector<uint8_t> Build(uint8_t c1, uint8_t c2, const std::vector<uint8_t>& data) {
    if (data.size() > kMaxData) return {};
    std::vector<uint8_t> frame;
    frame.reserve(data.size() + 5);
    frame.push_back(0x30);
    frame.push_back(uint8_t(data.size()));
    frame.push_back(c1);
    frame.push_back(c2);
    frame.insert(frame.end(), data.begin(), data.end());
    frame.push_back(Checksum(frame.data(), frame.size()));
    return frame;
}

std::string ControlLine(const uint8_t* frame, std::size_t length) {
    static const char hex[] = "0123456789abcdef";
    std::string line = "SITE DISK 0 0 ";
    line.reserve(line.size() + 2 * length + 2);
    for (std::size_t i = 0; i < length; ++i) {
        line.push_back(hex[frame[i] >> 4]);
        line.push_back(hex[frame[i] & 0x0F]);
    }
    line += "\r\n";
    return line;
}

namespace {

// What base-16 strtol makes of one pair of characters, without calling it:
// a table of digit values, -1 for a character that is not a digit.
struct HexTable {
    int8_t value[256];
    constexpr HexTable() : value() {
        for (int c = 0; c < 256; ++c) value[c] = -1;
        for (int c = '0'; c <= '9'; ++c) value[c] = int8_t(c - '0');
        for (int c = 'a'; c <= 'f'; ++c) value[c] = int8_t(c - 'a' + 10);
        for (int c = 'A'; c <= 'F'; ++c) value[c] = int8_t(c - 'A' + 10);
    }
};
constexpr HexTable kHex;

inline uint8_t PairValue(char a, char b) {
    const int hi = kHex.value[uint8_t(a)];
    const int lo = kHex.value[uint8_t(b)];
    if (hi >= 0) return uint8_t(lo < 0 ? hi : hi * 16 + lo);
    // strtol's rare forms: a blank or a sign before one digit.
    if (lo < 0) return 0;
    switch (a) {
    case ' ': case '\t': case '\n': case '\v': case '\f': case '\r': case '+': return uint8_t(lo);
    case '-': return uint8_t(-lo);
    default: return 0;
    }
}

} // namespace

int DecodeReply(const std::string& line, uint8_t* reply) {
    long count = (long(line.size()) - 6) / 2;
    if (count <= 0) return 0;
    if (count > long(kReplySize)) count = long(kReplySize);
    const char* pairs = line.data() + 4;
    for (long k = 0; k < count; ++k) reply[k] = PairValue(pairs[2 * k], pairs[2 * k + 1]);
    return int(count);
}

void PutLE32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

void PutSpeed(std::vector<uint8_t>& out, int32_t speed) {
    const uint32_t magnitude = speed < 0 ? uint32_t(-int64_t(speed)) : uint32_t(speed);
    out.push_back(uint8_t(magnitude & 0xFF));
    out.push_back(uint8_t((magnitude >> 8) & 0xFF));
    out.push_back(uint8_t(((magnitude >> 16) & 0x7F) | (speed <= 0 ? 0x80 : 0x00)));
}

void PutName(std::vector<uint8_t>& out, const std::string& name) {
    out.insert(out.end(), name.begin(), name.end());
    out.push_back(0);
}

} // namespace SiteFrame
} // namespace XAVCServer
