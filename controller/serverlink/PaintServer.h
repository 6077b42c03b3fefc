#pragma once
// Stand-in of the paint command server: owned by the server link and wired to
// it, it knows the port its marker file names but does not listen yet.

#include <QObject>
#include <QString>

class PaintServer : public QObject {
    Q_OBJECT
public:
    explicit PaintServer(QObject *parent = nullptr) : QObject(parent) {}
    void setConfiguredPort(int port) { m_port = port; }
    int configuredPort() const { return m_port; }  // 0: no marker file
    bool isListening() const { return false; }

signals:
    void sigClientRequestCueup(int iDecPort, int iTc, int iMode);
    void sigClientRequestPlay(int iDecPort, int iSpeed);
    void sigClientRequestCutoutMakeStill(int iPgmNo, QString strSvrId, QString strClipId, int iTc, int iMode);
    void sigClientRequestCutoutClearStill(int iPgmNo, QString strSvrId, QString strClipId);

public slots:
    void slotNewClientConnected(QString address, int socket, int port)
    {
        Q_UNUSED(address) Q_UNUSED(socket) Q_UNUSED(port)
    }

private:
    int m_port = 0;
};
