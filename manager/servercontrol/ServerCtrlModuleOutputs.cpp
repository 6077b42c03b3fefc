// What the server shows on its outputs besides the clips: character
// superimposition and still points of a playback port; and the one-frame
// file a clip's thumbnail is made from.

#include "ServerCtrlModule.h"

#include "CharSuperRecord.h"
#include "Cmd.h"
#include "ServerCtrlSupport.h"
#include "ServerDataFiles.h"
#include "ServerSdk.h"
#include "ServerStatusClass.h"
#include "StillPointFile.h"

#include <QDateTime>
#include <QDebug>
#include <QElapsedTimer>
#include <QTime>

#include <vector>

using namespace scm;

namespace {

bool badPort(int port) { return port < 0 || port > 7; }

} // namespace

bool ServerCtrlModule::Download1FrameMxf(const ServerFileInfo* file, const QString& outputPath, qint32 position)
{
    if (!file || file->fileName.isEmpty() || outputPath.isEmpty())
        return false;
    if (!m_connected.load() || !m_sdk) {
        serverSdkLog(1, 4, QStringLiteral("SERVERSDK"),
                     QStringLiteral("Can't download 1 frame MXF File because not connected to the server yet."));
        return false;
    }
    ServerFileInfo f = *file;
    if (!f.isValid() && !m_fileTable.findByName(file->fileName, &f)) {
        logInfo(QStringLiteral("Can't download thumbnail because invalid clip info. Clip : [%1:%2:%3].")
                    .arg(hexText(file->serverSerial, 8), file->clipIdText, file->fileName));
        return false;
    }
    const qint64 first = framesOf(f, f.startTimecode);
    qint64 offset = f.inOffset > 0 ? f.inOffset : 0;
    if (position != -1) {
        const qint64 distance = wrapDay(f, framesOf(f, position) - first);
        if (distance != offset && distance < f.length)
            offset = distance;
    }
    const bool rxc = (serialNumber() >> 24) == 21;
    const QString path = QStringLiteral("/%1/%2/%3.mxf")
                             .arg(rxc ? QStringLiteral("RXC7100") : QStringLiteral("TLV-7700"),
                                  QStringLiteral("InternalStorage1"), f.fileName);
    const quint32 ids = (quint32(f.parentFileId) << 16) | f.fileId;
    return m_sdk->SiteRetn(path.toStdString(), qint32(offset), hexText(ids, 8).toStdString(), outputPath.toStdString());
}

bool ServerCtrlModule::SetTlvCharSuper(const QMap<int, QByteArray>& records, bool queued)
{
    if (m_closing.load())
        return false;
    if (checkFormatting(true))
        return false;
    if (queued) {
        CmdParam p;
        p.charRecords = records;
        m_dispatcher.addCmd(Cmd(this, Cmd::CmdTlvCharSuper, p));
        return true;
    }
    if (records.isEmpty())
        return false;
    std::vector<uint8_t> list;
    quint32 ports = 0;
    for (auto it = records.cbegin(); it != records.cend(); ++it) {
        if (badPort(it.key()))
            continue;
        const QByteArray r = charSuperRecordForServer(it.value());
        list.insert(list.end(), r.constBegin(), r.constEnd());
        const auto* b = reinterpret_cast<const quint8*>(r.constData());
        const quint32 in = quint32(b[4]) | quint32(b[5]) << 8 | quint32(b[6]) << 16 | quint32(b[7]) << 24;
        const quint32 out = quint32(b[8]) | quint32(b[9]) << 8 | quint32(b[10]) << 16 | quint32(b[11]) << 24;
        logInfo(QStringLiteral("Set TLV char super. Server Id : [%1], port : [%2], dispOn : [%3], preroll sec : [%4], postroll sec : [%5], in : [%6], out : [%7].")
                    .arg(serverIdText()).arg(it.key()).arg(b[0]).arg(b[2]).arg(b[3])
                    .arg(hexText(in, 8), hexText(out, 8)));
        ports |= 1u << it.key();
    }
    if (ports == 0)
        return false;
    const QString fileName = QTime::currentTime().toString(QStringLiteral("HHmmsszzz"));
    if (!m_connected.load() || !m_sdk)
        return false;
    return m_sdk->SetQVRCharSuper(quint8(ports), quint8(ports), fileName.toStdString(), list);
}

bool ServerCtrlModule::SetTlvCharInOut(const QVector<qint32>& v, bool queued)
{
    if (v.size() < 5 || badPort(v[0]) || !m_connected.load() || m_closing.load() || !m_sdk)
        return false;
    if (checkFormatting(true))
        return false;
    if (queued) {
        CmdParam p;
        p.ints = v;
        m_dispatcher.addCmd(Cmd(this, Cmd::CmdTlvCharInOut, p));
        return true;
    }
    return m_sdk->SetQVRCharSuperInOut(quint8(v[0]), v[1], v[2], v[3], v[4]);
}

bool ServerCtrlModule::SetPlayStillPoints(int port, const QVector<StillPoint>& points, bool queued)
{
    if (!m_connected.load() || m_closing.load() || !m_sdk || badPort(port))
        return false;
    if (checkFormatting(true))
        return false;
    if (queued) {
        CmdParam p;
        p.ints = {port};
        p.stillPoints = points;
        m_dispatcher.addCmd(Cmd(this, Cmd::CmdPlayStillPoints, p));
        return true;
    }
    logInfo(QStringLiteral("ServerCtrlModule::SetPlayStillPoints. Port : [%1], num of still points : [%2].")
                .arg(port).arg(points.size()));
    QElapsedTimer timer;
    timer.start();
    int written = 0;
    const QByteArray words = stillPointWords(points, &written);
    int logged = 0;
    for (const StillPoint& p : points) {
        if (logged >= written)
            break;
        if (!p.stopForward && !p.stopReverse)
            continue;
        ++logged;
        logInfo(QStringLiteral("\tStill point. frame : [%1], stop fwd : [%2], stop rev : [%3].")
                    .arg(p.frame).arg(p.stopForward).arg(p.stopReverse));
    }
    const QString name = stillPointFileName(port);
    writeServerDataFile(vflFolder(serverIdText()), name, words);
    const qint64 ns = timer.nsecsElapsed();
    qDebug() << "Write still points binary to file. It takes : [" << ns / 1000000 << "] ms, [" << ns << "] ns.";
    if (!m_connected.load())
        return false;
    return m_sdk->SetStillPoints(quint8(port), written, words.size(), name.toStdString(),
                                 reinterpret_cast<const uint8_t*>(words.constData()));
}
