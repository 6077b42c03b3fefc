// Melt: the playlist a decoder port plays recorded onto an encoder port of
// the same server as a new clip.

#include "ServerCtrlModule.h"

#include "Cmd.h"
#include "MakeClipParam.h"
#include "ServerCtrlSupport.h"
#include "ServerFileTable.h"
#include "ServerSdk.h"
#include "ServerSettings.h"
#include "ServerStatuDelegate.h"
#include "ServerStatusClass.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QThread>

#include <array>
#include <map>
#include <vector>

using namespace scm;

namespace {

bool badPort(int port) { return port < 0 || port > 7; }

void log1Info(const QString& message) { serverSdkLog(1, 4, QStringLiteral("SERVERSDK"), message); }

// The 16 status bytes of one port (four words, low byte first); zero when
// the server reported none.
using MeltEntry = std::array<quint8, 16>;

MeltEntry entryOf(const std::map<int32_t, std::vector<uint32_t>>& status, int port)
{
    MeltEntry e{};
    const auto it = status.find(port);
    if (it == status.end())
        return e;
    for (std::size_t w = 0; w < 4 && w < it->second.size(); ++w)
        for (int b = 0; b < 4; ++b)
            e[w * 4 + std::size_t(b)] = quint8(it->second[w] >> (8 * b));
    return e;
}

bool hasError(const MeltEntry& e) { return e[12] != 0 || e[13] != 0; }
bool hasEnded(const MeltEntry& e) { return e[14] != 0 || e[15] != 0; }

} // namespace

bool ServerCtrlModule::GetMeltRecPorts(int decPort, QVector<int>& recPorts)
{
    recPorts.clear();
    if (badPort(decPort) || !m_sdk || !m_status)
        return false;
    uint8_t available = 0;
    const bool ok = m_sdk->MeltAvaiableRecPortSense(quint8(decPort), available);
    if (ok) {
        for (int j = 0; j < 8; ++j) {
            const auto c = m_status->portConfig(j);
            if ((available & (1u << j)) && c.portType == 1 && c.usable())
                recPorts << j;
        }
    }
    return ok;
}

bool ServerCtrlModule::StopMelt(int recPort, int decPort, bool queued)
{
    if (badPort(recPort))
        return false;
    if (queued) {
        CmdParam p;
        p.ints = {recPort, decPort};
        m_dispatcher.addCmd(Cmd(this, Cmd::CmdMeltStop, p));
        return true;
    }
    m_meltStopRequested.store(true);
    if (!m_sdk || !m_status)
        return false;
    std::map<int32_t, std::vector<uint32_t>> status;
    if (!m_sdk->MeltStatusSense(recPort, status))
        return false;
    const MeltEntry e = entryOf(status, recPort);
    if (m_status->isPortRecording(recPort) && e[0] == 3) {
        if (e[4] == 1 && e[5] != 0xFF)
            return m_sdk->MeltRecStop(quint8(recPort));
        return false;
    }
    if (e[0] != 0)
        return false;
    if (m_owner)
        m_owner->onMelt(recPort, decPort, QString(), QStringLiteral("Cancelled"), 0);
    return false;
}

bool ServerCtrlModule::MeltPlaylist(int decPort, int recPort, const MakeClipParam& param, bool queued)
{
    if (queued) {
        CmdParam p;
        p.ints = {decPort, recPort};
        p.clipEntries = {param};
        m_dispatcher.addCmd(Cmd(this, Cmd::CmdMeltStart, p));
        return true;
    }
    const QString id = serverIdText();
    const QString clipId = param.clipId;
    auto fail = [&]() {
        if (m_owner)
            m_owner->onMelt(recPort, decPort, clipId, QStringLiteral("Failed"), 0);
        return false;
    };
    // 2. Arguments.
    const bool recOk = !badPort(recPort) && m_status && m_status->portConfig(recPort).portType == 1
        && m_status->portConfig(recPort).usable();
    const bool decOk = !badPort(decPort) && m_status && m_status->portConfig(decPort).portType == 2
        && m_status->portConfig(decPort).usable();
    if (!recOk || !decOk || clipId.size() < 4) {
        logInfo(QStringLiteral("Can't melt playlist because invalide parameter. Server : [%1], Rec port : [%2], Dec port : [%3], Clip id : [%4]")
                    .arg(id).arg(recPort).arg(decPort).arg(clipId));
        return fail();
    }
    // 3.
    if (!m_connected.load() || !m_sdk) {
        log1Info(QStringLiteral("Can't melt playlist because not connected to the server [%1].").arg(id));
        return fail();
    }
    if (m_status->storageExecFlag()) {
        logInfo(QStringLiteral("Can't melt while server is formatting. Server Id : [%1].").arg(id));
        return fail();
    }
    // 4.
    QVector<int> recPorts;
    if (!GetMeltRecPorts(decPort, recPorts) || !recPorts.contains(recPort)) {
        logInfo(QStringLiteral("Can't melt because rec port is not available. Server : [%1], Rec port : [%2], Dec port : [%3].")
                    .arg(id).arg(recPort).arg(decPort));
        return fail();
    }
    // 5.
    const QString loaded = m_status->portLoadedName(decPort);
    if (!loaded.startsWith(QLatin1String("PL"))) {
        logInfo(QStringLiteral("Can't melt because no playlist is loaded. Port : [%1:%2], Current file : [%3].")
                    .arg(id).arg(decPort).arg(loaded));
        return fail();
    }

    // 6. Prepare.
    int frameCount = 0;
    bool recStopped = false, meltDone = false, result = false;
    const QString trainName = m_fileTable.cameraLetterName(ServerFileTable::makeCameraFileName(), recPort);
    const QString clipFile = ServerFileTable::makeClipFileName(clipId.at(3));
    QElapsedTimer timer;
    timer.start();
    m_meltStopRequested.store(false);
    if (m_owner)
        m_owner->onMelt(recPort, decPort, clipId, QStringLiteral("Preparing"), 0);
    auto stopped = [&] { return m_meltStopRequested.load() || m_closing.load(); };
    std::map<int32_t, std::vector<uint32_t>> status;
    bool lastCallOk = false;

    do {
        // 7. A recording on the encoder port stops for the melt.
        if (m_status->isPortRecording(recPort)) {
            ServerFileInfo recorded;
            m_status->loadedFileInfo(recPort, &recorded);
            if (!m_sdk->RecStop(quint8(recPort))) {
                log1Info(QStringLiteral("Can't melt because failed to stop rec. Rec port : [%1:%2].").arg(id).arg(recPort));
                break;
            }
            recStopped = true;
            lastCallOk = true;
            bool gone = false;
            while (!m_closing.load()) {
                if (timer.elapsed() > 1000) {
                    logInfo(QStringLiteral("Server Status did not change. Stopping REC failed perhaps. Port : [%1:%2].")
                                .arg(id).arg(recPort));
                    log1Info(QStringLiteral("Can't melt because failed to stop rec. Rec port : [%1:%2].").arg(id).arg(recPort));
                    break;
                }
                ServerFileInfo again;
                if (m_status->isPortIdle(recPort)
                    && (!m_fileTable.findById(recorded.fileId, &again) || !again.recording)) {
                    gone = true;
                    break;
                }
                QThread::msleep(100);
            }
            if (!gone || stopped())
                break;
        }
        // 8. The list from its start.
        if (m_status->portPosition(decPort) != 0) {
            lastCallOk = CueUpAndPlay(decPort, 0, 3, 0, 0, false);
            if (!lastCallOk) {
                log1Info(QStringLiteral("Can't melt because failed to cue up to the start of playlist. Dec port : [%1:%2].")
                             .arg(id).arg(decPort));
                break;
            }
        }
        // 9. Pairing. A pairing left from an earlier melt is released and
        // the melt defines its own.
        status.clear();
        m_sdk->MeltStatusSense(recPort, status);
        MeltEntry e = entryOf(status, recPort);
        if (e[0] >= 3) {
            log1Info(QStringLiteral("Can't define port paring for unexpected status. Rec port : [%1:%2], Dec port : [%3].")
                         .arg(id).arg(recPort).arg(decPort));
            break;
        }
        const QString defineFailed = QStringLiteral("Failed to define port paring. Rec port : [%1:%2], Dec port : [%3].")
                                         .arg(id).arg(recPort).arg(decPort);
        if (e[0] != 0) {
            m_sdk->MeltPairingRelease(quint8(recPort));
            QElapsedTimer released;
            released.start();
            while (!m_closing.load() && released.elapsed() < 6000) {
                status.clear();
                if (m_sdk->MeltStatusSense(recPort, status) && entryOf(status, recPort)[0] == 0)
                    break;
                QThread::msleep(100);
            }
        }
        if (!m_sdk->MeltPairingDefine(quint8(recPort), quint8(decPort), 0, false)) {
            log1Info(defineFailed);
            break;
        }
        timer.restart();
        bool paired = false;
        while (!m_closing.load()) {
            if (timer.elapsed() > 12000) {
                logInfo(QStringLiteral("Pair status did not change. Abort melt. Rec port : [%1:%2], Dec port : [%3].")
                            .arg(id).arg(recPort).arg(decPort));
                log1Info(defineFailed);
                break;
            }
            status.clear();
            const bool sensed = m_sdk->MeltStatusSense(recPort, status);
            e = entryOf(status, recPort);
            if (hasError(e)) {
                logInfo(QStringLiteral("Status error while paring define. Rec port : [%1:%2], Dec port : [%3].")
                            .arg(id).arg(recPort).arg(decPort));
                log1Info(defineFailed);
                break;
            }
            if (sensed && e[0] == 2) {
                paired = true;
                break;
            }
            QThread::msleep(100);
        }
        if (!paired || stopped())
            break;
        // 10. Melt.
        if (!m_sdk->MeltRecTCSetup(quint8(recPort), quint32(cmn::tc_bin_to_bcd(param.value6)),
                                   quint8(m_settings->value13 != 0 ? 1 : 0))) {
            log1Info(QStringLiteral("Failed to set melt tc. Rec port : [%1:%2], Dec port : [%3].").arg(id).arg(recPort).arg(decPort));
            break;
        }
        if (!m_sdk->MeltRecStart(quint8(recPort), trainName.toStdString(), clipFile.toStdString())) {
            log1Info(QStringLiteral("Failed to start melt. Rec port : [%1:%2], Dec port : [%3].").arg(id).arg(recPort).arg(decPort));
            break;
        }
        result = true;
        QString stage = QStringLiteral("Starting");
        // A stopped melt ends when the server reports its end; one that never
        // does is left a while after the stop.
        QElapsedTimer sinceStop;
        while (!m_closing.load()) {
            if (m_meltStopRequested.load()) {
                if (!sinceStop.isValid())
                    sinceStop.start();
                else if (sinceStop.elapsed() > 5000)
                    break;
            }
            frameCount = m_status->portPosition(recPort);
            logInfo(QStringLiteral("Rec port [%1:%2], frame count : [%3], status : [%4].")
                        .arg(id).arg(recPort).arg(frameCount).arg(stage));
            status.clear();
            if (!m_sdk->MeltStatusSense(recPort, status))
                break;
            if (hasEnded(entryOf(status, recPort)))
                break;
            if (stage == QLatin1String("Starting") && frameCount == 0)
                stage = QStringLiteral("Processing");
            else if (stage == QLatin1String("Processing") && m_owner)
                m_owner->onMelt(recPort, decPort, clipId, stage, frameCount);
            QThread::msleep(33);
            if (m_fileTable.findByName(clipFile, nullptr)) {
                meltDone = true;
                break;
            }
        }
    } while (false);
    (void)lastCallOk;

    // 11. Finish: the pairing goes, the clip gets its name and id.
    status.clear();
    if (m_sdk->MeltStatusSense(recPort, status)) {
        const quint8 state = entryOf(status, recPort)[0];
        if (state >= 1 && state <= 3) {
            result = m_sdk->MeltPairingRelease(quint8(recPort));
            timer.restart();
            while (result && !m_closing.load()) {
                status.clear();
                m_sdk->MeltStatusSense(recPort, status);
                const MeltEntry e = entryOf(status, recPort);
                if (e[0] == 0)
                    break;
                if (hasError(e)) {
                    logInfo(QStringLiteral("Status error while paring release. Rec port : [%1:%2], Dec port : [%3].")
                                .arg(id).arg(recPort).arg(decPort));
                    break;
                }
                if (timer.elapsed() > 6000) {
                    logInfo(QStringLiteral("Pair status did not change after pairing release. Rec port : [%1:%2], Dec port : [%3].")
                                .arg(id).arg(recPort).arg(decPort));
                    break;
                }
                QThread::msleep(100);
            }
        }
    }
    if (meltDone && !stopped()) {
        ServerFileInfo clip;
        if (!param.clipName.isEmpty()) {
            result = m_sdk->RenameClipName(clipFile.toStdString(), param.clipName.toStdU16String())
                && m_fileTable.waitFileCreated(clipFile, param.clipName, QString(), nullptr);
        }
        if (result) {
            result = m_sdk->RenameClipId(clipFile.toStdString(), clipId.toStdString())
                && m_fileTable.waitFileCreated(clipFile, param.clipName, clipId, &clip);
        }
        if (result && param.value4 != param.value6)
            result = ModifyClipTC(clip.fileId, 1, param.value4, 0, false);
        if (result && param.value5 != param.value7)
            result = ModifyClipTC(clip.fileId, 2, param.value5, 0, false);
    }
    if (recStopped && !m_closing.load()) {
        // The port's status may still show the melt's recording, which
        // would make the restart look needless.
        m_status->senseSystemStatus();
        RecStart(recPort, false);
    }
    QString final;
    if (stopped())
        final = QStringLiteral("Cancelled");
    else if (meltDone && result)
        final = QStringLiteral("Completed");
    else
        final = QStringLiteral("Failed");
    if (m_owner)
        m_owner->onMelt(recPort, decPort, clipId, final, frameCount);
    return result && meltDone;
}
