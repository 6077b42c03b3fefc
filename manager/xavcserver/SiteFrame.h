// The SITE DISK parameter frame: 0x30, data count, two command bytes, data,
// checksum; sent as lower-case hexadecimal after "SITE DISK 0 0 ".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace XAVCServer {
namespace SiteFrame {

constexpr std::size_t kMaxData = 255;
constexpr std::size_t kReplySize = 1024;

// Modulo-256 sum of a byte range.
uint8_t Checksum(const uint8_t* data, std::size_t length);
// Whole frame for c1 c2 and data; empty when data exceeds 255 bytes.
std::vector<uint8_t> Build(uint8_t c1, uint8_t c2, const std::vector<uint8_t>& data);
// "SITE DISK 0 0 " + hex pairs + CR LF.
std::string ControlLine(const uint8_t* frame, std::size_t length);
// Decodes the hex pairs after "200 " into reply (at most 1024 bytes); the
// count decoded. Bytes beyond it are left as the caller preset them.
int DecodeReply(const std::string& line, uint8_t* reply);

// Appenders used to compose data bytes.
void PutLE32(std::vector<uint8_t>& out, uint32_t value);
// Speed in thousandths of normal: magnitude bits 0..7, 8..15, then bits
// 16..22 with bit 7 set when the speed is 0 or negative.
void PutSpeed(std::vector<uint8_t>& out, int32_t speed);
void PutName(std::vector<uint8_t>& out, const std::string& name);  // name and 00

} // namespace SiteFrame
} // namespace XAVCServer
