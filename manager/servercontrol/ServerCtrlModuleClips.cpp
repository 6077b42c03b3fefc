// Clip file changes of the server control module: copy, move, rename,
// delete and timecode changes of sub clips, open-end clips and the dummy
// filler clip. Every change is confirmed by waiting for the file table,
// which the server's pushes keep current.

#include "ServerCtrlModule.h"

#include "MakeClipParam.h"
#include "ServerCtrlSupport.h"
#include "ServerSdk.h"
#include "ServerSettings.h"
#include "ServerStatuDelegate.h"
#include "ServerStatusClass.h"

#include <QDateTime>
#include <QDebug>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <tuple>

using namespace scm;

namespace {

const quint32 kTcMask = 0x3f7f7f3fu;
const QString kFillerName = QStringLiteral("VFLFILLERCLIP");

// Result key of a copy or move: server serial text, source clip id,
// requested position; sorted by the three in this order.
struct CopyResultKey
{
    QString serial;
    QString clipId;
    QString position;
    bool operator<(const CopyResultKey& o) const
    {
        return std::tie(serial, clipId, position) < std::tie(o.serial, o.clipId, o.position);
    }
};

// Destination clip id of a copy or move: a full position with a camera
// letter is taken as it is, else its digits get the source's letter.
QString destinationClipId(const QString& position, const QString& sourceClipId)
{
    if (position.size() >= 4 && position.at(3) >= QLatin1Char('A') && position.at(3) <= QLatin1Char('H'))
        return position;
    return position.left(3) + (sourceClipId.size() >= 4 ? sourceClipId.mid(3, 1) : QString());
}

} // namespace

bool ServerCtrlModule::formattingRefused() const
{
    return checkFormatting(true);
}

// ---- copy and move ---------------------------------------------------------------

bool ServerCtrlModule::CopyClips(const QMap<quint16, QString>& clips, bool queued)
{
    return copyOrMove(clips, queued, false);
}

bool ServerCtrlModule::MoveClips(const QMap<quint16, QString>& clips, bool queued)
{
    return copyOrMove(clips, queued, true);
}

bool ServerCtrlModule::copyOrMove(const QMap<quint16, QString>& clips, bool queued, bool move)
{
    if (formattingRefused())
        return false;
    if (queued) {
        CmdParam p;
        p.fileMap = clips;
        m_dispatcher.addCmd(Cmd(this, move ? Cmd::CmdMoveClip : Cmd::CmdCopyClip, p));
        return true;
    }
    const QString verb = move ? QStringLiteral("move") : QStringLiteral("copy");
    QMap<CopyResultKey, int> results;
    bool result = false;
    for (auto it = clips.constBegin(); it != clips.constEnd(); ++it) {
        if (isClosing())
            break;
        const quint16 id = it.key();
        const QString& position = it.value();
        qDebug() << (move ? "ServerCtrlModule Move SubClip. File Id : " : "ServerCtrlModule Copy SubClip. File Id : ")
                 << id << "\t New Position : " << position;
        ServerFileInfo src;
        const bool found = m_fileTable.findById(id, &src, serverIdText());
        const CopyResultKey key{hexText(src.serverSerial, 8), found ? src.clipIdText : QString(), position};
        auto fail = [&] { results.insert(key, 2); };
        if (!found) {
            logInfo(QStringLiteral("Can't %1 clip because invalid file id : [%2].").arg(verb, hexText(id, 4)));
            fail();
            continue;
        }
        if (move && (!(src.entryType == 1 || src.entryType == 2) || src.fileName.isEmpty()
                     || src.clipIdText.size() < 4 || position == src.clipIdText)) {
            logInfo(QStringLiteral("Can't move clip because invalid parameter. File id : [%1], clip id : [%2], new id : [%3].")
                        .arg(hexText(id, 4), src.clipIdText, position));
            fail();
            continue;
        }
        if (position.size() < 3) {
            logInfo(QStringLiteral("Can't %1 clips because invalid parameter. Dst clip id : [%2]").arg(verb, position));
            fail();
            continue;
        }
        if (!isConnected()) {
            logInfo(QStringLiteral("Can't %1 clips because not connected to the server. Dst clip id : [%2]").arg(verb, position));
            fail();
            continue;
        }
        const QString dest = destinationClipId(position, src.clipIdText);
        bool ok = false;
        if (move) {
            result = m_sdk->RenameClipId(src.fileName.toStdString(), dest.toStdString());
            ok = result && m_fileTable.waitSubClipMoved(id, dest, nullptr);
        } else {
            const QChar letter = src.fileName.size() >= 4 ? src.fileName.at(3) : QLatin1Char('A');
            const QString name = ServerFileTable::makeClipFileName(letter);
            result = false;
            if (m_sdk->CopySubClip(src.fileName.toStdString(), name.toStdString())
                && m_fileTable.waitSubClipCopied(name, QString(), nullptr)) {
                result = m_sdk->RenameClipId(name.toStdString(), dest.toStdString());
                ok = result && m_fileTable.waitSubClipCopied(name, dest, nullptr);
            }
        }
        results.insert(key, ok ? 1 : 2);
    }
    if (m_owner && !isClosing()) {
        for (auto it = results.constBegin(); it != results.constEnd(); ++it) {
            const QPair<QString, QString> source(it.key().serial, it.key().clipId);
            if (move)
                m_owner->onClipMoved(source, it.key().position, it.value());
            else
                m_owner->onClipCopied(source, it.key().position, it.value());
        }
    }
    return result;
}

// ---- rename and delete -----------------------------------------------------------

bool ServerCtrlModule::RenameClips(const QVector<quint16>& fileIds, const QString& newName, bool queued)
{
    if (!isConnected()) {
        qDebug() << "Can't rename clips because not connected to the server yet.";
        return false;
    }
    if (formattingRefused())
        return false;
    if (queued) {
        CmdParam p;
        p.fileIds = fileIds;
        p.texts = QStringList{newName};
        m_dispatcher.addCmd(Cmd(this, Cmd::CmdRenameClip, p));
        return true;
    }
    QVector<ServerFileInfo> renamed;
    bool result = false;
    for (quint16 id : fileIds) {
        if (isClosing())
            break;
        qDebug() << "ServerCtrlModule rename clip. File Id : " << id << ",\t New name : " << newName;
        ServerFileInfo f;
        if (!m_fileTable.findById(id, &f, serverIdText())) {
            logInfo(QStringLiteral("Can't rename clip because invalid file id : [%1].").arg(id));
            continue;
        }
        logInfo(QStringLiteral("Clip rename. File id : [%1], clip id : [%2], clip name : [%3], new name : [%4].")
                    .arg(id).arg(f.clipIdText, f.clipName, newName));
        if (f.fileName.isEmpty() || f.clipName == newName) {
            logInfo(QStringLiteral("Can't rename clip because invalid parameter. File id : [%1], clip id : [%2], clip name : [%3], new name : [%4].")
                        .arg(id).arg(f.clipIdText, f.clipName, newName));
            continue;
        }
        result = m_sdk->RenameClipName(f.fileName.toStdString(), newName.toStdU16String());
        if (!result)
            continue;
        ServerFileInfo shown;
        result = m_fileTable.waitSubClipRenamed(id, newName, &shown);
        if (result)
            renamed << shown;
    }
    if (m_owner && !isClosing())
        for (const ServerFileInfo& f : renamed)
            m_owner->onFileRenamed(f);
    return result;
}

bool ServerCtrlModule::DeleteClips(const QVector<quint16>& fileIds, bool queued)
{
    if (!isConnected()) {
        qDebug() << "Can't delete clips because not connected to the server yet.";
        return false;
    }
    if (formattingRefused())
        return false;
    if (queued) {
        CmdParam p;
        p.fileIds = fileIds;
        m_dispatcher.addCmd(Cmd(this, Cmd::CmdDeleteClip, p));
        return true;
    }
    QVector<ServerFileInfo> deleted;
    bool result = false;
    for (quint16 id : fileIds) {
        if (isClosing())
            break;
        qDebug() << "ServerCtrlModule delete file. File Id : " << id;
        ServerFileInfo f;
        if (!m_fileTable.findById(id, &f, serverIdText())) {
            logInfo(QStringLiteral("Can't delete file because invalid file id : [%1].").arg(id));
            continue;
        }
        if (f.fileName.isEmpty()) {
            logInfo(QStringLiteral("Can't delete file because invalid parameter. File id : [%1], clip id : [%2].")
                        .arg(id).arg(f.clipIdText));
            continue;
        }
        result = m_sdk->DeleteSubClip(f.fileName.toStdString());
        qDebug() << "Delete sub clip.  clip name : " << f.fileName << "\t result : " << result;
        if (result && m_fileTable.waitFileDeleted(id))
            deleted << f;
    }
    if (m_owner && !isClosing())
        for (const ServerFileInfo& f : deleted)
            m_owner->onFileDeleted(f);
    return result;
}

// ---- start timecode, In and Out ----------------------------------------------------

bool ServerCtrlModule::modifyAccepted(const ServerFileInfo& f, int field, qint32 offset,
                                      qint32* newIn, qint32* newOut)
{
    qint32 in = f.inOffset, out = f.outOffset;
    if (field == 1)
        in = offset;
    else
        out = offset;
    if (newIn)
        *newIn = in;
    if (newOut)
        *newOut = out;
    const bool keepsTenFrames = out <= 0 || qint64(in) <= qint64(out) - 9;
    const bool insideClip = f.recording || (quint32(out) < quint32(f.length) && quint32(in) < quint32(f.length));
    return keepsTenFrames && in >= 0 && insideClip;
}

bool ServerCtrlModule::ModifyClipTC(quint16 fileId, int field, qint32 value, int valueMode, bool queued)
{
    if (!isConnected()) {
        logInfo(QStringLiteral("Can't modify clip TC because not conneted to the server yet."));
        return false;
    }
    if (formattingRefused())
        return false;
    if (queued) {
        CmdParam p;
        p.ints = {qint32(fileId), field, value, valueMode};
        m_dispatcher.addCmd(Cmd(this, Cmd::CmdModifyClipTC, p));
        return true;
    }
    ServerFileInfo f;
    if (!m_fileTable.findById(fileId, &f, serverIdText())) {
        logInfo(QStringLiteral("Can't modify clip tc because invalid file id : [%1].").arg(fileId));
        return false;
    }
    if (!(f.entryType == 1 || f.entryType == 2) || f.fileName.isEmpty() || f.clipIdText.size() < 4) {
        logInfo(QStringLiteral("Can't modify clip tc because invalid parameter. File id : [%1], clip id : [%2].")
                    .arg(fileId).arg(f.clipIdText));
        return false;
    }
    const QString serial = hexText(f.serverSerial, 8);
    if (field != 0) {
        const QString which = field == 1 ? QStringLiteral("In") : QStringLiteral("Out");
        const qint32 offset = valueMode == 2
            ? value
            : qint32(wrapDay(f, framesOf(f, value) - framesOf(f, f.startTimecode)));
        const qint32 current = field == 1 ? f.inOffset : f.outOffset;
        if (current == offset) {
            logInfo(QStringLiteral("Will not modify clip because the same value. Modify Clip [%1:%2:%3] to [%4], Clip In : [%5], Clip Out : [%6].")
                        .arg(serial, f.clipIdText, which)
                        .arg(offset)
                        .arg(f.inOffset)
                        .arg(f.outOffset));
            return true;
        }
        qint32 newIn = 0, newOut = 0;
        if (!modifyAccepted(f, field, offset, &newIn, &newOut)) {
            logInfo(QStringLiteral("Can't modify clip because invalid param. Clip [%1:%2], In : [%3], OUT : [%4], Length : [%5], modify [%6] to [%7].")
                        .arg(serial, f.clipIdText)
                        .arg(newIn)
                        .arg(newOut)
                        .arg(f.length)
                        .arg(which)
                        .arg(offset));
            return false;
        }
        logInfo(QStringLiteral("Modify Sub Clip [%1:%2:%3] %4 to : [%5].")
                    .arg(serial, f.clipIdText)
                    .arg(fileId)
                    .arg(which)
                    .arg(offset));
        if (!m_sdk->ModifySubClip(f.fileName.toStdString(), field == 1 ? 20 : 22, offset))
            return false;
        return m_fileTable.waitClipTcModified(fileId, field == 1 ? 1 : 2, offset);
    }
    if (valueMode != 0) {
        logInfo(QStringLiteral("Can't modify clip start tc because invalid param. Clip [%1:%2], mode : [%3], tc : [%4], tc mode : [%5].")
                    .arg(serial, f.clipIdText)
                    .arg(0)
                    .arg(value)
                    .arg(valueMode));
        return false;
    }
    const QString target = bcdText(value);
    logInfo(QStringLiteral("Modify clip start tc. Clip [%1:%2:%3], new start tc : [%4].")
                .arg(serial, f.clipIdText)
                .arg(fileId)
                .arg(target));
    if (!m_sdk->ModifyClipTc(f.fileName.toStdString(), 0, target.toStdString(), "0"))
        return false;
    if (!m_fileTable.waitClipTcModified(fileId, 0, value))
        return false;
    ServerFileInfo linked;
    if (m_fileTable.findRecordTrainOfRxcClip(f, &linked) == 1
        && m_sdk->ModifyClipTc(linked.fileName.toStdString(), 0, target.toStdString(), "0"))
        m_fileTable.waitClipTcModified(linked.fileId, 0, value);
    return true;
}

// Tells the owner which clips were made (1) and which clip positions failed (2).
void ServerCtrlModule::reportMadeClips(const QVector<ServerFileInfo>& made, const QStringList& failed)
{
    if (!m_owner || isClosing())
        return;
    for (const ServerFileInfo& f : made)
        m_owner->onMakeClipReady(f, 1);
    for (const QString& pos : failed) {
        ServerFileInfo f;
        f.clipIdText = pos;
        f.serverSerial = serialNumber();
        m_owner->onMakeClipReady(f, 2);
    }
}

// ---- open-end clips ------------------------------------------------------------------

bool ServerCtrlModule::OpenEndClipCreate(const QVector<MakeClipParam>& items, bool queued)
{
    if (!isConnected()) {
        logInfo(QStringLiteral("Can't make open end clips because not connected to the server yet."));
        return false;
    }
    if (formattingRefused())
        return false;
    if (queued) {
        CmdParam param;
        param.clipEntries = items;
        m_dispatcher.addCmd(Cmd(this, Cmd::CmdOpenEndClipCreate, param));
        return true;
    }
    QStringList failed;
    QVector<ServerFileInfo> made;
    // One time stamp per file name, as for sub clips.
    const QDateTime stamp = QDateTime::currentDateTime();
    int named = 0;
    for (const MakeClipParam& p : items) {
        if (isClosing())
            break;
        const QString& pos = p.clipId;
        const bool frameMode = p.value3 == 2;
        const qint32 in = p.value4, start = p.value6;
        if (in < 0 || pos.size() < 4) {
            if (frameMode)
                logInfo(QStringLiteral("Can't create open end clip because invalid parameter. Server sn : [%1], In : [%2], Clip postion : [%3], Cueup mode : [%4].")
                            .arg(serverIdText())
                            .arg(in)
                            .arg(pos)
                            .arg(p.value3));
            else
                logInfo(QStringLiteral("Can't create open end clip because invalid parameter. Server sn : [%1], In : [%2], Clip postion : [%3], Cueup mode : [%4].")
                            .arg(hexText(serialNumber(), 8), bcdText(in), pos)
                            .arg(p.value3));
            failed << pos;
            continue;
        }
        ServerFileInfo parent;
        if (!m_fileTable.findById(p.value8, &parent, serverIdText())) {
            logInfo(QStringLiteral("Can't create open end clip because couldn't get the source file info. Server sn : [%1], Parent file id/name : [0x%2/%3].")
                        .arg(hexText(serialNumber(), 8), hexText(p.value8, 4), QString()));
            failed << pos;
            continue;
        }
        if (parent.entryType == 1 || parent.entryType == 2) {
            logInfo(QStringLiteral("Can't create open end clip from sub clip. Server sn : [%1], Parent file name : [%2].")
                        .arg(hexText(serialNumber(), 8), parent.fileName));
            failed << pos;
            continue;
        }
        logInfo(QStringLiteral("ServerCtrlModule OpenEndClipCreate called. Clip Id : [%1:%2], Clip Name : [%3], TC mode :[%4], Parent File Id : [%5].")
                    .arg(serverIdText(), pos, p.clipName)
                    .arg(p.value3)
                    .arg(hexText(p.value8, 4)));
        ServerFileInfo clip = parent;
        const qint64 parentF = framesOf(parent, parent.startTimecode);
        if (frameMode) {
            const qint32 s = start > 0 ? start : 0;
            clip.startTimecode = tcOfFrames(parent, parentF + s);
            clip.validStartOffset = s;
            clip.startOffset = s;
            clip.inOffset = in - s;
            logInfo(QStringLiteral("\tClip Start : [%1], In : [%2].").arg(start).arg(in));
        } else {
            const qint64 startF = framesOf(parent, qint32(quint32(start) & kTcMask));
            const qint64 inF = framesOf(parent, qint32(quint32(in) & kTcMask));
            clip.startTimecode = tcOfFrames(parent, startF);
            clip.startOffset = qint32(wrapDay(parent, startF - parentF));
            clip.inOffset = qint32(wrapDay(parent, inF - startF));
            logInfo(QStringLiteral("\tClip Start : [%1], In : [%2].")
                        .arg(bcdText(qint32(quint32(start) & kTcMask)), bcdText(qint32(quint32(in) & kTcMask))));
        }
        clip.refStartTimecode = parent.startTimecode;
        clip.clipIdText = pos;
        clip.clipName = p.clipName;
        clip.parentFileId = p.value8;
        clip.fileName = ServerFileTable::makeClipFileName(pos.at(3), stamp.addMSecs(named++));
        clip.materialId = parent.identityBytes;
        clip.parentFileName = parent.fileName;
        clip.identityBytes.clear();
        int waitMs = 0;
        if (!checkOpenEndFrame(parent, clip, true, &waitMs)) {
            failed << pos;
            continue;
        }
        QElapsedTimer timer;
        timer.start();
        closeGrowingClipsOf(parent);
        // The In frame plus its guard band is recorded once the wait is over.
        do {
            if (isClosing())
                break;
            QThread::msleep(100);
        } while (timer.elapsed() <= waitMs);
        if (MakeSubClip(clip, 1, true))
            made << clip;
        else
            failed << pos;
    }
    reportMadeClips(made, failed);
    return true;
}

bool ServerCtrlModule::isGrowingClip(quint16 fileId, const QByteArray& identity, ServerFileInfo* clip,
                                     ServerFileInfo* parent) const
{
    ServerFileInfo f, p;
    if (!m_fileTable.findById(fileId, &f) || f.identityBytes != identity || !f.recording)
        return false;
    if (m_fileTable.findByMaterialId(f, &p) != 1)
        return false;
    if (clip)
        *clip = f;
    if (parent)
        *parent = p;
    return true;
}

void ServerCtrlModule::closeGrowingClipsOf(const ServerFileInfo& parent)
{
    const QMap<quint16, QByteArray> growing = m_fileTable.recordingMap();
    for (auto it = growing.constBegin(); it != growing.constEnd(); ++it) {
        ServerFileInfo clip, itsParent;
        if (!isGrowingClip(it.key(), it.value(), &clip, &itsParent))
            continue;
        if (itsParent.fileId != parent.fileId || itsParent.identityBytes != parent.identityBytes)
            continue;
        const int n = availableLength(parent, 1) - clip.startOffset;
        if (n <= 0)
            continue;
        clip.outOffset = n - 1;
        clip.length = n;
        MakeSubClip(clip, 2, true);
    }
}

bool ServerCtrlModule::OpenEndClipClose(const ServerFileInfo& file, bool queued)
{
    if (!isConnected()) {
        logInfo(QStringLiteral("Can't close open end clips because not connected to the server yet."));
        return false;
    }
    if (formattingRefused())
        return false;
    if (queued) {
        CmdParam p;
        p.file1 = file;
        m_dispatcher.addCmd(Cmd(this, Cmd::CmdOpenEndClipClose, p));
        return true;
    }
    if (isClosing())
        return true;
    ServerFileInfo c = file;
    logInfo(QStringLiteral("ServerCtrlModule OpenEndClipClose called. Clip Id : [%1:%2], File Id : [0x%3], Clip Name : [%4], Parent File Id : [0x%5].")
                .arg(serverIdText(), c.clipIdText, hexText(c.fileId, 4), c.clipName, hexText(c.parentFileId, 4)));
    logInfo(QStringLiteral("\tClip End offset from parent start : [%1], out offset from clip start : [%2].")
                .arg(qint64(c.startOffset) + c.length - 1)
                .arg(c.outOffset));
    ServerFileInfo parent;
    const bool asPassed = m_fileTable.findById(c.fileId, nullptr) && c.recording
        && m_fileTable.findByMaterialId(c, &parent) == 1;
    if (!asPassed) {
        bool found = false;
        const QMap<quint16, QByteArray> growing = m_fileTable.recordingMap();
        for (auto it = growing.constBegin(); it != growing.constEnd() && !found; ++it) {
            ServerFileInfo clip, itsParent;
            if (!isGrowingClip(it.key(), it.value(), &clip, &itsParent) || clip.clipIdText != c.clipIdText)
                continue;
            found = true;
            c = clip;
            parent = itsParent;
        }
        if (!found) {
            logInfo(QStringLiteral("Can't close open end clip because invalid parameter. Server sn : [%1], Clip id/file id/file name : [%2:%3:%4], Parent file id/name : [%5/%6].")
                        .arg(serverIdText(), c.clipIdText)
                        .arg(c.fileId)
                        .arg(c.fileName)
                        .arg(c.parentFileId)
                        .arg(c.parentFileName));
            if (m_owner)
                m_owner->onMakeClipReady(c, 1);
            return true;
        }
        const int n = std::max(1, availableLength(parent, 1) - c.startOffset);
        c.outOffset = n - 1;
        c.length = n;
        logInfo(QStringLiteral("Close open end clip. File id : [0x%1], name : [%2], parent file id : [0x%3], clip end from parent start : [%4], out : [%5].")
                    .arg(hexText(c.fileId, 4), c.clipName, hexText(c.parentFileId, 4))
                    .arg(qint64(c.startOffset) + c.length - 1)
                    .arg(c.outOffset));
    }
    int status = 1;
    int waitMs = 0;
    if (checkOpenEndFrame(parent, c, false, &waitMs)) {
        if (waitMs > 0)
            QThread::msleep(ulong(waitMs));
        status = 2;
        if (m_sdk->OpenEndClipClose(c.fileName.toStdString(), qint32(qint64(c.startOffset) + c.length - 1), c.outOffset)) {
            ServerFileInfo closed;
            if (m_fileTable.waitOpenEndClipClosed(c, &closed)) {
                c = closed;
                status = 1;
            }
        }
    }
    if (m_owner)
        m_owner->onMakeClipReady(c, status);
    return true;
}

void ServerCtrlModule::CloseAllOpenEndClips()
{
    if (!isConnected() || checkFormatting(false) || !m_status || !m_sdk)
        return;
    const QMap<quint16, QByteArray> growing = m_fileTable.recordingMap();
    for (auto it = growing.constBegin(); it != growing.constEnd(); ++it) {
        ServerFileInfo clip, parent;
        if (!m_fileTable.findById(it.key(), &clip) || m_fileTable.findByMaterialId(clip, &parent) != 1
            || !parent.recording)
            continue;
        int recorded = -1;
        if (m_status->findRecordingPortByName(parent.fileName, &recorded) < 0)
            continue;
        const int n = recorded - 45 * parent.effectiveSpeedFactor() - clip.startOffset;
        if (n > 0)
            m_sdk->OpenEndClipClose(clip.fileName.toStdString(), clip.startOffset + n - 1, n - 1);
    }
}

// ---- dummy filler clip -----------------------------------------------------------------

bool ServerCtrlModule::CheckDummyFillerClip(bool skip)
{
    if ((serialNumber() >> 24) == 21)
        return false;
    if (!isConnected()) {
        logInfo(QStringLiteral("Can't check dummy filler clip because not connected to the server yet."));
        return false;
    }
    if (formattingRefused())
        return false;
    const qvr::ServerSettings& s = *m_settings;
    if (skip || isClosing() || s.map22.isEmpty() || s.portCount1 <= 0)
        return true;
    ServerFileInfo filler;
    if (m_fileTable.findByName(kFillerName, &filler, serverIdText())) {
        if (filler.playable)
            return true;
        if (!isClosing()) {
            for (int port : s.map21)
                if (m_status && m_status->portLoadedName(port) == kFillerName)
                    ClosePort(port, false);
            DeleteClips({filler.fileId}, false);
        }
    }
    int recorder = -1;
    for (int port : s.map22) {
        if (m_status && !m_status->isPortRecording(port)) {
            recorder = port;
            break;
        }
    }
    if (isClosing() || recorder < 0)
        return false;
    const cmn::timecode_mode* mode = cmn::timecode_format_of_rate(s.value12, s.value13 != 0).mode;
    const int second = mode ? mode->bcd_to_frames(0x00000100) : 30;
    const QString source = QStringLiteral("VLFL") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmsszzz"));
    if (!m_sdk->CreateDummyFillerClip(source.toStdString(), kFillerName.toStdString(), quint8(recorder), second))
        return false;
    return m_fileTable.waitFileCreated(kFillerName, QString(), QString(), nullptr);
}
