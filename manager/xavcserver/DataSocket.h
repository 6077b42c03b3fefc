// Passive data connection, opened through a control connection with PASV.
#pragma once

#include "BasicSocket.h"

namespace XAVCServer {

class ControlSocket;

class DataSocket : public BasicSocket {
public:
    // The control connection is not owned; it must outlive this object.
    explicit DataSocket(ControlSocket* control);
    ~DataSocket() override = default;

    // PASV on the control connection, then connect to the control
    // connection's host on the port of the 227 reply.
    virtual bool Open();

    ControlSocket* m_pControlSocket;
};

} // namespace XAVCServer
