#pragma once
// Share-play accounting of edit lists: a list that plays clips of other
// servers takes a receive resource of its port and transmit resources of
// those servers for as long as it stays loaded. The registry keeps the
// books; the server control module asks it around each load.

#include "VflBinary.h"

#include <QString>
#include <QStringList>

class VflShareResources
{
public:
    virtual ~VflShareResources() = default;
    // Reserves what the list needs at the destination (server id text and
    // port). False when the port cannot receive; otherwise granted holds the
    // servers (id texts) that can transmit, the others are to be played as
    // filler.
    virtual bool assignVflShareResources(const QString& dstServer, int port, const QString& listName,
                                         int receiveNeed, const RemoteServerNeeds& needs,
                                         QStringList* granted) = 0;
    // After a load: the links the loaded list really uses.
    virtual void updateVflShareUsage(const QString& dstServer, int port, const QString& listName,
                                     const RemoteServerNeeds& needs, int receiveNeed) = 0;
    // A failed load: the reservation and its provisional values go.
    virtual void releaseVflShare(const QString& dstServer, int port, const QString& listName) = 0;
    // The port was closed: whatever it held is free again.
    virtual void removeSharePlayLink(const QString& dstServer, int port) = 0;
};
