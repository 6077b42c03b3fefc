#pragma once
// Reader thread of one controller connection: cuts the byte stream into
// frame bodies and hands each to the client object, in this thread.

#include <QThread>

#include <atomic>

#include "ProtocolFrame.h"

class ICmdSocketCallback;

class ReadCmdSockteThread : public QThread {
    Q_OBJECT
public:
    ReadCmdSockteThread();
    ~ReadCmdSockteThread() override;

    void setCallback(ICmdSocketCallback *callback) { m_callback = callback; }
    void setSocket(int socket) { m_socket = socket; }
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
    qvr::FrameReader m_reader;
};
