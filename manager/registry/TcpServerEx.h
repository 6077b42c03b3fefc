#pragma once
// Listening socket of the server port: hands every accepted connection on as
// its bare native descriptor (no QTcpSocket is made). The receiver of
// sigNewClient owns the descriptor and must close it when it refuses it.

#include <QTcpServer>

namespace qvr {

class TcpServerEx : public QTcpServer {
    Q_OBJECT
public:
    explicit TcpServerEx(QObject *parent = nullptr);
    ~TcpServerEx() override;

signals:
    void sigNewClient(qintptr fd);

protected:
    void incomingConnection(qintptr descriptor) override;
};

}  // namespace qvr
