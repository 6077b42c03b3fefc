// The pushes that tell one client a server's current state when it starts to
// follow the server, so that it need not wait for the next change.

#include "QVRDeviceCtrl.h"

#include <QDataStream>

#include "ManagerSettings.h"
#include "QVRDeviceManager.h"

namespace {

QByteArray streamed(const std::function<void(QDataStream&)>& write)
{
    QByteArray bytes;
    QDataStream ds(&bytes, QIODevice::WriteOnly);
    ds.setVersion(QDataStream::Qt_5_15);
    write(ds);
    return bytes;
}

}  // namespace

void QVRDeviceCtrl::sendInitialStatus(const QString& clientId)
{
    const QString id = serverId();
    int status1 = 0;
    QString status2;
    QString status5;
    {
        QMutexLocker lock(&m_statusMutex);
        status1 = m_status1;
        status2 = m_status2;
        status5 = m_status5;
    }
    QVRDeviceManager::pushToClient(clientId, 109, streamed([&](QDataStream& ds) {
        ds << qint32(1) << QString::number(status1) << id;
    }), 1);
    QVRDeviceManager::pushToClient(clientId, 109, streamed([&](QDataStream& ds) {
        ds << qint32(2) << status2 << id;
    }), 1);
    QVRDeviceManager::pushToClient(clientId, 109, streamed([&](QDataStream& ds) {
        ds << qint32(5) << status5 << id;
    }), 1);

    ManagerSettings* settings = ManagerSettings::instance();
    int domain1 = 0;
    int domain2 = 0;
    if (settings)
        settings->ptpDomains(&domain1, &domain2);
    QVRDeviceManager::pushToClient(clientId, 131, streamed([&](QDataStream& ds) {
        ds << qint32(domain1) << qint32(domain2);
    }), 4);

    {
        QMutexLocker lock(&m_recStateMutex);
        const bool recording = m_recording;
        QVRDeviceManager::pushToClient(clientId, 111, streamed([&](QDataStream& ds) {
            ds << id << recording;
        }), 512);
    }

    const int maintenance = settings ? settings->getMaintenanceMode() : 0;
    const bool noYta = !QVRDeviceManager::hasClientOfKind(3);
    QVRDeviceManager::pushToClient(clientId, 2008, streamed([&](QDataStream& ds) {
        ds << qint32(maintenance) << noYta;
    }), 0);
}
