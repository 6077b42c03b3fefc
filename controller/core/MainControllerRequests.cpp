// Manager requests of the keyboard and the drag checks whose answers are
// waited for: they run on the request worker, one after the other, and what
// an answer decides is done on the GUI thread when it comes. A slow or dead
// manager thus never holds the operator's window.
#include "MainController.h"

#include <QStringList>

#include "ManagerRequestWorker.h"
#include "QVRMClient.h"
#include "SettingData.h"

void MainController::postManagerRequest(std::function<void()> job)
{
    if (!m_requestWorker)
        m_requestWorker = std::make_unique<ManagerRequestWorker>();
    m_requestWorker->post(std::move(job));
}

// True when the request was handed over; the manager's refusal of a copy or
// move is not shown to the operator, so its answer is only waited for.
bool MainController::sendTransferLater(const QString &source, const QString &destination,
                                       const QMap<QString, QString> &map, int op)
{
    if (!qvr::QVRMClient::instance())
        return false;
    postManagerRequest([source, destination, map, op] {
        if (qvr::QVRMClient::instance())
            qvr::QVRMClient::transferClips(source, destination, map, op);
    });
    return true;
}

// then runs on the GUI thread with the answer; no answer in time, or no
// manager client, counts as a refusal.
void MainController::askCanRemoveClips(const QString &serverId, std::function<void(bool)> then)
{
    postManagerRequest([this, serverId, then] {
        const bool ok = qvr::QVRMClient::instance() && qvr::QVRMClient::canRemoveClip(serverId, QStringList());
        QMetaObject::invokeMethod(
            this, [then, ok] { then(ok); }, Qt::QueuedConnection);
    });
}

// The drag checks are answered while the pointer moves: they take the last
// answer for the server (a refusal until one came) and ask again.
bool MainController::lastCanRemoveClipsAnswer(const QString &serverId)
{
    if (!m_setCanRemoveAsked.contains(serverId)) {
        m_setCanRemoveAsked.insert(serverId);
        askCanRemoveClips(serverId, [this, serverId](bool ok) {
            m_setCanRemoveAsked.remove(serverId);
            m_mapCanRemoveClips.insert(serverId, ok);
        });
    }
    return m_mapCanRemoveClips.value(serverId, false);
}

void MainController::startRecordingWhenModeAgrees()
{
    if (!m_pSetting || !qvr::QVRMClient::instance())
        return;
    const QString server = m_strLocalServerId;
    const int ports = m_pSetting->RecordingPorts;
    postManagerRequest([this, server, ports] {
        int mode = -1;
        const bool answered = qvr::QVRMClient::instance() && qvr::QVRMClient::getLoopRecMode(server, ports, &mode);
        QMetaObject::invokeMethod(
            this,
            [this, server, ports, answered, mode] {
                if (loopRecordingAgrees(answered, mode))
                    qvr::QVRMClient::startRecord(server, ports, m_pSetting->m_bLoopRecOn);
            },
            Qt::QueuedConnection);
    });
}
