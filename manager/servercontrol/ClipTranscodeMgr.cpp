#include "ClipTranscodeMgr.h"

#include <QDateTime>
#include <QThread>

#include <atomic>

#include "Cmd.h"
#include "ManagerLog.h"
#include "ServerCtrlModule.h"
#include "ServerCtrlSupport.h"
#include "ServerFileTable.h"
#include "ServerTaskLink.h"
#include "ServerStatuDelegate.h"
#include "SvrTaskDispatcher.h"

using scm::hexText;

namespace {

std::atomic<int> g_pollDelayMs{200};

QString timeStamp() { return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmsszzz")); }

void warningLog(const QString& text)
{
    managerLog("[%04x] WARNING <SERVERSDK> %s", logThreadId(), text.toLatin1().constData());
}

}  // namespace

void ClipTranscodeMgr::setPollDelayMs(int ms) { g_pollDelayMs.store(ms >= 0 ? ms : 200); }
int ClipTranscodeMgr::pollDelayMs() { return g_pollDelayMs.load(); }

ClipTranscodeMgr::ClipTranscodeMgr(ServerCtrlModule* module, SvrTaskDispatcher* dispatcher, ServerTaskLink* session,
                                   ServerStatuDelegate* owner)
    : m_module(module), m_dispatcher(dispatcher), m_session(session), m_owner(owner)
{
}

ClipTranscodeMgr::~ClipTranscodeMgr()
{
    QMutexLocker lock(&m_lock);
    for (const TaskPtr& t : m_tasks)
        if (t->state <= ClipTranscodeTask::Processing) {
            fail(*t, 9);
            changed(*t);
        }
}

void ClipTranscodeMgr::queue(int kind, int taskId)
{
    if (!m_dispatcher)
        return;
    CmdParam p;
    p.ints = {taskId};
    m_dispatcher->addCmd(Cmd(m_module, kind, p));
}

void ClipTranscodeMgr::changed(const ClipTranscodeTask& task)
{
    if (m_owner)
        m_owner->onTranscode(task);
}

void ClipTranscodeMgr::fail(ClipTranscodeTask& task, quint32 code)
{
    task.state = ClipTranscodeTask::Failed;
    task.progress = -1;
    task.errorCode = code;
    task.ended = QDateTime::currentDateTime();
    task.statusText = QStringLiteral("Clip Transcode failed. error code : [%1].").arg(code);
    notifyWaitingServers(task, false);
}

void ClipTranscodeMgr::cancel(ClipTranscodeTask& task)
{
    task.state = ClipTranscodeTask::Canceled;
    task.progress = -1;
    task.errorCode = 0;
    task.ended = QDateTime::currentDateTime();
    task.statusText = QStringLiteral("Clip Transcode aborted.");
    notifyWaitingServers(task, false);
}

void ClipTranscodeMgr::notifyWaitingServers(ClipTranscodeTask& task, bool started)
{
    const QString source = hexText(task.sourceFile.serverSerial, 8);
    for (auto it = task.waitingServers.begin(); it != task.waitingServers.end();) {
        ServerCtrlModule::PeerRef peer = ServerCtrlModule::findPeer(*it);
        if (!peer.module) {
            ++it;
            continue;
        }
        peer.module->TransferExtraNotify(source, task.sourceFile.clipIdText, started, true);
        it = task.waitingServers.erase(it);
    }
}

bool ClipTranscodeMgr::anyRunningLocked() const
{
    for (const TaskPtr& t : m_tasks)
        if (t->state >= ClipTranscodeTask::Starting && t->state <= ClipTranscodeTask::Processing)
            return true;
    return false;
}

int ClipTranscodeMgr::AddTask(const ServerFileInfo& source, const QString& transcodeName, const QString& client,
                              const QString& waitingServerId)
{
    const QString sid = hexText(source.serverSerial, 8);
    if (source.codec != 8) {
        warningLog(QStringLiteral("Can't transcode because codec is not supported. Clip : [%1:%2], Codec : [%3].")
                       .arg(sid, source.clipIdText).arg(source.codec));
        return NotTranscodable;
    }
    QMutexLocker lock(&m_lock);
    int id = -1;
    for (const TaskPtr& t : m_tasks) {
        if (t->sourceFile.serverSerial != source.serverSerial || t->sourceFile.clipIdText != source.clipIdText)
            continue;
        switch (t->state) {
        case ClipTranscodeTask::Queued:
            if (!waitingServerId.isEmpty())
                t->waitingServers.insert(waitingServerId);
            return Accepted;
        case ClipTranscodeTask::Starting:
        case ClipTranscodeTask::Started:
        case ClipTranscodeTask::Processing:
            warningLog(QStringLiteral("Transcode is progressing. Clip id : [%1:%2].").arg(sid, source.clipIdText));
            return InProgress;
        case ClipTranscodeTask::Completed:
            if (source.linkedFileId != -1) {
                warningLog(QStringLiteral("Transcode is done. Clip id : [%1:%2].").arg(sid, source.clipIdText));
                return AlreadyDone;
            }
            id = t->taskId;
            break;
        default:
            id = t->taskId;
            break;
        }
        break;
    }
    if (id < 0)
        id = m_nextTaskId++;
    auto task = std::make_shared<ClipTranscodeTask>();
    task->serverId = source.serverSerial;
    task->taskId = id;
    task->sourceFile = source;
    task->transcodeFile.entryType = 5;
    task->transcodeFile.fileName = transcodeName;
    task->client = client;
    task->added = QDateTime::currentDateTime();
    if (!waitingServerId.isEmpty())
        task->waitingServers.insert(waitingServerId);
    task->statusText = QStringLiteral("Clip transcode task added to task queue.");
    changed(*task);
    m_tasks.insert(id, task);
    if (!anyRunningLocked())
        queue(Cmd::CmdClipTranscode, id);
    return Accepted;
}

bool ClipTranscodeMgr::StartTranscode(int taskId)
{
    QMutexLocker lock(&m_lock);
    TaskPtr task = m_tasks.value(taskId);
    if (!task || task->state != ClipTranscodeTask::Queued)
        return false;
    const QString name = task->transcodeFile.fileName.left(4) + timeStamp();
    task->transcodeFile.fileName = name;
    task->state = ClipTranscodeTask::Starting;
    task->statusText = QStringLiteral("Clip transcode task starting.");
    const quint32 fileId = task->sourceFile.fileId;
    // The server call and the wait for the new file run without the lock:
    // the task list and aborts stay answerable meanwhile.
    lock.unlock();
    int r = m_session ? m_session->FileTranscodeStart(fileId, name.toStdString()) : 9;
    ServerFileInfo created;
    const bool appeared = r == 0 && m_module->fileTable().waitFileCreated(name, QString(), QString(), &created);
    lock.relock();
    if (m_tasks.value(taskId) != task || task->state != ClipTranscodeTask::Starting)
        return true;   // aborted meanwhile
    if (appeared) {
        task->transcodeFile = created;
        task->state = ClipTranscodeTask::Started;
        task->started = QDateTime::currentDateTime();
        task->statusText = QStringLiteral("Clip Transcode started.");
        queue(Cmd::CmdGetTranscodeProgress, taskId);
    } else {
        fail(*task, r != 0 ? quint32(r) : 9u);
        startNextQueuedLocked();
    }
    changed(*task);
    return true;
}

bool ClipTranscodeMgr::CheckProgress(int taskId)
{
    QMutexLocker lock(&m_lock);
    TaskPtr task = m_tasks.value(taskId);
    if (!task || task->state >= ClipTranscodeTask::Completed)
        return false;
    const quint32 fileId = task->sourceFile.fileId;
    lock.unlock();
    qint32 p = -1;
    const bool ok = m_session && m_session->FileTranscodeProgress(fileId, p);
    lock.relock();
    if (m_tasks.value(taskId) != task || task->state >= ClipTranscodeTask::Completed)
        return false;
    if (ok) {
        if (p >= 0 && p <= 100 && task->state >= ClipTranscodeTask::Starting && p > 0 && p > task->progress) {
            if (task->state == ClipTranscodeTask::Started) {
                notifyWaitingServers(*task, true);
                task->state = ClipTranscodeTask::Processing;
            }
            task->progress = p;
        }
        queue(Cmd::CmdGetTranscodeProgress, taskId);
        changed(*task);
        return true;
    }
    if (p == -1) {
        queue(Cmd::CmdGetTranscodeProgress, taskId);
        return true;
    }
    // The server no longer runs it: complete when both files are there,
    // linked and of one length.
    const quint16 sourceId = task->sourceFile.fileId;
    const quint16 transcodeId = task->transcodeFile.fileId;
    const int retries = task->retryCount;
    lock.unlock();
    ServerFileTable& table = m_module->fileTable();
    bool completed = false;
    // The file table's confirmation pace (about 2 s).
    const int attempts = ServerFileTable::waitAttempts();
    for (int i = 0; i < attempts && !m_module->isClosing(); ++i) {
        ServerFileInfo s, t;
        if (table.findById(sourceId, &s) && table.findById(transcodeId, &t) && s.linkedFileId == qint16(transcodeId)
            && s.length == t.length) {
            completed = true;
            break;
        }
        if (i + 1 < attempts)
            QThread::msleep(ulong(ServerFileTable::waitIntervalMs()));
    }
    const bool gone = !completed && retries < 1 && table.waitFileDeleted(transcodeId);
    lock.relock();
    if (m_tasks.value(taskId) != task || task->state >= ClipTranscodeTask::Completed)
        return false;
    if (completed) {
        task->state = ClipTranscodeTask::Completed;
        task->progress = 100;
        task->errorCode = 0;
        task->ended = QDateTime::currentDateTime();
        task->statusText = QStringLiteral("Clip Transcode completed.");
        // Transfers still waiting (no progress was ever reported) go now.
        notifyWaitingServers(*task, true);
        startNextQueuedLocked();
    } else if (gone) {
        task->retryCount += 1;
        task->state = ClipTranscodeTask::Queued;
        task->progress = 0;
        task->statusText = QStringLiteral("Clip Transcode failed. Will retry. Retry time : [%1].").arg(task->retryCount);
        queue(Cmd::CmdClipTranscode, taskId);
    } else {
        fail(*task, 9);
        startNextQueuedLocked();
    }
    changed(*task);
    return true;
}

bool ClipTranscodeMgr::AbortTranscode(const QString& clipId)
{
    QMutexLocker lock(&m_lock);
    TaskPtr task;
    for (const TaskPtr& t : m_tasks)
        if (t->sourceFile.clipIdText == clipId) {
            task = t;
            break;
        }
    if (!task) {
        warningLog(QStringLiteral("Can't abort transcode because clip is not in task list. Clip Id : [%1].").arg(clipId));
        return false;
    }
    switch (task->state) {
    case ClipTranscodeTask::Queued:
        cancel(*task);
        changed(*task);
        return true;
    case ClipTranscodeTask::Starting:
    case ClipTranscodeTask::Started:
    case ClipTranscodeTask::Processing: {
        const quint32 fileId = task->sourceFile.fileId;
        const quint16 transcodeId = task->transcodeFile.fileId;
        // Marked first, so a start or poll returning meanwhile leaves it.
        cancel(*task);
        lock.unlock();
        if (m_session)
            m_session->FileTranscodeAbort(fileId);
        if (transcodeId != 0xFFFF)
            m_module->fileTable().waitFileDeleted(transcodeId);
        lock.relock();
        startNextQueuedLocked();
        changed(*task);
        return true;
    }
    default:
        warningLog(QStringLiteral("Can't abort transcode because task status. Clip : [%1:%2], Task status : [%3].")
                       .arg(hexText(task->sourceFile.serverSerial, 8), clipId, ClipTranscodeTask::stateName(task->state)));
        return false;
    }
}

void ClipTranscodeMgr::startNextQueuedLocked()
{
    for (const TaskPtr& t : m_tasks)
        if (t->state == ClipTranscodeTask::Queued) {
            queue(Cmd::CmdClipTranscode, t->taskId);
            return;
        }
}

void ClipTranscodeMgr::StartNextQueued()
{
    QMutexLocker lock(&m_lock);
    startNextQueuedLocked();
}

bool ClipTranscodeMgr::GetTasks(QVector<ClipTranscodeTask>* out) const
{
    if (!out)
        return false;
    QMutexLocker lock(&m_lock);
    for (const TaskPtr& t : m_tasks)
        out->append(*t);
    return true;
}
