#pragma once
// What the labels and port lookups of the settings ask of the server link:
// the local server, its channel and camera ports, and any server's settings.
// The server controller implements it.

#include <QMap>
#include <QString>

#include "PortState.h"
#include "ServerSettings.h"

class ServerPortMaps {
public:
    virtual QString localServerId() const = 0;
    virtual QMap<int, int> localPgmPortMap() const = 0;  // output channel -> port
    virtual QMap<int, int> localCamPortMap() const = 0;  // camera -> recording port
    virtual int frameRateNumber() const = 0;
    virtual int optionNumber() const = 0;
    virtual int modeByte() const = 0;
    virtual qvr::ServerSettings getServerSettings(const QString &serverId) = 0;
    // The port states of a server as last known; *known false when none.
    virtual QMap<PortNo, qvr::PortState> portStatesOf(const QString &serverId, bool *known) = 0;

protected:
    ~ServerPortMaps() = default;
};
