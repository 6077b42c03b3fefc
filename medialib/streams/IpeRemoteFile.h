// Files of remote file servers, reached through "ipe://host:port/path"
// addresses: one TCP connection per server, shared by every open file of
// that server, and the server's small binary protocol (open, length, read,
// close, disconnect; big-endian integers, 16-bit command codes and status).
//
// Every request has a deadline and can be stopped; a connection that fails
// (closed, stalled, or answering out of protocol) fails every file open on
// it and is never used again, and the next open of that server connects anew.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "fileio/_KuString.h"

// Command codes of the protocol.
enum IpeRemoteCommand : uint16_t {
    kIpeRemoteOpen = 1,
    kIpeRemoteLength = 2,
    kIpeRemoteRead = 3,
    kIpeRemoteClose = 5,
    kIpeRemoteDisconnect = 6,
};

// The longest path a request carries.
constexpr uint32_t kIpeRemoteMaxPath = 4096;

// The byte channel under a connection; the socket in use, a memory channel
// in the fuzz target.
class IpeTransport
{
public:
    using Clock = std::chrono::steady_clock;
    virtual ~IpeTransport() = default;
    // All bytes, or false (failure, stop, deadline).
    virtual bool Send(const uint8_t* data, std::size_t size, Clock::time_point deadline) = 0;
    // Exactly size bytes, or false (end of stream, failure, stop, deadline).
    virtual bool Receive(uint8_t* data, std::size_t size, Clock::time_point deadline) = 0;
    // Wakes every wait at once; later calls fail.
    virtual void Stop() = 0;
};

class IpeConnection
{
public:
    IpeConnection(std::string key, std::unique_ptr<IpeTransport> transport);
    ~IpeConnection();

    // The file id, or -1 when the server refused the path or the connection
    // failed (Broken() tells which).
    int32_t Open(const std::string& path);
    // -1 when not known.
    int64_t Length(int32_t fileId);
    // True only when exactly size bytes were delivered.
    bool Read(int32_t fileId, void* buffer, uint64_t offset, uint32_t size, uint32_t* delivered);
    void Close(int32_t fileId);
    void Disconnect();
    void Stop();
    bool Broken() const { return m_broken; }
    const std::string& Key() const { return m_key; }

    // Files open on this connection; guarded by the registry lock.
    int32_t uses = 0;

private:
    bool Send(const std::string& request, IpeTransport::Clock::time_point deadline);
    bool ReceiveStatus(uint16_t& status, IpeTransport::Clock::time_point deadline);
    bool Receive64(uint64_t& value, IpeTransport::Clock::time_point deadline);
    void Fail(const char* what);

    std::string m_key;
    std::unique_ptr<IpeTransport> m_transport;
    std::mutex m_command;
    std::atomic<bool> m_broken{false};
};

// The source of an "ipe:" handle.
struct IpeRemoteFile
{
    int32_t fileId = -1;
    std::shared_ptr<IpeConnection> connection;
    std::string key;
};

// Splits ipe://host:port/path; false for other forms.
bool IpeSplitRemoteUrl(const std::string& url, std::string& host, std::string& port, std::string& path);

std::shared_ptr<IpeRemoteFile> IpeRemoteOpen(const _KuString& url);
int64_t IpeRemoteLength(IpeRemoteFile& file);
bool IpeRemoteRead(IpeRemoteFile& file, void* buffer, uint64_t offset, uint32_t size, uint32_t* delivered);
void IpeRemoteClose(IpeRemoteFile& file);

// The longest a request and its reply may take (15 s unless set).
void IpeSetRemoteDeadline(std::chrono::milliseconds deadline);
std::chrono::milliseconds IpeRemoteDeadline();
// Stops every connection of the process: requests that wait end at once
// with an error.
void IpeRemoteStopAll();
// Connections alive now (tests).
std::size_t IpeRemoteConnectionCount();

// The lock of the "ipe:" registry, which the HTTP proxy settings share.
std::mutex& IpeProxyLock();
