#include "ClipSearch.h"

#include <QMutexLocker>

#include <memory>

#include "ManagerLog.h"
#include "QVRDeviceCtrl.h"
#include "QVRDeviceManager.h"

namespace {

bool waitForFileList(QVRDeviceCtrl &ctrl)
{
    if (ctrl.isReady())
        return true;
    if (ctrl.waitReadyFor(QVRDeviceCtrl::readyWaitMs()))
        return true;
    managerLog("[%04x] WARNING <QVRClient> Server [%s] has no file list yet, search skipped.", logThreadId(),
               ctrl.serverId().toUtf8().constData());
    return false;
}

// Copies of the server's record trains in ascending number, each taken
// under the record-train lock.
QVector<qvr::RecordTrainInfo> recordTrainsCopy(QVRDeviceCtrl &ctrl)
{
    QVector<qvr::RecordTrainInfo> out;
    const int count = ctrl.recordTrainCount();
    for (int number = 0; number <= 0xFFFF && out.size() < count; ++number) {
        qvr::RecordTrainInfo r;
        if (ctrl.recordTrainCopy(quint16(number), &r))
            out.append(r);
    }
    return out;
}

}  // namespace

namespace ClipSearch {

RecordingLengthLookup recordingLengths(QVRDeviceManager *registry)
{
    if (!registry)
        return RecordingLengthLookup();
    // Server id -> port states in ascending port order; the first record
    // port that holds the file gives the length.
    auto table = std::make_shared<QMap<QString, QMap<qint32, qvr::PortState>>>();
    const QMap<qvr::ServerPort, qvr::PortState> all = registry->getAllPortStates();
    for (auto it = all.constBegin(); it != all.constEnd(); ++it)
        (*table)[it.key().serverId].insert(it.key().port, it.value());
    return [table](const QString &serverId, const QString &fileName) -> qint64 {
        auto server = table->constFind(serverId);
        if (server == table->constEnd())
            return -1;
        for (const qvr::PortState &state : *server)
            if (state.value1 == 1 && state.currentFile == fileName)
                return state.currentLength;
        return -1;
    };
}

bool searchClips(QVRDeviceCtrl &ctrl, QVector<qvr::ClipInfo> &out, const QMap<qint32, QString> &criteria,
                 const RecordingLengthLookup &givenLengths)
{
    if (!waitForFileList(ctrl))
        return false;
    // Taken here, before the clip lock, when the caller has none.
    const RecordingLengthLookup lengths = givenLengths || !criteriaUseTimecode(criteria)
                                              ? givenLengths
                                              : recordingLengths(QVRDeviceManager::instance());
    bool anyOn = false;
    for (const QString &text : criteria)
        anyOn = anyOn || !text.isEmpty();
    const ClipFilterSet filters(criteria, lengths);

    QMutexLocker lock(&ctrl.clipMutex());
    // Storage order: letter fastest, then third, second and first digit.
    for (int d1 = 0; d1 < 10; ++d1)
        for (int d2 = 0; d2 < 10; ++d2)
            for (int d3 = 0; d3 < 10; ++d3)
                for (int l = 0; l < 6; ++l) {
                    const qvr::ClipInfo *c = ctrl.clipInfoAt(d1, d2, d3, l);
                    // A free slot may keep its id text after a released
                    // reservation: only entries with a file are clips.
                    if (!c || c->clipId.isEmpty() || c->fileName.isEmpty())
                        continue;
                    if (!anyOn || filters.match(*c))
                        out.append(*c);
                }
    return true;
}

bool searchRecordTrains(QVRDeviceCtrl &ctrl, QVector<qvr::RecordTrainInfo> &out,
                        const QMap<qint32, QString> &criteria, const RecordingLengthLookup &givenLengths)
{
    if (!waitForFileList(ctrl))
        return false;
    const RecordingLengthLookup lengths = givenLengths || !criteriaUseTimecode(criteria)
                                              ? givenLengths
                                              : recordingLengths(QVRDeviceManager::instance());
    const RecordTrainFilterSet filters(criteria, lengths);
    const QVector<qvr::RecordTrainInfo> trains = recordTrainsCopy(ctrl);
    for (const qvr::RecordTrainInfo &r : trains)
        if (criteria.isEmpty() || filters.match(r))
            out.append(r);
    return true;
}

QVector<qvr::ClipInfo> clipsOf(QVRDeviceManager *registry, const QString &serverId,
                               const QMap<qint32, QString> &criteria)
{
    QVector<qvr::ClipInfo> out;
    if (!registry)
        return out;
    const RecordingLengthLookup lengths =
        criteriaUseTimecode(criteria) ? recordingLengths(registry) : RecordingLengthLookup();
    registry->forEachServer([&](QVRDeviceCtrl &ctrl) { searchClips(ctrl, out, criteria, lengths); }, serverId);
    return out;
}

QVector<qvr::RecordTrainInfo> recordTrainsOf(QVRDeviceManager *registry, const QString &serverId,
                                             const QMap<qint32, QString> &criteria)
{
    QVector<qvr::RecordTrainInfo> out;
    if (!registry)
        return out;
    const RecordingLengthLookup lengths =
        criteriaUseTimecode(criteria) ? recordingLengths(registry) : RecordingLengthLookup();
    registry->forEachServer([&](QVRDeviceCtrl &ctrl) { searchRecordTrains(ctrl, out, criteria, lengths); },
                            serverId);
    return out;
}

}  // namespace ClipSearch
