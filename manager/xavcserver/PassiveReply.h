// The passive-mode reply "227 Entering Passive Mode[.] (h1,h2,h3,h4,p1,p2)"
// and the check of its six numbers.
#pragma once

#include <cstdint>
#include <string>

namespace XAVCServer {
namespace PassiveReply {

// Whether line (with its CR LF) is a passive-mode reply; sixNumbers gets the
// text between the parentheses exactly as the server wrote it. Only the
// shape is checked here, not the values.
bool Parse(const std::string& line, std::string& sixNumbers);

// Splits the six numbers; false when one is not 0..255 (at most three
// digits) or the port is 0.
bool Numbers(const std::string& sixNumbers, uint8_t address[4], uint16_t& port);

} // namespace PassiveReply
} // namespace XAVCServer
