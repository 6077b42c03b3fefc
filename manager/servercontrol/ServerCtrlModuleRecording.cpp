// Recording commands of the server control module: start and stop
// recording, close ports, clean the loop-recording area up, the 24-hour
// rule and the remain-time check.

#include "ServerCtrlModule.h"

#include "ManagerLog.h"
#include "RecRemainTimeClass.h"
#include "ServerCtrlSupport.h"
#include "ServerSdk.h"
#include "ServerSettings.h"
#include "ServerStatuDelegate.h"
#include "ServerStatusClass.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QThread>

#include <mutex>

using namespace scm;

namespace {

std::mutex g_stateLookupLock;
ServerCtrlModule::ServerStateLookup g_stateLookup;

} // namespace

void ServerCtrlModule::setServerStateLookup(ServerStateLookup lookup)
{
    std::lock_guard<std::mutex> lock(g_stateLookupLock);
    g_stateLookup = std::move(lookup);
}

int ServerCtrlModule::serverStateOf(const QString& serverIdText)
{
    ServerStateLookup lookup;
    {
        std::lock_guard<std::mutex> lock(g_stateLookupLock);
        lookup = g_stateLookup;
    }
    if (lookup)
        return lookup(serverIdText);
    // Without a lookup of its own a registered server counts as running.
    return findPeer(serverIdText).module ? 1 : -1;
}

QString ServerCtrlModule::recordFileName(const QString& base, int port) const
{
    QString name = base;
    if (name.size() >= 4)
        name[3] = QChar(64 + (m_status ? m_status->cameraOfPort(port) : 0));
    return name;
}

bool ServerCtrlModule::recordingShows(int port, const QString& name) const
{
    if (!m_status || !m_status->isPortRecording(port) || m_status->portLoadedName(port) != name)
        return false;
    return m_fileTable.findByName(name, nullptr);
}

bool ServerCtrlModule::RecStartAllPorts(quint32 cameraBits, bool queued)
{
    if (queued) {
        CmdParam p;
        p.ints = {qint32(cameraBits)};
        m_dispatcher.addCmd(Cmd(this, Cmd::CmdRecStartAll, p));
        return true;
    }
    if (!isConnected() || !m_status || !m_sdk) {
        logInfo(QStringLiteral("Can't start REC because not connected to the server yet."));
        return false;
    }
    if (checkFormatting(false)) {
        logInfo(QStringLiteral("Do not send rec start all command while server is formatting. Server Id : [%1].")
                    .arg(serverIdText()));
        return false;
    }
    const bool loopPorts = cameraBits == 256;
    if (!loopPorts && m_status->anyPortRecording()) {
        logInfo(QStringLiteral("There is at least one port in recording. RecStart request is ignored."));
        return true;
    }
    quint32 mask = 0;
    if (loopPorts) {
        mask = m_remainTime ? m_remainTime->loopRecPorts() : 0;
    } else {
        for (int c = 1; c <= 8; ++c) {
            if (!(cameraBits & (1u << (c - 1))))
                continue;
            const int port = m_status->portOfCamera(c);
            if (port >= 0 && isUsableEncoderPort(port))
                mask |= 1u << port;
        }
    }
    logInfo(QString::asprintf("Start Rec with all specified Cam Angles. Server Id : [%s], Cam Angles specified by User Setting : [0x%03x], Ports will start REC : [0x%02x].",
                              qPrintable(serverIdText()), cameraBits, mask));
    if (mask == 0)
        return true;
    m_status->setRemainTimePortMask(mask);
    CheckRemainTime(false);
    qDebug() << "ServerCtrlModule::RecStartAllPorts(). ";
    const QString base = ServerFileTable::makeCameraFileName();
    QMap<int, QString> started;
    bool result = false;
    const int ports = portCount();
    for (int port = 0; port < ports && !isClosing(); ++port) {
        if (port > 7 || !isUsableEncoderPort(port) || !(mask & (1u << port)))
            continue;
        const QString loaded = m_status->portLoadedName(port);
        if (m_status->isPortRecording(port) && !loaded.isEmpty()) {
            qDebug() << "Port : " << port << "  was recording.  filename : " << loaded;
            logInfo(QString::asprintf("Port status : recording. Port No : [%d], File name : [%s]", port, qPrintable(loaded)));
            continue;
        }
        const QString name = recordFileName(base, port);
        started.insert(port, name);
        const int pairing = m_status->portConfig(port).pairingCode;
        if (pairing == 2 || pairing == 3)
            result = m_sdk->MultiRecStart(quint8(port), name.toStdString(), (name + QStringLiteral("_S")).toStdString());
        else
            result = m_sdk->RecStart(quint8(port), name.toStdString());
        if (!result) {
            qDebug() << "Start recording failed.   Port : " << port << " \tfilename : " << name;
            break;
        }
    }
    if (started.isEmpty())
        result = false;
    QString text = QStringLiteral("ServerCtrlModule::RecStartAllPorts end.");
    if (!started.isEmpty() && result) {
        const Waits w = waits();
        const qint64 limit = qint64(w.recStartLimitMs) * started.size();
        QElapsedTimer timer;
        timer.start();
        while (!isClosing()) {
            QThread::msleep(ulong(w.recPollMs));
            int confirmed = 0;
            for (auto it = started.constBegin(); it != started.constEnd(); ++it)
                confirmed += recordingShows(it.key(), it.value()) ? 1 : 0;
            if (confirmed == started.size())
                break;
            if (timer.elapsed() > limit) {
                text = QString::asprintf("Server Status is not changed as expected. Status sense timeout. Start command sent : [%d], Status changed : [%d]. ",
                                         int(started.size()), confirmed);
                result = false;
                break;
            }
        }
    }
    logInfo(text);
    return result;
}

bool ServerCtrlModule::RecStart(int port, bool queued)
{
    if (port > 7 || port < 0) {
        logInfo(QStringLiteral("Can't start rec because invalide parameter. Server : [%1], Port : [%2].")
                    .arg(serverIdText())
                    .arg(port));
        return false;
    }
    if (checkFormatting(true))
        return false;
    if (queued) {
        CmdParam p;
        p.ints = {port};
        m_dispatcher.addCmd(Cmd(this, Cmd::CmdRecStart, p));
        return true;
    }
    if (!isConnected() || !m_status || !m_sdk) {
        logInfo(QStringLiteral("Can't start rec because not connected to the server yet. Server : [%1].").arg(serverIdText()));
        return false;
    }
    if (!isUsableEncoderPort(port)) {
        logInfo(QStringLiteral("Can't start rec because not an input port. Server : [%1], Port : [%2].")
                    .arg(serverIdText())
                    .arg(port));
        return false;
    }
    const QString loaded = m_status->portLoadedName(port);
    if (m_status->isPortRecording(port) && !loaded.isEmpty()) {
        logInfo(QStringLiteral("Port is recording. RecStart request is ignored. Server : [%1], Port : [%2], Current file name : [%3].")
                    .arg(serverIdText())
                    .arg(port)
                    .arg(loaded));
        return true;
    }
    const QString name = recordFileName(ServerFileTable::makeCameraFileName(), port);
    if (!m_sdk->RecStart(quint8(port), name.toStdString())) {
        qDebug() << "Start recording failed.   Port : " << port << " \tfilename : " << name;
        return false;
    }
    const Waits w = waits();
    QElapsedTimer timer;
    timer.start();
    bool result = true;
    QString text = QStringLiteral("ServerCtrlModule::RecStart end. Server : [%1], Port : [%2].").arg(serverIdText()).arg(port);
    while (!recordingShows(port, name) && !isClosing()) {
        QThread::msleep(ulong(w.recPollMs));
        if (timer.elapsed() > w.recStartLimitMs) {
            text = QStringLiteral("Server Status is not changed as expected after rec start cmd. Status sense timeout. Server : [%1], Port : [%2].")
                       .arg(serverIdText())
                       .arg(port);
            result = false;
            break;
        }
    }
    logInfo(text);
    return result;
}

bool ServerCtrlModule::RecStopAllPorts(bool checkStatus, bool queued)
{
    if (queued) {
        CmdParam p;
        p.flags = {checkStatus};
        m_dispatcher.addCmd(Cmd(this, Cmd::CmdRecStopAll, p));
        return true;
    }
    if (!isConnected() || !m_status || !m_sdk) {
        qDebug() << "Can't stop REC because not connected to the server yet. ";
        return false;
    }
    if (checkFormatting(true))
        return false;
    qDebug() << "ServerCtrlModule::RecStopAllPorts(). ";
    logInfo(QStringLiteral("ServerCtrlModule::RecStopAllPorts start. Server Id : [%1], Check Status : %2.")
                .arg(serverIdText(), checkStatus ? QStringLiteral("Yes") : QStringLiteral("No")));
    const Waits w = waits();
    QVector<quint16> stopped;
    bool result = false;
    bool sent = false;
    const int ports = portCount();
    for (int port = 0; port < ports && port <= 7 && !isClosing(); ++port) {
        if (!isUsableEncoderPort(port) || !m_status->isPortRecording(port) || m_status->portLoadedName(port).isEmpty())
            continue;
        ServerFileInfo f;
        if (m_status->loadedFileInfo(port, &f) != 1)
            continue;
        for (int attempt = 0; attempt < w.recStopTries && !isClosing(); ++attempt) {
            if (availableLength(f, 0) > 10) {
                result = m_sdk->RecStop(quint8(port));
                sent = true;
                stopped << f.fileId;
                break;
            }
            logInfo(QStringLiteral("Waiting for the REC Train ready for stopping..."));
            QThread::msleep(ulong(w.recPollMs));
        }
    }
    if (!sent)
        result = false;
    if (checkStatus && sent && result) {
        const qint64 limit = qint64(w.recStopLimitMs) * stopped.size();
        QElapsedTimer timer;
        timer.start();
        while (!isClosing()) {
            QThread::msleep(ulong(w.recPollMs));
            if (timer.elapsed() > limit) {
                logInfo(QStringLiteral("Server Status did not change. Stopping REC failed perhaps."));
                result = false;
                break;
            }
            bool done = true;
            for (int port = 0; port < ports && port <= 7 && done; ++port)
                if (isUsableEncoderPort(port) && !m_status->portLoadedName(port).isEmpty())
                    done = false;
            for (quint16 id : stopped) {
                ServerFileInfo f;
                if (!done || !m_fileTable.findById(id, &f) || f.recording)
                    done = false;
            }
            if (done)
                break;
        }
    }
    logInfo(QStringLiteral("ServerCtrlModule::RecStopAllPorts end. Server : [%1].").arg(serverIdText()));
    return result;
}

bool ServerCtrlModule::DecStopAllPorts(bool queued)
{
    if (checkFormatting(true))
        return false;
    if (queued) {
        m_dispatcher.addCmd(Cmd(this, Cmd::CmdCloseDecPorts));
        return true;
    }
    if (!isConnected() || !m_status) {
        qDebug() << "Can't stop Play because not connected to the server yet. ";
        return false;
    }
    qDebug() << "ServerCtrlModule::DecStopAllPorts(). ";
    bool result = false;
    const int ports = portCount();
    for (int port = 0; port < ports && port <= 7 && !isClosing(); ++port)
        if (isUsableDecoderPort(port) && !m_status->portLoadedName(port).isEmpty())
            result = ClosePort(port, false);
    return result;
}

bool ServerCtrlModule::ClosePort(int port, bool queued)
{
    if (port > 7 || port < 0) {
        logInfo(QStringLiteral("Can't close port because invalide parameter."));
        return false;
    }
    if (checkFormatting(true))
        return false;
    if (queued) {
        CmdParam p;
        p.ints = {port};
        m_dispatcher.addCmd(Cmd(this, Cmd::CmdClosePort, p));
        return true;
    }
    if (!isConnected() || !m_status || !m_sdk) {
        logInfo(QStringLiteral("Can't close port because not connected to the server yet."));
        return false;
    }
    if (m_status->portLoadedName(port).isEmpty())
        return false;
    if (!m_sdk->PortClose(quint8(port)))
        return false;
    const Waits w = waits();
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        if (isClosing())
            return true;
        QThread::msleep(ulong(w.closePollMs));
        if (timer.elapsed() > w.closeLimitMs) {
            logInfo(QStringLiteral("Port is not closed after waiting... Port : [%1].").arg(port));
            return false;
        }
        if (m_status->portLoadedName(port).isEmpty())
            return true;
    }
}

bool ServerCtrlModule::LoopRecAreaCleanUp(bool queued)
{
    if (checkFormatting(true))
        return false;
    if (queued) {
        m_dispatcher.addCmd(Cmd(this, Cmd::CmdLoopAreaCleanUp));
        return true;
    }
    if (!isConnected() || !m_sdk) {
        logInfo(QStringLiteral("Can't clean up loop rec area because not connected to the server yet."));
        return false;
    }
    const Waits w = waits();
    QElapsedTimer timer;
    timer.start();
    m_loopCleanUpRunning.store(true);
    if (m_owner)
        m_owner->onLoopRecCleanup(true);
    RecStopAllPorts(true, false);
    DecStopAllPorts(false);
    bool result = false;
    if (m_sdk->LoopRecAreaCleanUp()) {
        uint8_t status = 1;
        for (;;) {
            const bool ok = m_sdk->StorageStatusSense(status);
            if (isClosing() || ((!ok || status != 1) && !checkFormatting(false)))
                break;
            QThread::msleep(ulong(w.recPollMs));
            if (timer.elapsed() > w.cleanUpMs) {
                logInfo(QStringLiteral("Timeout! Clean up Loop Rec Area is still in progress. Server : [%1].").arg(serverIdText()));
                break;
            }
        }
        result = status == 0;
    }
    // The clean-up always lasts its full time: the server settles meanwhile.
    while (timer.elapsed() < w.cleanUpMs && !isClosing())
        QThread::msleep(ulong(std::min<qint64>(w.recPollMs, std::max<qint64>(1, w.cleanUpMs - timer.elapsed()))));
    m_loopCleanUpRunning.store(false);
    if (m_owner)
        m_owner->onLoopRecCleanup(false);
    return result;
}

void ServerCtrlModule::CheckRecoringFileLength()
{
    if (!isConnected() || !m_status)
        return;
    // Runs from the status polling of every server: formatted only when read.
    QVRM_DEBUG() << "ServerCtrlModule::CheckRecoringFileLength(). ";
    const qvr::ServerSettings& s = *m_settings;
    if (s.value1 == 0)
        return;
    if (m_remainTime) {
        const int ports = portCount();
        const quint32 all = ports >= 8 ? 0xFFu : ((1u << ports) - 1u);
        if (m_remainTime->setPortCount(ports, all, nullptr, false) == RecRemainTimeClass::ModeLoop)
            return;
    }
    const cmn::timecode_mode* mode = cmn::timecode_format_of_rate(s.value12, s.value13 != 0).mode;
    const qint64 limit = mode ? mode->bcd_to_frames(0x23550000) : 0;
    if (limit <= 0) {
        // Without a timecode mode every recording would count as too long.
        logInfo(QStringLiteral("Recording length is not checked because the frame rate has no timecode mode. Server : [%1], Frame rate code : [%2].")
                    .arg(serverIdText())
                    .arg(s.value12));
        return;
    }
    bool marked = false;
    const int ports = portCount();
    for (int port = 0; port < ports && port <= 7; ++port) {
        if (!isUsableEncoderPort(port) || !m_status->isPortRecording(port))
            continue;
        const int speed = std::max(1, m_status->portConfig(port).speedFactor);
        const quint32 counter = quint32(m_status->portPosition(port));
        if (qint64(counter) >= limit * speed) {
            logInfo(QStringLiteral("Recording will stop before the file length reaches 24h in real time. Port : [%1], Speed : [x%2], Frame counter : [%3].")
                        .arg(port)
                        .arg(speed)
                        .arg(counter));
            marked = true;
        }
    }
    if (marked && serverStateOf(serverIdText()) == 1)
        RecStopAllPorts(false, true);
}

void ServerCtrlModule::CheckRemainTime(bool queued)
{
    if (queued) {
        m_dispatcher.addCmd(Cmd(this, Cmd::CmdCheckRemainTime));
        return;
    }
    if (!m_connected.load() || !m_status || m_status->storageExecFlag() || !m_remainTime)
        return;
    if (!m_remainTime->checkRemainTime(0, 0))
        logAt(2, QStringLiteral("Failed to get Server Remain Time."));
}
