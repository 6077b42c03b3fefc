// Cut-out control of a server in cut-out mode: the window of a decoder port
// set at once, as a key-frame list for the loaded clip or playlist, or as a
// real-time table; and the calculator's set-up at connect.

#include "ServerCtrlModule.h"

#include "Cmd.h"
#include "CutOutControlData.h"
#include "CutoutCalculator.h"
#include "IdText.h"
#include "ServerCtrlSupport.h"
#include "ServerDataFiles.h"
#include "ServerSdk.h"
#include "ServerSettings.h"
#include "ServerStatusClass.h"
#include "VFLObject.h"

#include <QDateTime>
#include <QDebug>

using namespace scm;

namespace {

bool badPort(int port) { return port < 0 || port > 7; }

void logError(const QString& message) { serverSdkLog(1, 1, QStringLiteral("SERVERSDK"), message); }

qint64 msOfDay() { return QDateTime::currentDateTime().time().msecsSinceStartOfDay(); }

} // namespace

bool ServerCtrlModule::isCutOutMode() const
{
    return m_settings && m_settings->flag16;
}

bool ServerCtrlModule::cutOutServerReady(int port, const QString& notConnectedText, const QString& badPortText)
{
    if (!m_connected.load() || !m_sdk || !m_status) {
        logInfo(notConnectedText);
        return false;
    }
    if (badPort(port)) {
        logInfo(badPortText);
        return false;
    }
    return true;
}

bool ServerCtrlModule::SetHDCutOutControlParam(int port, const CutOutKeyFrame* keyFrame, bool queued)
{
    if (!isCutOutMode() || !m_cutOut)
        return false;
    if (!cutOutServerReady(port, QStringLiteral("Can't set Server Cut Out Ctrl Data because not connected to the server yet. "),
                           QStringLiteral("Can't set cut out control param because invalide parameter.")))
        return false;
    if (!keyFrame) {
        logInfo(QStringLiteral("Can't set Server Cut Out Ctrl Data because invalid parameter. "));
        return false;
    }
    if (checkFormatting(true))
        return false;
    qDebug() << "Set HD Cut Out Ctrl Data.";
    if (queued) {
        CmdParam p;
        p.ints = {port};
        p.keyFrames = {*keyFrame};
        m_dispatcher.addCmd(Cmd(this, Cmd::CmdSetCutOutCtrl, p));
        qDebug() << "ServerCtrlModule::SetHDCutOutControlParam push the command to the command queue. ";
        return true;
    }
    const qint64 before = msOfDay();
    if (!m_sdk->SetCutOutOutputMode(quint8(port), 0))
        return false;
    const CutOutValues v = convertCutOutKeyFrame(*m_cutOut, *keyFrame);
    const float values[3] = {v.pan, v.tilt, v.zoom};
    const bool ok = m_sdk->SetHDCutOutControlParam(quint8(port), 0, 0, values);
    logInfo(QStringLiteral("SetHDCutOutControlParam. %1,%2,%3,%4,%5")
                .arg(before).arg(msOfDay()).arg(double(keyFrame->x)).arg(double(keyFrame->y)).arg(double(keyFrame->zoom)));
    return ok;
}

bool ServerCtrlModule::SetHDCutOutControlParamTable(int port, const QVector<CutOutKeyFrame>& keyFrames,
                                                    qint32 position, int positionMode, bool queued)
{
    if (!isCutOutMode() || !m_cutOut)
        return false;
    if (!cutOutServerReady(port, QStringLiteral("Can't set cut out parameter because not connected to the server yet."),
                           QStringLiteral("Can't set cut out control param table because invalide parameter.")))
        return false;
    if (checkFormatting(true))
        return false;
    if (queued) {
        CmdParam p;
        p.ints = {port, position, positionMode};
        p.keyFrames = keyFrames;
        m_dispatcher.addCmd(Cmd(this, Cmd::CmdSetCutOutCtrlTbl, p));
        qDebug() << "ServerCtrlModule::SetHDCutOutControlParamTable push the command to the command queue. ";
        return true;
    }
    if (keyFrames.isEmpty()) {
        ResetCutOutPosition(port);
        logInfo(QStringLiteral("Reset Cut Out position because there is no data in the table."));
        return true;
    }
    ServerFileInfo f;
    if (m_status->loadedFileInfo(port, &f) != 1) {
        logError(QStringLiteral("Can't set Cut out control data because there is no file loaded."));
        return false;
    }
    const int duration = (f.entryType == 3 || f.entryType == 4) ? availableLength(f, 0) : f.length;
    logInfo(QString::asprintf("Set Cut Out control data for File : [%s], Duration : [%d].",
                              f.fileName.toLatin1().constData(), duration));
    qint64 offset = 0;
    if (position == -1)
        offset = 0;
    else if (positionMode == 2)
        offset = position;
    else
        offset = wrapDay(f, framesOf(f, position) - framesOf(f, f.startTimecode));
    const QString name = (f.entryType == 1 || f.entryType == 2) ? f.clipIdText : f.fileName;
    return SendCutOutList(port, name, qint32(offset), f, keyFrames);
}

bool ServerCtrlModule::SetCutOutCtrlTbl4Playlist(int port, const VFLObject* playlist,
                                                 const QVector<CutOutKeyFrame>& keyFrames, qint32 position,
                                                 int positionMode, bool queued)
{
    if (!isCutOutMode() || !m_cutOut)
        return false;
    // The playlist's name names the cut-out list on the server and on disk.
    if (!playlist || (!playlist->name.isEmpty() && !isPlainNameText(playlist->name))) {
        logError(QStringLiteral("Can't set playlist cut out control data because invalid parameter."));
        return false;
    }
    if (!cutOutServerReady(port, QStringLiteral("Can't set cut out parameter because not connected to the server yet."),
                           QStringLiteral("Can't set cut out control table because invalide parameter.")))
        return false;
    if (checkFormatting(true))
        return false;
    if (queued) {
        CmdParam p;
        p.ints = {port, position, positionMode};
        p.playlist = std::make_shared<VFLObject>(*playlist);
        p.keyFrames = keyFrames;
        m_dispatcher.addCmd(Cmd(this, Cmd::CmdSetCutOutCtrlTbl4Vfl, p));
        qDebug() << "ServerCtrlModule::SetCutOutCtrlTbl4Playlist push the command to the command queue. ";
        return true;
    }
    if (playlist->clips.isEmpty() || keyFrames.isEmpty()) {
        ResetCutOutPosition(port);
        logInfo(QString::asprintf("Reset Cut Out position because there is no data in the table. Playlist Name : [%s].",
                                  playlist->name.toLatin1().constData()));
        return true;
    }
    logInfo(QString::asprintf("Set Cut Out control data to Playlist. Playlist Name : [%s], Duration : [%d].",
                              playlist->name.toLatin1().constData(), playlist->totalDuration()));
    const ServerFileInfo& first = playlist->clips.first().file;
    qint64 offset = 0;
    if (positionMode == 2)
        offset = position;
    else if (position != -1)
        offset = framesOf(first, position);
    return SendCutOutList(port, playlist->name, qint32(offset), first, keyFrames);
}

bool ServerCtrlModule::CutOutRealtimeTable(int port, const QVector<CutOutKeyFrame>& keyFrames, bool queued)
{
    if (!isCutOutMode() || !m_cutOut)
        return false;
    if (!cutOutServerReady(port, QStringLiteral("Can't set cut out parameter because not connected to the server yet."),
                           QStringLiteral("Can't set cut out control param table because invalide parameter.")))
        return false;
    if (checkFormatting(true))
        return false;
    if (queued) {
        CmdParam p;
        p.ints = {port};
        p.keyFrames = keyFrames;
        m_dispatcher.addCmd(Cmd(this, Cmd::CmdSetCutOutRtTbl, p));
        qDebug() << "ServerCtrlModule::CutOutRealtimeTable push the command to the command queue. ";
        return true;
    }
    const QString id = serverIdText();
    logInfo(QStringLiteral("Set cut out realtime table. server : [%1], port : [%2], frame num : [%3].")
                .arg(id).arg(port).arg(keyFrames.size()));
    const QByteArray records = cutOutRecords(*m_cutOut, keyFrames, keyFrames.size());
    const bool ok = m_sdk->CutOutRtTableTransfer(quint8(port), keyFrames.size(), records.size(),
                                                 "realtime_table.bin",
                                                 reinterpret_cast<const uint8_t*>(records.constData()));
    if (!keyFrames.isEmpty())
        writeServerDataFile(cutOutListFolder(id), QStringLiteral("realtime_table.bin"), records);
    return ok;
}

bool ServerCtrlModule::SendCutOutList(int port, const QString& listName, qint32 startOffset,
                                      const ServerFileInfo& file, const QVector<CutOutKeyFrame>& keyFrames)
{
    if (!m_cutOut || !m_sdk)
        return false;
    const CutOutListPart part = cutOutListPart(*m_cutOut, listName, file, keyFrames);
    if (!isPlainNameText(part.serverName)) {
        logError(QStringLiteral("Can't send the cut out list because its name cannot name a file. List : [%1].")
                     .arg(listName.left(kMaxNameTextLength)));
        return false;
    }
    if (!writeServerDataFile(cutOutListFolder(serverIdText()), part.fileName, part.records))
        logError(QStringLiteral("Unable to write the cut out list file. List : [%1].").arg(part.fileName));
    const bool ok = m_sdk->CutOutListTransfer(quint8(port), startOffset, part.keyFrames * 2, part.records.size(),
                                              part.serverName.toStdString(),
                                              reinterpret_cast<const uint8_t*>(part.records.constData()));
    if (ok)
        m_sdk->SetCutOutOutputMode(quint8(port), 1);
    return ok;
}

void ServerCtrlModule::ResetCutOutPosition(int port)
{
    if (!isCutOutMode() || !m_cutOut || badPort(port) || !m_connected.load())
        return;
    CutOutKeyFrame centre;
    {
        std::lock_guard<std::mutex> lock(m_cutOut->mutex());
        centre.x = float(int(m_cutOut->m_sourceWidth) / 2);
        centre.y = float(int(m_cutOut->m_sourceHeight) / 2);
    }
    centre.zoom = 100.f;
    SetHDCutOutControlParam(port, &centre, false);
}

void ServerCtrlModule::SetUpCutOut()
{
    if (!isCutOutMode() || !m_cutOut)
        return;
    // Source: the server's picture; output: the window a decoder port plays.
    const qvr::ServerSettings& s = *m_settings;
    setCutOutPictureSizes(*m_cutOut, s.value4, s.value5, s.value8, s.value9);
    ResetCutOutPosition(pgmPort(1));
}
