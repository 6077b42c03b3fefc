#pragma once
// Passive data connection of a simulated server: a listener on the server's
// own address and a free port, announced in the 227 reply, that accepts the
// manager's one connection for one transfer.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

class SimDataChannel {
public:
    SimDataChannel() = default;
    ~SimDataChannel();
    SimDataChannel(const SimDataChannel&) = delete;
    SimDataChannel& operator=(const SimDataChannel&) = delete;

    // Listens on address and a free port.
    bool Listen(const std::string& address);
    uint16_t Port() const { return m_port; }
    bool Listening() const { return m_listener >= 0; }
    // The "227 Entering Passive Mode (h1,h2,h3,h4,p1,p2)" reply line with CR LF.
    std::string PassiveReply() const;
    // Waits for the connection (bounded); the listener closes either way.
    // Returns the connected socket or -1.
    int Accept(int timeoutMs);
    // As Accept, waiting in short slices and giving up when stop() says so.
    int Accept(int timeoutMs, const std::function<bool()>& stop);
    void Close();

    static bool SendAll(int fd, const void* data, std::size_t size);
    // Connects to host:port within timeoutMs (active mode); -1 on failure.
    static int Connect(const std::string& host, uint16_t port, int timeoutMs);
    // Receives up to size bytes, waiting in slices until stop() or idleMs
    // without data. >0 count, 0 orderly end, -1 reset or error, -2 no data in time or stopped.
    static long ReceiveSome(int fd, void* buffer, std::size_t size, int idleMs, const std::function<bool()>& stop);
    // Ends a connection with a reset, as a cut line looks to the peer.
    static void ResetSocket(int fd);
    // Shutdown, then close.
    static void CloseSocket(int fd);

private:
    int m_listener = -1;
    uint16_t m_port = 0;
    std::string m_address;
};
