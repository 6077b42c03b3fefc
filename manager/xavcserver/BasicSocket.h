// Common base of the control and data connections: one non-blocking TCP
// socket, a 1024-byte receive buffer, and line and character reads.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "SocketHelper.h"

namespace XAVCServer {

class BasicSocket {
public:
    BasicSocket();
    virtual ~BasicSocket();
    BasicSocket(const BasicSocket&) = delete;
    BasicSocket& operator=(const BasicSocket&) = delete;

    // Writes all bytes; the length, or -1 after " write error".
    virtual int32_t WriteLine(const char* data, int32_t length);
    // One receive straight from the socket, past the receive buffer.
    virtual int32_t Read(char* buffer, int32_t size);
    // Exactly count characters: count, fewer when the peer closes, -1 on error.
    virtual int32_t ReadChars(char* buffer, int32_t count);
    // One line up to and including CR LF. >0 read, 0 closed before the first
    // character, -1 read failure or a line longer than the line cap (text unchanged).
    virtual int32_t ReadLine(std::string& text, bool trim, int32_t timeoutSec = -1);
    // One line of at most size - 1 characters, NUL-terminated.
    virtual int32_t ReadLineBuffer(char* buffer, int32_t size);
    virtual std::string Trim(const std::string& text);
    virtual std::string GetHostAddress();
    // Closes the socket and drops bytes not yet read; false when close failed.
    virtual bool Close();
    // Ends the connection for both directions without closing the socket,
    // so that a read or write waiting on it in another thread returns at
    // once; Close() still releases it. A connect under way ends too, and
    // the object opens nothing any more.
    void Shutdown();
    bool IsShutDown() const { return m_shutdown.load(); }
    // 1 with the next character, 0 closed, -1 failure.
    virtual int32_t ReadCh(char& ch, int32_t timeoutSec = -1);

    bool IsOpen() const { return m_socket != kInvalidSocket; }
    // Bytes already received but not yet read (a line may wait there).
    bool HasUnread() const { return m_unread > 0; }

    // Bulk read: bytes left in the receive buffer first, else one receive
    // waiting at most timeoutMs (negative: the default). >0 count, 0 the
    // peer closed in order, -1 a reset, an error or no data in time.
    int32_t ReadBlock(char* buffer, int32_t size, int32_t timeoutMs = -1);

    // Line read with the time-out in milliseconds (negative: the default).
    // The time-out holds for the whole line, however slowly its bytes come;
    // with a stop flag the wait also ends within a short slice of it being
    // set (-1, as for a time-out).
    int32_t ReadLineMs(std::string& text, bool trim, int32_t timeoutMs,
                       const std::atomic<bool>* stop = nullptr);

    // Every read and write from now on ends (-1) once ms have passed, however
    // the peer paces its bytes. Negative: no overall deadline.
    void SetDeadline(int32_t ms);

protected:
    int32_t ReadChMs(char& ch, int32_t timeoutMs);
    // The wait a read may take: timeoutMs (negative: the default) cut to what
    // is left of the deadline; -1 once the deadline has passed.
    int32_t WaitWithinDeadline(int32_t timeoutMs, const char* tag) const;
    bool DeadlinePassed() const;
    void AdoptSocket(SocketHandle s);      // takes a connected socket
    void DiscardUnread();

    SocketHandle m_socket = kInvalidSocket;
    std::atomic<bool> m_shutdown{false};
    std::string m_hostAddress;
    int32_t m_unread = 0;
    // A whole status reply line (about 4,100 characters) fits: one receive
    // a poll instead of five.
    char m_buffer[8192];
    int32_t m_cursor = 0;
    int64_t m_deadlineMs = -1;  // steady clock, -1: none
};

} // namespace XAVCServer
