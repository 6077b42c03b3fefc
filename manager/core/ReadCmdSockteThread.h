#pragma once
// Reader thread of one controller connection: cuts the byte stream into
// frame bodies and hands each to the client object, in this thread.

#include <QThread>

#include <atomic>

#include <QElapsedTimer>

#include "ProtocolFrame.h"

class ICmdSocketCallback;

class ReadCmdSockteThread : public QThread {
    Q_OBJECT
public:
    ReadCmdSockteThread();
    ~ReadCmdSockteThread() override;

    void setCallback(ICmdSocketCallback *callback) { m_callback = callback; }
    void setSocket(int socket) { m_socket = socket; }
    // Until markIdentified(): the connection ends when it has not identified
    // within timeoutMs or announces or buffers more than maxBytes.
    void setIdentifyLimits(int timeoutMs, qint64 maxBytes)
    {
        m_identifyTimeoutMs = timeoutMs;
        m_unidentifiedBytes = maxBytes;
    }
    void markIdentified() { m_identified.store(true); }
    // Set before the owner shuts the socket down: the reader then ends
    // without reporting onSocketClosed.
    void requestStop() { m_stop.store(true); }
    bool stopRequested() const { return m_stop.load(); }

protected:
    void run() override;

private:
    ICmdSocketCallback *m_callback = nullptr;
    int m_socket = -1;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_identified{false};
    int m_identifyTimeoutMs = -1;   // none
    qint64 m_unidentifiedBytes = -1;  // none
    qvr::FrameReader m_reader;

    // Waits for bytes while the connection has not identified; false when
    // its time is up (or the wait failed).
    bool waitWhileUnidentified(const QElapsedTimer &since);
    bool unidentifiedTooLarge() const;
};
