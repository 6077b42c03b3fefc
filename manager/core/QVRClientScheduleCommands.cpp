// Client commands of the schedules: the list, adding, removing, executing
// and editing. Each works on the process-wide schedule manager, made on
// first use. Also the data a client sends only to be dropped (1999).
#include "QVRClient.h"

#include "RecordStream.h"
#include "ScheduleInfo.h"
#include "ScheduleManager.h"
#include "ScheduleRequest.h"

#include <QDataStream>

namespace {
constexpr qint16 kPushScheduleList = 2001;

void writeScheduleList(QDataStream &out)
{
    ScheduleManager *manager = ScheduleManager::instance();
    const QVector<qvr::ScheduleInfo> list = manager->schedules();
    out << quint32(list.size());
    for (const qvr::ScheduleInfo &s : list)
        out << s;
    out << qint64(manager->listCounter());
}
} // namespace

bool QVRClient::onGetSchedules(QDataStream &in, QDataStream &out, bool &reply)
{
    bool async = false;
    if (!qvr::readArgs(in, async))
        return false;
    reply = !async;
    if (!async) {
        writeScheduleList(out);
        return true;
    }
    QByteArray payload;
    QDataStream ds(&payload, QIODevice::WriteOnly);
    ds.setVersion(out.version());
    writeScheduleList(ds);
    sendOwnPush(kPushScheduleList, payload);
    return true;
}

bool QVRClient::onAddSchedule(QDataStream &in, QDataStream &, bool &reply)
{
    reply = false;
    ScheduleRequest request;
    if (!qvr::readArgs(in, request))
        return false;
    ScheduleManager::instance()->addSchedule(request);
    return true;
}

bool QVRClient::onRemoveSchedule(QDataStream &in, QDataStream &, bool &reply)
{
    reply = false;
    QString id;
    if (!qvr::readArgs(in, id))
        return false;
    ScheduleManager::instance()->remove(id);
    return true;
}

bool QVRClient::onExecSchedule(QDataStream &in, QDataStream &, bool &reply)
{
    reply = false;
    QString id;
    qint32 function = 0;
    if (!qvr::readArgs(in, id, function))
        return false;
    ScheduleManager::instance()->execSchedule(id, function);
    return true;
}

bool QVRClient::onEditSchedule(QDataStream &in, QDataStream &, bool &reply)
{
    reply = false;
    qvr::ScheduleInfo info;
    ScheduleRequest request;
    qint32 flag = 0;
    if (!qvr::readArgs(in, info, request, flag))
        return false;
    ScheduleManager::instance()->editSchedule(info, request, flag);
    return true;
}

bool QVRClient::onSetMasterPort(QDataStream &in, QDataStream &, bool &reply)
{
    reply = false;
    QString serverId;
    qint32 port = 0;
    QDate date;
    qint32 flags = 0;
    if (!qvr::readArgs(in, serverId, port, date, flags))
        return false;
    return ScheduleManager::instance()->setMasterPort(serverId, port, date, flags);
}

bool QVRClient::onIgnoreData(QDataStream &in, QDataStream &, bool &reply)
{
    // Read and dropped: the command exists for peers to send filler.
    reply = false;
    QByteArray data;
    bool flag = false;
    return qvr::readArgs(in, data, flag);
}
