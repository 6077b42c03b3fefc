// Client commands of the media gateways: the gateway list.
#include "QVRClient.h"

#include "MgwInfo.h"
#include "MgwManager.h"
#include "RecordStream.h"

#include <QDataStream>

namespace {
constexpr qint16 kPushMediaGateways = 129;
}

bool QVRClient::onGetMediaGateways(QDataStream &in, QDataStream &out, bool &reply)
{
    bool async = false;
    if (!qvr::readArgs(in, async))
        return false;
    reply = !async;
    QVector<qvr::MgwInfo> gateways;
    if (MgwManager *manager = MgwManager::instance())
        gateways = manager->getMgwInfos();
    if (!async) {
        out << gateways;
        return true;
    }
    QByteArray payload;
    QDataStream ds(&payload, QIODevice::WriteOnly);
    ds.setVersion(out.version());
    ds << gateways;
    sendOwnPush(kPushMediaGateways, payload);
    return true;
}
