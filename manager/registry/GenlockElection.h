#pragma once
// Election of the genlock master among the registered servers: one eligible
// server becomes master, every other eligible server its slave, all on the
// same two PTP domains. Kept apart from the registry so that the rules can
// be run over any set of servers; the registry supplies the servers (in id
// order) and carries out the actions.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVector>

// Genlock set-up and state of one server.
struct GenlockState {
    int role = 0;
    int genlockStatus = 0;
    int readyStatus = 0;
    int linkStatus = 0;
    int ptpDomain1 = 0;
    int ptpDomain2 = 0;
    QString masterIp1;
    QString masterIp2;
    QDateTime time;
};

// The master set-up last distributed.
struct MasterSetup {
    QString ip1;
    QString ip2;
    int ptpDomain1 = 0;
    int ptpDomain2 = 0;
    QDateTime time;
};

struct ElectionServer {
    QString id;
    int requestedRole = 0;       // role last set successfully
    QString primaryIp;           // first VirelII address, dotted
    QString secondaryIp;
    QByteArray setInfo;          // first 24 bytes of the basic information
    bool moduleConnected = false;
};

class ElectionActions {
public:
    virtual ~ElectionActions() = default;
    virtual GenlockState genlockState(int index) = 0;
    virtual void releaseShareResources(int index) = 0;
    virtual bool setRole(int index, int role, int ptpDomain1, int ptpDomain2, const QString& ip1,
                         const QString& ip2, const QDateTime& time) = 0;
    virtual void transferSetInfos(int index, const QList<QByteArray>& records) = 0;
    virtual void pauseAfterReset() = 0;
    virtual QDateTime now() = 0;
};

// Runs one election. newIndex is the server just registered (-1: none);
// ptpDomain1/2 are the configured domains used when a new master is made.
// `setup` holds the master set-up and is updated when a master is found or
// made. Returns the index of the master, or -1 when there is none.
int electGenlockMaster(const QVector<ElectionServer>& servers, int newIndex, bool reset, int ptpDomain1,
                       int ptpDomain2, MasterSetup& setup, ElectionActions& actions);
