#pragma once
// Stand-in of the paint command server: owned by the server link and wired to
// it, it knows the port its marker file names but does not listen yet. What
// the server link hands it for its clients (port states, load results) is
// kept as the last message, as no client can be connected.

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

// One output channel's port state as the paint clients get it.
struct PaintPortStateEntry {
    int pgm = 0;
    int port = 0;
    int ltc = -1;
    int tc = 0;  // binary bytes HH MM SS FF
    int frameRatio = 1;
    quint32 value10 = 0;
    quint32 value8 = 0;
    quint8 flag3 = 0;
    int playState = 0;
};

// The end of a load on a port as the paint clients get it.
struct PaintLoadStatus {
    int loadType = 0;
    int port = 0;
    int pgm = 0;
    QStringList texts;    // four
    QVector<int> values;  // five
    QByteArray extra;
};

class PaintServer : public QObject {
    Q_OBJECT
public:
    explicit PaintServer(QObject *parent = nullptr) : QObject(parent) {}
    void setConfiguredPort(int port) { m_port = port; }
    int configuredPort() const { return m_port; }  // 0: no marker file
    bool isListening() const { return false; }

    // Sends the port states of the output channels to every client.
    void sendPortStates(const QMap<int, PaintPortStateEntry> &entries) { m_lastPortStates = entries; }
    void notifyLoadStatus(const PaintLoadStatus &status) { m_lastLoadStatus = status; }
    QMap<int, PaintPortStateEntry> lastPortStates() const { return m_lastPortStates; }
    PaintLoadStatus lastLoadStatus() const { return m_lastLoadStatus; }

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
    QMap<int, PaintPortStateEntry> m_lastPortStates;
    PaintLoadStatus m_lastLoadStatus;
};
