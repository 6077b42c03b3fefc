#include "TcpServerEx.h"

#include <unistd.h>

namespace qvr {

TcpServerEx::TcpServerEx(QObject *parent) : QTcpServer(parent) {}

TcpServerEx::~TcpServerEx() = default;

void TcpServerEx::incomingConnection(qintptr descriptor)
{
    // Nobody to take it: close rather than leak the descriptor.
    if (receivers(SIGNAL(sigNewClient(qintptr))) == 0) {
        ::close(static_cast<int>(descriptor));
        return;
    }
    emit sigNewClient(descriptor);
}

}  // namespace qvr
