// Non-blocking socket primitives shared by every connection of the server
// protocol. Time-outs in seconds; -1 means the default read time-out.
#pragma once

#include <atomic>
#include <cstdint>

struct sockaddr_in;

namespace XAVCServer {

using SocketHandle = int;
constexpr SocketHandle kInvalidSocket = -1;

namespace SocketHelper {

// One receive of up to size bytes. Count > 0, 0 when the peer closed (or the
// receive failed at once), -1 when nothing came within the time-out or the
// wait failed.
int32_t ReadNBSocket(SocketHandle s, char* buffer, int32_t size, int32_t timeoutSec);
// Same, with the time-out in milliseconds (negative: the default).
int32_t ReadNBSocketMs(SocketHandle s, char* buffer, int32_t size, int32_t timeoutMs);
// Sends until all bytes are gone or a wait fails; returns the bytes sent
// (callers compare with length), -1 when the first send fails outright.
int32_t WriteNBSocket(SocketHandle s, const char* data, int32_t length);
// Connects a non-blocking socket; the caller closes it on failure. With a
// stop flag the wait also ends soon after the flag is set.
bool ConnectSocket(SocketHandle s, const sockaddr_in& address, const std::atomic<bool>* stop = nullptr);

// Helpers for the connection classes.
SocketHandle CreateNonBlockingTcpSocket(int& errorCode);
// Drops the connection: shutdown, then close. Returns 0 or the close error.
int CloseSocket(SocketHandle s);

} // namespace SocketHelper
} // namespace XAVCServer
