// A simulated remote file server for "ipe:" addresses: serves the files of
// one folder over the server protocol on a loopback address, one thread per
// client, with fault modes that tests switch on.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace simipe {

enum class Fault {
    None,
    // A read reply stops after half its data and the connection closes.
    CloseMidReply,
    // Requests get no reply at all.
    Stall,
    // A read reply announces (and sends) more bytes than were asked for.
    WrongLength,
    // Length and read requests are refused as for an unknown file id.
    UnknownFileId,
};

bool ParseFault(const std::string& text, Fault& fault);

class IpeFileServer
{
public:
    // Serves the files below root.
    explicit IpeFileServer(std::string root);
    ~IpeFileServer();
    IpeFileServer(const IpeFileServer&) = delete;
    IpeFileServer& operator=(const IpeFileServer&) = delete;

    // Listens on address; port 0 takes a free one. False when it cannot.
    bool Start(const std::string& address, uint16_t port = 0);
    void Stop();
    uint16_t Port() const { return m_port; }
    const std::string& Address() const { return m_address; }

    // The fault hits every request after the first afterRequests of each
    // connection.
    void SetFault(Fault fault, int afterRequests = 0);
    // Connections accepted and requests answered so far.
    int Connections() const { return m_connections; }
    int Requests() const { return m_requests; }
    int Disconnects() const { return m_disconnects; }
    int Closes() const { return m_closes; }

    static constexpr int kMaxClients = 32;
    static constexpr uint32_t kMaxPath = 4096;
    static constexpr uint64_t kMaxRead = 64u << 20;

private:
    void AcceptLoop();
    void Serve(int client);
    bool Wait(int fd);

    std::string m_root;
    std::string m_address;
    uint16_t m_port = 0;
    int m_listener = -1;
    int m_stopEvent = -1;
    std::atomic<bool> m_stopping{false};
    std::atomic<Fault> m_fault{Fault::None};
    std::atomic<int> m_faultAfter{0};
    std::atomic<int> m_connections{0};
    std::atomic<int> m_requests{0};
    std::atomic<int> m_disconnects{0};
    std::atomic<int> m_closes{0};
    std::thread m_acceptor;
    std::mutex m_clientsLock;
    std::vector<std::thread> m_clients;
    std::vector<int> m_clientSockets;
};

} // namespace simipe
