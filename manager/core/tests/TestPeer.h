#pragma once
// A blocking loopback peer for the manager's command port, with bounded
// waits everywhere.

#include <QByteArray>
#include <QString>

#include <functional>

#include "ProtocolFrame.h"

// Runs the Qt event loop until pred holds or ms have passed.
bool waitUntil(const std::function<bool()> &pred, int ms = 5000);

// A port below the ephemeral range that was free a moment ago.
int freeTcpPort();

class TestPeer {
public:
    TestPeer() = default;
    ~TestPeer();
    TestPeer(const TestPeer &) = delete;
    TestPeer &operator=(const TestPeer &) = delete;

    bool connectTo(int port, const char *address = "127.0.0.1");
    void close();
    bool isOpen() const { return m_fd >= 0; }
    int localPort() const;

    bool sendRaw(const QByteArray &bytes);
    bool sendBytewise(const QByteArray &bytes);
    // A request frame; returns its request id.
    QString sendRequest(qint16 id, const QByteArray &payload = QByteArray());

    enum class Read { Frame, Timeout, Closed };
    // Next frame (pumping the Qt event loop while waiting).
    Read readFrame(qvr::Frame *frame, int ms = 5000);
    // True when the manager closed the connection within ms (bytes that
    // arrive before the end are returned in *trailing).
    bool waitClosed(int ms = 5000, QByteArray *trailing = nullptr);

private:
    int m_fd = -1;
    qvr::FrameReader m_reader{qvr::kMaxResponseBody};  // reads what the manager sends
};

QByteArray identifyPayload(const QString &identity, qint32 kind = 1);
