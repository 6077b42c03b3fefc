#include "ClipTransferMgr.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <cstring>
#include <mutex>
#include <set>

#include "Cmd.h"
#include "ManagerLog.h"
#include "ServerCtrlModule.h"
#include "ServerCtrlSupport.h"
#include "ServerFileTable.h"
#include "ServerTaskLink.h"
#include "ServerStatuDelegate.h"
#include "SvrTaskDispatcher.h"
#include "XAVCServerRecords.h"

using scm::hexText;

namespace {

std::atomic<int> g_pollDelayMs{100};
std::atomic<int> g_callbackWaitMs{5000};

// Every manager alive, for the news of a closing source server.
std::mutex g_liveLock;
std::set<ClipTransferMgr*> g_live;

QString timeStamp() { return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmsszzz")); }

void copyText(char* out, std::size_t size, const QString& text)
{
    const QByteArray b = text.toLatin1().left(int(size) - 1);
    std::memset(out, 0, size);
    std::memcpy(out, b.constData(), std::size_t(b.size()));
}

}  // namespace

void ClipTransferMgr::setPollDelayMs(int ms) { g_pollDelayMs.store(ms >= 0 ? ms : 100); }
int ClipTransferMgr::pollDelayMs() { return g_pollDelayMs.load(); }
void ClipTransferMgr::setCallbackWaitMs(int ms) { g_callbackWaitMs.store(ms >= 0 ? ms : 5000); }

ClipTransferMgr::ClipTransferMgr(ServerCtrlModule* module, SvrTaskDispatcher* dispatcher, ServerTaskLink* session,
                                 ServerStatuDelegate* owner)
    : m_module(module), m_dispatcher(dispatcher), m_session(session), m_owner(owner)
{
    std::lock_guard<std::mutex> l(g_liveLock);
    g_live.insert(this);
}

ClipTransferMgr::~ClipTransferMgr()
{
    std::lock_guard<std::mutex> l(g_liveLock);
    g_live.erase(this);
}

void ClipTransferMgr::queue(int kind, int taskId)
{
    if (!m_dispatcher)
        return;
    CmdParam p;
    p.ints = {taskId};
    m_dispatcher->addCmd(Cmd(m_module, kind, p));
}

void ClipTransferMgr::changed(const ClipTransferTask& task)
{
    if (m_owner)
        m_owner->onClipTransfer(task);
}

bool ClipTransferMgr::AddTask(const QString& sourceAddress, const QString& destinationAddress,
                              const ServerFileInfo& source, const ServerFileInfo& destination, const QString& client)
{
    QMutexLocker lock(&m_lock);
    auto task = std::make_shared<ClipTransferTask>();
    task->taskId = m_nextTaskId++;
    task->serverId = m_module ? m_module->serialNumber() : 0;
    task->sourceFile = source;
    task->destinationFile = destination;
    task->sourceAddress = sourceAddress;
    task->destinationAddress = destinationAddress;
    task->sourceFileName = source.fileName;
    task->destinationFileName = destination.fileName;
    task->client = client;
    task->state = ClipTransferTask::Starting;
    m_tasks.insert(task->taskId, task);
    changed(*task);
    queue(Cmd::CmdClipTransfer, task->taskId);
    return true;
}

bool ClipTransferMgr::StartTransfer(int taskId)
{
    QMutexLocker lock(&m_lock);
    TaskPtr task = m_tasks.value(taskId);
    if (!task || task->state != ClipTransferTask::Starting)
        return false;
    const QString sourceId = hexText(task->sourceFile.serverSerial, 8);
    auto failNow = [&] {
        task->statusText = QStringLiteral("Clip Transfer failed.");
        task->state = ClipTransferTask::Failed;
        task->progress = -1;
        changed(*task);
        m_tasks.remove(taskId);
        return false;
    };
    if (task->sourceFile.codec == 8) {
        // A high-frame-rate data clip travels as its transcoded file.
        ServerCtrlModule::PeerRef peer = ServerCtrlModule::findPeer(sourceId);
        if (!peer.module)
            return failNow();
        ServerFileInfo found, linked;
        if (!peer.module->fileTable().findById(task->sourceFile.fileId, &found))
            return failNow();
        if (found.linkedFileId != -1 && peer.module->fileTable().findById(quint16(found.linkedFileId), &linked)) {
            task->sourceFileName = linked.fileName;
            task->growingSource = linked.length == 0 ? 1 : 0;
        } else {
            const ServerFileInfo record = found;
            const QString client = task->client;
            const QString waiting = hexText(task->destinationFile.serverSerial, 8);
            // The other server's transcode manager takes its own lock: never
            // two managers' locks at once.
            lock.unlock();
            const int answer = peer.module->ClipTranscode(record, client, waiting);
            lock.relock();
            if (m_tasks.value(taskId) != task || task->state != ClipTransferTask::Starting)
                return false;
            if (answer != 0)
                return failNow();
            task->state = ClipTransferTask::WaitingForTranscode;
            task->progress = 0;
            task->statusText = QStringLiteral("Clip Transfer waiting for transcode starting.");
            return true;
        }
    }
    task->destinationFileName = task->destinationFileName.left(4) + timeStamp();
    task->destinationFile.fileName = task->destinationFileName;
    const QString sourceName = task->sourceFileName
        + (task->sourceFile.codec == 7 ? QStringLiteral(".mov") : QStringLiteral(".mxf"));
    const QString destinationName = task->destinationFileName + QStringLiteral(".mxf");
    XAVCServer::TransferEndpoint src, dst;
    src.modelCode = quint8(task->sourceFile.serverSerial >> 24);
    copyText(src.host, sizeof src.host, task->sourceAddress);
    copyText(src.fileName, sizeof src.fileName, sourceName);
    if (task->sourceFile.codec == 7) {
        src.partial = 1;
        if (task->sourceFile.fileEntry.size() >= 432)
            src.range[2] = quint8(task->sourceFile.fileEntry.at(33));
        src.range[3] = 1;
    }
    dst.modelCode = quint8(task->serverId >> 24);
    copyText(dst.host, sizeof dst.host, task->destinationAddress);
    copyText(dst.fileName, sizeof dst.fileName, destinationName);
    lock.unlock();
    XAVCServer::TransferIds ids;
    const int result = m_session ? m_session->FileTransferWithCallback(src, dst, ids) : 2;
    bool otherActive = false;
    ServerCtrlModule::PeerRef sourcePeer;
    if (result == 1) {
        sourcePeer = ServerCtrlModule::findPeer(sourceId);
        if (sourcePeer.module && sourcePeer.module != m_module && sourcePeer.module->transferMgr())
            otherActive = sourcePeer.module->transferMgr()->HasActiveTransfer();
    }
    lock.relock();
    if (m_tasks.value(taskId) != task)
        return false;
    if (result == 0) {
        task->transferId = ids.id;
        task->receiveSession = ids.receiveSession;
        task->sendSession = ids.sendSession;
        task->state = ClipTransferTask::Started;
        task->progress = 0;
        task->statusText = QStringLiteral("Clip Transfer started.");
        queue(Cmd::CmdGetTransferProgress, taskId);
    } else if (result == 1 && (hasActiveLocked() || otherActive)) {
        task->statusText = QStringLiteral("Server session full. Will retry clip transfer later.");
        task->state = ClipTransferTask::Queued;
        task->progress = 0;
    } else if (result == 1) {
        task->statusText =
            QStringLiteral("Server does not have enough resouce. All outstanding network copy jobs will be cancelled.");
        task->state = ClipTransferTask::Failed;
        task->progress = -1;
    } else {
        task->statusText = QStringLiteral("Clip Transfer failed.");
        task->state = ClipTransferTask::Failed;
        task->progress = -1;
    }
    // Queued only for the source server's transfer: nothing of ours ends to
    // restart it, so that server restarts our queue when one of its ends.
    const bool waitOnSource = otherActive && task->state == ClipTransferTask::Queued && !hasActiveLocked();
    changed(*task);
    if (task->state == ClipTransferTask::Failed)
        m_tasks.remove(taskId);
    if (waitOnSource) {
        lock.unlock();
        const QString ownId = hexText(m_module ? m_module->serialNumber() : 0u, 8);
        // Its transfer may have ended since it was asked.
        if (!sourcePeer.module->transferMgr()->WakeOnTransferEnd(ownId))
            StartNextQueued();
    }
    return true;
}

bool ClipTransferMgr::CheckProgress(int taskId)
{
    QMutexLocker lock(&m_lock);
    TaskPtr task = m_tasks.value(taskId);
    if (!task)
        return false;
    const QString sourceId = hexText(task->sourceFile.serverSerial, 8);
    if (task->state < ClipTransferTask::Completed) {
        ServerTaskLink* session = m_session;
        QString name = task->destinationFileName;
        ServerCtrlModule::PeerRef peer;
        if (task->growingSource) {
            peer = ServerCtrlModule::findPeer(sourceId);
            if (peer.module && peer.module->taskLink()) {
                session = peer.module->taskLink();
                name = task->sourceFileName;
            }
        }
        lock.unlock();
        const int value = session ? session->GetTransferProgress(0, name.toStdString()) : -1;
        lock.relock();
        if (m_tasks.value(taskId) != task)
            return false;
        if ((task->state == ClipTransferTask::Started || task->state == ClipTransferTask::Processing) && value > 0
            && value > task->progress) {
            if (task->state == ClipTransferTask::Started)
                task->state = ClipTransferTask::Processing;
            task->progress = std::min(value, 100);
        }
        if (task->state < ClipTransferTask::Completed) {
            queue(Cmd::CmdGetTransferProgress, taskId);
            changed(*task);
            return true;
        }
    }
    if (task->state == ClipTransferTask::Completed) {
        lock.unlock();
        const bool made = m_module && m_module->CreateSubClipForTransfer(*task);
        lock.relock();
        if (!made) {
            task->statusText = QStringLiteral("Clip Transfer failed to create Sub Clip.");
            task->state = ClipTransferTask::Failed;
            task->progress = -1;
        }
        m_tasks.remove(taskId);
    } else if (task->state == ClipTransferTask::Failed && task->retryCount < 1) {
        task->statusText = QStringLiteral("Clip Transfer failed. Will retry later. Retry Time : [%1]").arg(task->retryCount);
        task->retryCount += 1;
        task->state = ClipTransferTask::Queued;
        task->progress = 0;
        // Told now: the restart below may take this task at once and its
        // text would never be seen.
        changed(*task);
    } else {
        m_tasks.remove(taskId);
    }
    startNextQueuedLocked();
    ServerCtrlModule::PeerRef peer = ServerCtrlModule::findPeer(sourceId);
    QVector<ServerCtrlModule*> woken{m_module};
    if (peer.module && peer.module != m_module && peer.module->transferMgr()) {
        woken.append(peer.module);
        lock.unlock();
        peer.module->transferMgr()->StartNextQueued();
        lock.relock();
    }
    // Servers whose copies from this one wait for a free session.
    QSet<QString> waiting;
    waiting.swap(m_waitingServers);
    if (!waiting.isEmpty()) {
        lock.unlock();
        for (const QString& id : waiting) {
            ServerCtrlModule::PeerRef w = ServerCtrlModule::findPeer(id);
            if (!w.module || woken.contains(w.module) || !w.module->transferMgr())
                continue;
            woken.append(w.module);
            w.module->transferMgr()->StartNextQueued();
        }
        lock.relock();
    }
    changed(*task);
    return true;
}

void ClipTransferMgr::setTransferResult(int32_t id, quint32 state)
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        {
            QMutexLocker lock(&m_lock);
            for (const TaskPtr& t : m_tasks) {
                if (t->transferId != id)
                    continue;
                t->state = state;
                if (state == ClipTransferTask::Completed) {
                    t->progress = 100;
                    t->statusText = QStringLiteral("Clip Transfer completed.");
                } else if (state == ClipTransferTask::Failed) {
                    t->progress = -1;
                    t->statusText = QStringLiteral("Clip Transfer failed.");
                } else {
                    t->progress = -1;
                    t->statusText = QStringLiteral("Clip Transfer aborted.");
                }
                return;
            }
        }
        // The start may not have stored the id yet; the session's thread is
        // not held for ever by an id no task will hold.
        if (waited.elapsed() >= g_callbackWaitMs.load() || (m_module && m_module->isClosing())) {
            managerLog("[%04x] WARNING <ClipTransferMgr> Transfer end for an unknown transfer. Transfer Id : [%d].",
                       logThreadId(), id);
            return;
        }
        QThread::msleep(50);
    }
}

void ClipTransferMgr::OnTransferComplete(int32_t id, int32_t) { setTransferResult(id, ClipTransferTask::Completed); }
void ClipTransferMgr::OnTransferError(int32_t id, int32_t) { setTransferResult(id, ClipTransferTask::Failed); }
void ClipTransferMgr::OnTransferAbort(int32_t id, int32_t) { setTransferResult(id, ClipTransferTask::Canceled); }

void ClipTransferMgr::startNextQueuedLocked()
{
    for (const TaskPtr& t : m_tasks)
        if (t->state == ClipTransferTask::Queued) {
            t->state = ClipTransferTask::Starting;
            t->progress = 0;
            t->statusText = QStringLiteral("Clip Transfer waiting for starting.");
            queue(Cmd::CmdClipTransfer, t->taskId);
            return;
        }
}

void ClipTransferMgr::StartNextQueued()
{
    QMutexLocker lock(&m_lock);
    startNextQueuedLocked();
}

bool ClipTransferMgr::hasActiveLocked() const
{
    for (const TaskPtr& t : m_tasks)
        if (t->state == ClipTransferTask::Started || t->state == ClipTransferTask::Processing)
            return true;
    return false;
}

bool ClipTransferMgr::HasActiveTransfer() const
{
    QMutexLocker lock(&m_lock);
    return hasActiveLocked();
}

bool ClipTransferMgr::WakeOnTransferEnd(const QString& serverId)
{
    QMutexLocker lock(&m_lock);
    if (!hasActiveLocked())
        return false;
    m_waitingServers.insert(serverId);
    return true;
}

bool ClipTransferMgr::AbortTransfer(const QString& destinationClipId)
{
    QMutexLocker lock(&m_lock);
    for (const TaskPtr& t : m_tasks) {
        if (t->destinationFile.clipIdText != destinationClipId)
            continue;
        switch (t->state) {
        case ClipTransferTask::Queued:
        case ClipTransferTask::WaitingForTranscode:
        case ClipTransferTask::Starting: {
            TaskPtr keep = t;
            keep->state = ClipTransferTask::Canceled;
            keep->progress = -1;
            keep->statusText = QStringLiteral("Clip Transfer aborted.");
            changed(*keep);
            m_tasks.remove(keep->taskId);
            return true;
        }
        case ClipTransferTask::Started:
        case ClipTransferTask::Processing: {
            const qint32 session = t->receiveSession;
            lock.unlock();
            return m_session && m_session->AbortTransfer(session);
        }
        default:
            return true;
        }
    }
    managerLog("[%04x] WARNING <ClipTransferMgr> Can't abort clip transfer because clip is not in task list. Clip Id : [%s].",
               logThreadId(), destinationClipId.toLatin1().constData());
    return false;
}

bool ClipTransferMgr::AbortAll()
{
    {
        QMutexLocker lock(&m_lock);
        for (auto it = m_tasks.begin(); it != m_tasks.end();) {
            const TaskPtr t = it.value();
            if (t->state == ClipTransferTask::Queued || t->state == ClipTransferTask::Starting) {
                t->state = ClipTransferTask::Canceled;
                t->progress = -1;
                t->statusText = QStringLiteral("Clip Transfer aborted.");
                changed(*t);
                it = m_tasks.erase(it);
            } else {
                ++it;
            }
        }
    }
    return m_session && m_session->AbortTransfer(-1);
}

void ClipTransferMgr::OnTranscodeResult(const QString& sourceServerId, const QString& sourceClipId, bool started)
{
    QMutexLocker lock(&m_lock);
    for (auto it = m_tasks.begin(); it != m_tasks.end();) {
        const TaskPtr t = it.value();
        if (t->state != ClipTransferTask::WaitingForTranscode || hexText(t->sourceFile.serverSerial, 8) != sourceServerId
            || t->sourceFile.clipIdText != sourceClipId) {
            ++it;
            continue;
        }
        if (started) {
            t->state = ClipTransferTask::Starting;
            t->progress = 0;
            t->statusText = QStringLiteral("Clip Transfer waiting for starting.");
            queue(Cmd::CmdClipTransfer, t->taskId);
            ++it;
        } else {
            t->state = ClipTransferTask::Canceled;
            t->progress = -1;
            t->statusText = QStringLiteral("Clip Transfer aborted.");
            changed(*t);
            it = m_tasks.erase(it);
        }
    }
}

void ClipTransferMgr::OnSourceClosed(const QString& sourceServerId)
{
    QMutexLocker lock(&m_lock);
    for (auto it = m_tasks.begin(); it != m_tasks.end();) {
        const TaskPtr t = it.value();
        if ((t->state != ClipTransferTask::Queued && t->state != ClipTransferTask::WaitingForTranscode)
            || hexText(t->sourceFile.serverSerial, 8) != sourceServerId) {
            ++it;
            continue;
        }
        managerLog("[%04x] WARNING <ClipTransferMgr> Source server closed; clip transfer failed. Src Clip : [%s:%s], "
                   "Dst Clip Id : [%s].",
                   logThreadId(), sourceServerId.toLatin1().constData(),
                   t->sourceFile.clipIdText.toLatin1().constData(),
                   t->destinationFile.clipIdText.toLatin1().constData());
        t->state = ClipTransferTask::Failed;
        t->progress = -1;
        t->statusText = QStringLiteral("Clip Transfer failed.");
        changed(*t);
        it = m_tasks.erase(it);
    }
}

void ClipTransferMgr::SourceModuleClosed(const QString& serverId, const ClipTransferMgr* closing)
{
    // No manager's own lock is taken here: the closing module may be ending
    // on a thread that holds one.
    std::lock_guard<std::mutex> l(g_liveLock);
    for (ClipTransferMgr* m : g_live) {
        if (m == closing || !m->m_dispatcher)
            continue;
        // On that module's own command thread, like a transcode's news.
        CmdParam p;
        p.texts = QStringList{serverId, QString()};
        p.flags = {false, true};
        m->m_dispatcher->addCmd(Cmd(m->m_module, Cmd::CmdTransferExtraNotify, p));
    }
}

QVector<ClipTransferTask> ClipTransferMgr::tasks() const
{
    QVector<ClipTransferTask> out;
    QMutexLocker lock(&m_lock);
    for (const TaskPtr& t : m_tasks)
        out.append(*t);
    return out;
}
