#include "PassiveReply.h"

#include <cctype>
#include <cstring>

namespace XAVCServer {
namespace PassiveReply {

namespace {
bool Digit(char c) { return c >= '0' && c <= '9'; }
} // namespace

bool Parse(const std::string& line, std::string& sixNumbers) {
    static const char head[] = "227 Entering Passive Mode";
    const std::size_t n = line.size();
    std::size_t at = sizeof head - 1;
    if (n < at || line.compare(0, at, head) != 0) return false;
    if (at < n && line[at] == '.') ++at;
    while (at < n && std::isspace(static_cast<unsigned char>(line[at]))) ++at;
    if (at >= n || line[at] != '(') return false;
    const std::size_t begin = ++at;
    for (int group = 0; group < 6; ++group) {
        if (group > 0) {
            if (at >= n || line[at] != ',') return false;
            ++at;
        }
        const std::size_t digits = at;
        while (at < n && Digit(line[at])) ++at;
        if (at == digits) return false;
    }
    const std::size_t end = at;
    if (line.compare(end, std::string::npos, ")\r\n") != 0) return false;
    sixNumbers = line.substr(begin, end - begin);
    return true;
}

bool Numbers(const std::string& sixNumbers, uint8_t address[4], uint16_t& port) {
    unsigned values[6];
    std::size_t at = 0;
    const std::size_t n = sixNumbers.size();
    for (int group = 0; group < 6; ++group) {
        if (group > 0) {
            if (at >= n || sixNumbers[at] != ',') return false;
            ++at;
        }
        const std::size_t digits = at;
        unsigned v = 0;
        while (at < n && Digit(sixNumbers[at])) {
            if (at - digits >= 3) return false;
            v = v * 10 + unsigned(sixNumbers[at] - '0');
            ++at;
        }
        if (at == digits || v > 255) return false;
        values[group] = v;
    }
    if (at != n) return false;
    for (int i = 0; i < 4; ++i) address[i] = uint8_t(values[i]);
    port = uint16_t(values[4] * 256 + values[5]);
    return port != 0;
}

} // namespace PassiveReply
} // namespace XAVCServer
