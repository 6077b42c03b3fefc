// Clip transfers into this server and clip transcodes on it: the requests,
// aborts and notifications of the module and the queued commands that run
// them on the task queue.
#include "ServerCtrlModule.h"

#include <QDateTime>
#include <QDebug>
#include <QThread>

#include "ClipTranscodeMgr.h"
#include "ClipTransferMgr.h"
#include "Cmd.h"
#include "ServerCtrlSupport.h"
#include "ServerFileTable.h"
#include "ServerSdk.h"
#include "ServerSettings.h"
#include "SvrTaskDispatcher.h"

using scm::hexText;
using scm::logInfo;

namespace {

QString timeStamp() { return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmsszzz")); }

QChar fourthChar(const QString& text) { return text.size() >= 4 ? text.at(3) : QChar(QLatin1Char('A')); }

}  // namespace

ServerTaskLink* ServerCtrlModule::taskLink() const
{
    if (m_taskLink)
        return m_taskLink;
    return m_sdk;
}

void ServerCtrlModule::createTaskManagers()
{
    if (!m_transferMgr)
        m_transferMgr = new ClipTransferMgr(this, &m_dispatcher, taskLink(), m_owner);
    if (!m_transcodeMgr)
        m_transcodeMgr = new ClipTranscodeMgr(this, &m_dispatcher, taskLink(), m_owner);
    if (m_sdk)
        m_sdk->SetTransferCallback(m_transferMgr);
}

void ServerCtrlModule::deleteTaskManagers()
{
    if (m_sdk)
        m_sdk->SetTransferCallback(nullptr);
    delete m_transferMgr;
    m_transferMgr = nullptr;
    delete m_transcodeMgr;
    m_transcodeMgr = nullptr;
}

bool ServerCtrlModule::transcodesAllowed() const
{
    return m_settings && m_settings->model == 21 && isConnected();
}

bool ServerCtrlModule::ClipTransfer(const QString& sourceAddress, const QString& destinationAddress,
                                    const ServerFileInfo& source, const QString& destPosition, const QString& client)
{
    logInfo(QStringLiteral("ServerCtrlModule::ClipTransfer called. Src Ip : [%1], Dst Ip : [%2], Src Clip : [%3][%4], Dst Position : [%5], is Push : [%6]. ")
                .arg(sourceAddress, destinationAddress, source.clipIdText, source.fileName, destPosition)
                .arg(0));
    if (sourceAddress.isEmpty() || destinationAddress.isEmpty() || source.fileName.isEmpty()
        || destPosition.size() < 3) {
        scm::logAt(2, QStringLiteral("Can't transfer clips because invalid parameters. Remote Position : [%1]. ")
                          .arg(destPosition));
        return false;
    }
    if (checkFormatting(false)) {
        logInfo(QStringLiteral("Can't transfer clip while server is formatting. Server Id : [%1].").arg(serverIdText()));
        return false;
    }
    if (!m_transferMgr)
        return false;
    ServerFileInfo destination = source;
    destination.serverSerial = serialNumber();
    destination.clipIdText = destPosition.left(4);
    destination.fileName = QStringLiteral("IPT") + fourthChar(source.fileName) + timeStamp();
    return m_transferMgr->AddTask(sourceAddress, destinationAddress, source, destination, client);
}

bool ServerCtrlModule::AbortClipTransfer(const QString& destinationClipId, bool queued)
{
    if (queued) {
        logInfo(QStringLiteral("Abort clip transfer called. dst Server Id : [%1], dst Clip Id : [%2].")
                    .arg(serverIdText(), destinationClipId));
        CmdParam p;
        p.texts = QStringList{destinationClipId};
        m_dispatcher.addCmd(Cmd(this, Cmd::CmdAbortTransfer, p));
        return true;
    }
    qDebug() << "ServerCtrlModule::AbortClipTransfer.";
    return m_transferMgr && m_transferMgr->AbortTransfer(destinationClipId);
}

bool ServerCtrlModule::AbortClipTransferAll(bool queued)
{
    if (queued) {
        m_dispatcher.addCmd(Cmd(this, Cmd::CmdAbortTransferAll, CmdParam()));
        return true;
    }
    qDebug() << "ServerCtrlModule::AbortClipTransferAll.";
    return m_transferMgr && m_transferMgr->AbortAll();
}

void ServerCtrlModule::TransferExtraNotify(const QString& sourceServerId, const QString& sourceClipId, bool started,
                                           bool queued)
{
    if (queued) {
        CmdParam p;
        p.texts = QStringList{sourceServerId, sourceClipId};
        p.flags = {started};
        m_dispatcher.addCmd(Cmd(this, Cmd::CmdTransferExtraNotify, p));
        return;
    }
    if (m_closing.load())
        return;
    logInfo(QStringLiteral("Clip transcode result notified. Src Clip : [%1:%2], result : [%3].")
                .arg(sourceServerId, sourceClipId)
                .arg(started ? 1 : 0));
    if (m_transferMgr)
        m_transferMgr->OnTranscodeResult(sourceServerId, sourceClipId, started);
}

bool ServerCtrlModule::CreateSubClipForTransfer(const ClipTransferTask& task)
{
    ServerFileInfo clip = task.destinationFile;
    clip.inOffset = 0;
    clip.parentFileName = task.destinationFileName;
    QChar letter = fourthChar(task.sourceFile.fileName);
    if (letter < QLatin1Char('A') || letter > QLatin1Char('H'))
        letter = QLatin1Char('A');
    clip.fileName = ServerFileTable::makeClipFileName(letter);
    for (int attempt = 0; attempt < 4 && !m_closing.load(); ++attempt) {
        ServerFileInfo parent;
        if (m_fileTable.findByName(task.destinationFileName, &parent))
            return MakeSubClip(clip, 0, true);
        const QString line = QStringLiteral(" Can't get file info from Server. Waiting... file name : [")
            + task.destinationFileName + QStringLiteral("].");
        logInfo(line);
        qDebug().noquote() << line;
        QThread::msleep(100);
    }
    logInfo(QStringLiteral("Failed to create sub clip because could not get file info for the transfered file."));
    return false;
}

int ServerCtrlModule::ClipTranscode(const ServerFileInfo& source, const QString& client,
                                    const QString& waitingServerId)
{
    const QString sid = hexText(source.serverSerial, 8);
    if (!transcodesAllowed()) {
        logInfo(QStringLiteral("Can't transcode because server config. Src Clip : [%1:%2], from Client : [%3].")
                    .arg(sid, source.clipIdText, client));
        return ClipTranscodeMgr::NotAllowed;
    }
    if (checkFormatting(false)) {
        logInfo(QStringLiteral("Can't transcode while server is formatting. Server Id : [%1].").arg(serverIdText()));
        return ClipTranscodeMgr::Formatting;
    }
    logInfo(QStringLiteral("Clip Transcode called. Src Clip : [%1:%2], from Client : [%3].")
                .arg(sid, source.clipIdText, client));
    if (!m_transcodeMgr)
        return ClipTranscodeMgr::NotAllowed;
    const QString name = QStringLiteral("TRS") + fourthChar(source.fileName) + timeStamp();
    return m_transcodeMgr->AddTask(source, name, client, waitingServerId);
}

bool ServerCtrlModule::AbortTranscode(const QString& clipId, bool queued)
{
    if (queued) {
        logInfo(QStringLiteral("Abort transcode called. Server Id : [%1], Clip Id : [%2].").arg(serverIdText(), clipId));
        CmdParam p;
        p.texts = QStringList{clipId};
        m_dispatcher.addCmd(Cmd(this, Cmd::CmdAbortTranscode, p));
        return true;
    }
    return m_transcodeMgr && m_transcodeMgr->AbortTranscode(clipId);
}

bool ServerCtrlModule::runTaskCommand(int kind, const CmdParam& param)
{
    const int taskId = param.ints.value(0, -1);
    switch (kind) {
    case Cmd::CmdClipTransfer:
        if (!m_closing.load() && m_transferMgr)
            m_transferMgr->StartTransfer(taskId);
        return true;
    case Cmd::CmdGetTransferProgress:
        if (!m_closing.load() && m_transferMgr) {
            QThread::msleep(ulong(ClipTransferMgr::pollDelayMs()));
            if (!m_closing.load())
                m_transferMgr->CheckProgress(taskId);
        }
        return true;
    case Cmd::CmdAbortTransfer:
        AbortClipTransfer(param.texts.value(0), false);
        return true;
    case Cmd::CmdAbortTransferAll:
        AbortClipTransferAll(false);
        return true;
    case Cmd::CmdTransferExtraNotify:
        // The second flag: the source server's module closed.
        if (param.flags.value(1, false)) {
            if (!m_closing.load() && m_transferMgr)
                m_transferMgr->OnSourceClosed(param.texts.value(0));
            return true;
        }
        TransferExtraNotify(param.texts.value(0), param.texts.value(1), param.flags.value(0, false), false);
        return true;
    case Cmd::CmdClipTranscode:
        if (!m_closing.load() && m_transcodeMgr)
            m_transcodeMgr->StartTranscode(taskId);
        return true;
    case Cmd::CmdGetTranscodeProgress:
        if (!m_closing.load() && m_transcodeMgr) {
            QThread::msleep(ulong(ClipTranscodeMgr::pollDelayMs()));
            if (!m_closing.load())
                m_transcodeMgr->CheckProgress(taskId);
        }
        return true;
    case Cmd::CmdAbortTranscode:
        AbortTranscode(param.texts.value(0), false);
        return true;
    default:
        return false;
    }
}
