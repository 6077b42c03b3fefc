#pragma once
// Record mode and remaining record time of one server: which encoder ports
// record into the loop area and which directly, the minutes left, and the
// first valid frame of a loop recording that has wrapped (written back into
// the file table). One per server control module.

#include <QMap>
#include <QMutex>

class ServerSdk;
class ServerStatuDelegate;
class ServerStatusClass;
class ServerCtrlModule;

class RecRemainTimeClass
{
public:
    enum RecMode { ModeUnknown = 0, ModeLoop = 1, ModeDirect = 2, ModeMixed = 3 };

    RecRemainTimeClass(ServerSdk* sdk, ServerStatuDelegate* owner, ServerStatusClass* status,
                       ServerCtrlModule* module);

    // Asks the loop remain times of all ports and sets the loop-record ports
    // and the record mode from the requested ports (bit per port).
    void checkRecMode(quint32 requestedPorts, int request);
    // Stores the port count; determines the mode when still unknown or when
    // forced; fills outputMap (port -> 1 loop, 2 direct) when given.
    int setPortCount(int portCount, quint32 recPorts, QMap<int, int>* outputMap, bool force);
    void setFirstRemain(int port, int minutes);
    int firstRemain(int port) const;
    // The periodic remain-time check; false when a server call failed.
    bool checkRemainTime(int request, int extra);

    int recMode() const;
    quint32 loopRecPorts() const;
    int portCount() const;

private:
    bool usableEncoderPort(int port, int portCount) const;

    ServerSdk* m_sdk;
    ServerStatuDelegate* m_owner;
    ServerStatusClass* m_status;
    ServerCtrlModule* m_module;
    QMap<int, int> m_firstRemain;
    mutable QMutex m_lock;
    mutable QMutex m_modeLock;
    int m_recMode = ModeUnknown;
    int m_portCount = 0;
    quint32 m_loopRecPorts = 0;
};
