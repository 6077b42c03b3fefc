#include "DataSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include "ControlSocket.h"
#include "PassiveReply.h"
#include "ProtocolSettings.h"
#include "ReplyReader.h"
#include "XAVCServerLog.h"

namespace XAVCServer {

DataSocket::DataSocket(ControlSocket* control) : m_pControlSocket(control) {}

bool DataSocket::Open() {
    static const char* tag = "DataSocket::Open";
    Log(LogInfo, tag, "Called");
    if (!m_pControlSocket) {
        Log(LogError, tag, "m_pControlSocket NULL");
        return false;
    }
    if (IsOpen()) BasicSocket::Close();
    static const char pasv[] = "PASV\r\n";
    if (m_pControlSocket->WriteLine(pasv, int32_t(sizeof pasv - 1)) < 0) {
        Log(LogError, tag, "send error");
        return false;
    }

    ReplyReader reader(*m_pControlSocket, -1);
    long port = -1;
    for (;;) {
        std::string line;
        if (reader.Next(line) <= 0) break;
        // A refusal will not be followed by a 227: give up at once.
        if (line[0] == '4' || line[0] == '5') break;
        std::string six;
        if (!PassiveReply::Parse(line, six)) continue;
        // Numbers out of range do not name a port; take no part of them.
        uint8_t unused[4];
        uint16_t p = 0;
        if (PassiveReply::Numbers(six, unused, p)) port = p;
        break;
    }
    if (port < 0) {
        Log(LogError, tag, "PASV Receive error");
        return false;
    }

    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(port));
    if (::inet_pton(AF_INET, m_pControlSocket->GetHostAddress().c_str(), &addr.sin_addr) != 1) {
        Log(LogError, tag, "Connect error");
        return false;
    }
    int err = 0;
    SocketHandle s = SocketHelper::CreateNonBlockingTcpSocket(err);
    if (s == kInvalidSocket) {
        if (err < 0)
            Log(LogError, "DataSocket::Open ", "ioctlsocket error");
        else
            Log(LogError, tag, WithCode("create socket err", err));
        return false;
    }
    if (!SocketHelper::ConnectSocket(s, addr)) {
        Log(LogError, tag, "Connect error");
        SocketHelper::CloseSocket(s);
        return false;
    }
    AdoptSocket(s);
    // A peer that paces its bytes must not hold the transfer for good.
    SetDeadline(GetProtocolSettings().transferDeadlineMs);
    return true;
}

} // namespace XAVCServer
