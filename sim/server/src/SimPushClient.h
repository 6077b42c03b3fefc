#pragma once
// Push side of a simulated production server: the TCP connection that the
// server opens from its own address to the manager's server port, and the
// six push messages it sends there (hello, insert, update, delete, reget,
// network change). The manager never writes on this connection; the only
// keep-alive is the hello, repeated before the manager's silence limit.
//
// Framing: command byte (0..5), total length big-endian 16-bit including the
// 3-byte header (3..515), then the payload.

#include <QByteArray>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

class SimPushClient {
public:
    enum Command : uint8_t {
        Hello = 0,
        Insert = 1,
        Update = 2,
        Delete = 3,
        Reget = 4,
        NetworkChange = 5,
    };
    static constexpr int kFileEntrySize = 432;
    static constexpr int kMaxPayload = 512;

    struct Options {
        QString managerHost = QStringLiteral("127.0.0.1");
        uint16_t managerPort = 50000;
        // Own address of the server; the connection is bound to it.
        QString sourceAddress = QStringLiteral("127.0.0.2");
        // Serial number sent in the hello (top byte: model code, 21 RXC7100).
        uint32_t serial = 0x15000001u;
        // Period of the keep-alive hello (the manager gives up after 10 s).
        int helloIntervalMs = 5000;
    };

    explicit SimPushClient(const Options& options);
    ~SimPushClient();
    SimPushClient(const SimPushClient&) = delete;
    SimPushClient& operator=(const SimPushClient&) = delete;

    const Options& options() const { return m_options; }

    // Binds to the source address and connects; false with errorText() set.
    bool connectToManager();
    // Shuts the connection down and closes it (stops the keep-alive first).
    void close();
    bool isOpen() const { return m_fd.load() >= 0; }
    QString errorText() const;

    // Repeats the hello every helloIntervalMs until stopKeepAlive or close.
    void startKeepAlive();
    void stopKeepAlive();

    // The messages. False when the connection is not open or a send failed.
    bool sendHello();
    bool sendHello(uint32_t serial);
    bool sendShortHello();                       // payload of 1 byte: model 18
    bool sendInsert(const QByteArray& entry);    // 432 bytes (more is sent as is)
    bool sendUpdate(const QByteArray& entry);
    bool sendDelete(int32_t fileNumber);
    bool sendReget();
    bool sendNetworkChange();

    // A whole message as bytes (for tests that need odd framing).
    static QByteArray frame(uint8_t command, const QByteArray& payload);
    // Sends bytes as they are; with splitAt > 0 the first splitAt bytes go
    // out alone and the rest after pauseMs (separate TCP segments).
    bool sendRaw(const QByteArray& bytes, int splitAt = 0, int pauseMs = 0);

    // Waits until the manager closes the connection (EOF or reset); true
    // when it did within timeoutMs.
    bool waitClosedByPeer(int timeoutMs);

    // Messages sent since construction (all kinds).
    uint64_t sentCount() const { return m_sent.load(); }

private:
    bool send(uint8_t command, const QByteArray& payload);
    bool writeAll(const char* data, int size);
    void keepAliveLoop();

    Options m_options;
    std::atomic<int> m_fd{-1};
    std::mutex m_sendLock;
    mutable std::mutex m_errorLock;
    QString m_error;
    std::thread m_keepAlive;
    std::mutex m_kaLock;
    std::condition_variable m_kaCond;
    bool m_kaStop = false;
    std::atomic<uint64_t> m_sent{0};
};
