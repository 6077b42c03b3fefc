#include "ServerSdk.h"

#include "ServerSdkLog.h"

#include <cstdlib>
#include <cstring>

using namespace XAVCServer;

namespace {
const QString kTag = QStringLiteral("SERVERSDK");

QString ip4(const uint8_t* b)
{
    return QString::asprintf("%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
}

QString hex2(unsigned v)
{
    return QStringLiteral("%1").arg(v & 0xFF, 2, 16, QLatin1Char('0'));
}
} // namespace

// Common wrapper: not connected -> the not-connected value, no lock, no line;
// otherwise the call lock for the call and its log line. An exception keeps
// the result recorded so far.
#define SDK_WRAP(LOCK, NOTCONN, ...)                  \
    if (!m_connected.load())                          \
        return NOTCONN;                               \
    std::lock_guard<std::mutex> guard_(LOCK);         \
    auto result = NOTCONN;                            \
    try {                                             \
        __VA_ARGS__                                   \
    } catch (...) {                                   \
    }                                                 \
    return result;

void ServerSdk::log(const QString& message, int severity) const
{
    serverSdkLog(static_cast<quint32>(severity), severity, kTag, message);
}

QString ServerSdk::serverAddress() const
{
    return QString::fromLatin1(m_addressLatin1);
}

bool ServerSdk::lineTextOk(const std::string& text, std::size_t maxLength)
{
    if (text.size() > maxLength)
        return false;
    for (char c : text)
        if (c == '\r' || c == '\n' || c == '\0')
            return false;
    return true;
}

bool ServerSdk::refuseText(const char* operation, const std::string& text,
                           std::size_t maxLength) const
{
    if (lineTextOk(text, maxLength))
        return false;
    log(QString::asprintf("Refused %s >> %s. Invalid text parameter (line break, NUL or longer than %d).",
                          operation, addr(), static_cast<int>(maxLength)), 1);
    return true;
}

// ---- connection -------------------------------------------------------------

bool ServerSdk::Connect(const QString& address, uint8_t modelCode)
{
    if (m_connected.load())
        return true;
    std::lock_guard<std::mutex> call(m_callLock);
    std::lock_guard<std::mutex> status(m_statusLock);
    const QByteArray latin1 = address.toLatin1();
    OPER_STATUS st = 2;
    try {
        log(QStringLiteral("Before connect to server."));
        st = XAVCServerClass::Open(latin1.toStdString(), modelCode);
        log(QString::asprintf("Connect to server. IP : [%s], Return OPER_STATUS : [%d]",
                              latin1.constData(), st));
    } catch (...) {
    }
    if (st == 0) {
        m_addressLatin1 = latin1;
        m_connected.store(true);
    }
    return st == 0;
}

bool ServerSdk::Logoff()
{
    if (!m_connected.load())
        return false;
    std::lock_guard<std::mutex> call(m_callLock);
    std::lock_guard<std::mutex> status(m_statusLock);
    bool result = false;
    try {
        log(QStringLiteral("Before logoff from server."));
        result = XAVCServerClass::Close();
        log(QString::asprintf("Close the connection to server. IP : [%s], Return value : [%d]",
                              addr(), result ? 1 : 0));
    } catch (...) {
    }
    m_connected.store(false);
    return result;
}

bool ServerSdk::ConnectionStatus()
{
    SDK_WRAP(m_callLock, false, {
        result = XAVCServerClass::ConnectionStatus();
        log(QString::asprintf("Check the connection status >> %s. Return value : [%d]", addr(), result));
    })
}

bool ServerSdk::IsServerNotInProgress()
{
    SDK_WRAP(m_callLock, false, {
        result = XAVCServerClass::IsServerNotInProgress();
        log(QString::asprintf("Is server not in progress >> %s. Return value : [%d]", addr(), result));
    })
}

// ---- recording and storage --------------------------------------------------

bool ServerSdk::RecStart(uint8_t port, const std::string& fileName)
{
    if (m_connected.load() && refuseText("REC start", fileName))
        return false;
    SDK_WRAP(m_callLock, false, {
        result = XAVCServerClass::RecStart(port, fileName);
        log(QString::asprintf("REC start >> %s. Port : [%d], File name : [%s], Return value : [%d]",
                              addr(), port, fileName.c_str(), result));
    })
}

bool ServerSdk::RecStop(uint8_t port)
{
    SDK_WRAP(m_callLock, false, {
        result = XAVCServerClass::RecStop(port);
        log(QString::asprintf("REC stop >> %s. Port : [%d], Return value : [%d]", addr(), port, result));
    })
}

bool ServerSdk::MultiRecStart(uint8_t port, const std::string& mainName, const std::string& subName)
{
    if (m_connected.load()
        && (refuseText("Multi REC start", mainName) || refuseText("Multi REC start", subName)))
        return false;
    SDK_WRAP(m_callLock, false, {
        result = XAVCServerClass::MultiRecStart(port, mainName, subName);
        log(QString::asprintf("Multi REC start >> %s. Port : [%d], Main file name : [%s], Sub file name : [%s], Return value : [%d]",
                              addr(), port, mainName.c_str(), subName.c_str(), result));
    })
}

bool ServerSdk::PortClose(uint8_t port)
{
    SDK_WRAP(m_callLock, false, {
        result = XAVCServerClass::PortClose(port);
        log(QString::asprintf("Close Port >> %s. Port : [%d], Return Value : [%d].", addr(), port, result));
    })
}

bool ServerSdk::LoopRecAreaCleanUp()
{
    SDK_WRAP(m_callLock, false, {
        result = XAVCServerClass::LoopRecAreaCleanUp();
        log(QStringLiteral("Loop Rec Area Clean Up >> %1. Return Value : [%2].")
                .arg(QString::fromLatin1(m_addressLatin1)).arg(result ? 1 : 0));
    })
}

bool ServerSdk::GetLoopRecRemainTime(uint8_t& portBitmap, int32_t request,
                                     std::vector<uint32_t>& values, int32_t& count)
{
    SDK_WRAP(m_callLock, false, {
        result = XAVCServerClass::GetLoopRecRemainTime(portBitmap, request, values, count);
        QString list;
        for (int32_t k = 0; k < count && k < static_cast<int32_t>(values.size()); ++k)
            list += QStringLiteral("[%1]").arg(values[static_cast<std::size_t>(k)]);
        log(QString::asprintf("Get Server Loop Rec Remain Time >> %s. Port Map: [0x%02x], Req : [%d], Data size : [%d], Result : %s, Return Value : [%d].",
                              addr(), portBitmap, 3, count, list.toUtf8().constData(), result));
    })
}

bool ServerSdk::GetRemainTime(int32_t& minutes, uint8_t portBitmap)
{
    SDK_WRAP(m_callLock, false, {
        result = XAVCServerClass::GetRemainTime(minutes, portBitmap);
        log(QString::asprintf("Get remain recordable time >> %s. Ports : [%02x], Remain time : [%d Min(s)], Return Value : [%d].",
                              addr(), portBitmap, minutes, result));
    })
}

bool ServerSdk::StorageStatusSense(uint8_t& execStatus)
{
    SDK_WRAP(m_callLock, false, {
        result = XAVCServerClass::StorageStatusSense(execStatus);
        log(QStringLiteral("Storage status sense >> %1. Exec status : [%2], Return Value : [%3].")
                .arg(serverAddress()).arg(execStatus).arg(result ? 1 : 0));
    })
}

// ---- playback ---------------------------------------------------------------

bool ServerSdk::SetSpeed(uint8_t port, int32_t speed, int32_t playCmdType, bool forceShuttle,
                         uint8_t shuttleOption)
{
    SDK_WRAP(m_callLock, false, {
        if (speed == 0 || playCmdType == 1)
            result = XAVCServerClass::StopOnly(port);
        else if (speed == 1000 && playCmdType == 0)
            result = XAVCServerClass::PlayOnly(port);
        else if (std::abs(speed) > 1000 || forceShuttle)
            result = XAVCServerClass::Shuttle(port, speed, shuttleOption);
        else
            result = XAVCServerClass::Variable(port, speed, shuttleOption);
        if (!(playCmdType > 1 && speed != 0))
            log(QStringLiteral("Set Speed Command >> %1. Port : [%2], Speed : [%3], Play Cmd Type : [%4], Force shuttle : [%5], Return Value : [%6].")
                    .arg(serverAddress()).arg(port).arg(speed).arg(playCmdType)
                    .arg(forceShuttle ? 1 : 0).arg(result ? 1 : 0));
    })
}

bool ServerSdk::FileCueUP1(uint8_t port, uint32_t timecode, uint8_t cueUpMode, uint8_t direction)
{
    SDK_WRAP(m_callLock, false, {
        result = XAVCServerClass::FileCueUP1(port, timecode, cueUpMode, direction);
        log(QString::asprintf("File cue up >> %s. Port : [%d], TC : [%08x], Cue up mode : [0x%02x], Direction : [0x%02x], Return Value : [%d].",
                              addr(), port, timecode, cueUpMode, direction, result));
    })
}

bool ServerSdk::FileCueUp2(uint8_t port, uint8_t cueUpMode)
{
    SDK_WRAP(m_callLock, false, {
        result = XAVCServerClass::FileCueUp2(port, cueUpMode);
        log(QString::asprintf("File cue up >> %s. Port : [%d], Cue up mode : [%d], Return Value : [%d].",
                              addr(), port, cueUpMode, result));
    })
}

bool ServerSdk::SetFeedPlayMode(uint8_t port, int32_t mode)
{
    SDK_WRAP(m_callLock, false, {
        const uint8_t current = XAVCServerClass::GetFeedPlayMode(port);
        if (static_cast<uint8_t>(mode & 0xFF) == current) {
            result = true;
            log(QString::asprintf("The Feed Play Mode is same with needed >> %s. Port : [%d], Mode : [%d].",
                                  addr(), port, mode & 0xFF));
        } else {
            result = XAVCServerClass::SetFeedPlayMode(port, mode);
            log(QString::asprintf("Set Feed Play Mode to Port : [%d], Mode : [%d], Return Value : [%d] >> %s.",
                                  port, mode & 0xFF, result, addr()));
        }
    })
}

bool ServerSdk::LoopPlayModeSetup(uint8_t port, uint8_t mode, int32_t loopIn, int32_t loopOut)
{
    SDK_WRAP(m_callLock, false, {
        uint8_t curMode = 0;
        int32_t curIn = 0, curOut = 0;
        const bool sensed = XAVCServerClass::LoopPlayModeSense(port, curMode, curIn, curOut);
        if (sensed && curMode == mode && (mode != 1 || (curIn == loopIn && curOut == loopOut))) {
            result = true;
        } else {
            result = XAVCServerClass::LoopPlayModeSetup(port, mode, loopIn, loopOut);
            log(QString::asprintf("Loop Play Mode Setup >> %s. Port : [%d], mode : [%d], loop in frame : [%d], loop out frame : [%d], Return value : [%d].",
                                  addr(), port, mode, loopIn, loopOut, result));
        }
    })
}

bool ServerSdk::LoopPlayModeSense(uint8_t port, uint8_t& mode, int32_t& loopIn, int32_t& loopOut)
{
    SDK_WRAP(m_callLock, false, {
        result = XAVCServerClass::LoopPlayModeSense(port, mode, loopIn, loopOut);
        log(QString::asprintf("Loop Play Mode Sense >> %s. Port : [%d], mode : [%d], loop in frame : [%d], loop out frame : [%d], Return value : [%d]",
                              addr(), port, mode, loopIn, loopOut, result));
    })
}

bool ServerSdk::VflNextSkip(uint8_t port, int32_t jumpType, int32_t& startFrame, int32_t& cutFrame)
{
    SDK_WRAP(m_callLock, false, {
        result = XAVCServerClass::VflNextSkip(port, jumpType, startFrame, cutFrame);
        log(QString::asprintf("Vfl Next&Skip >> %s. Port : [%d], jump type : [%s], start frame : [%d], cut frame : [%d], Return value : [%d]",
                              addr(), port, jumpType == 0 ? "Next" : "Skip", startFrame, cutFrame, result));
    })
}

bool ServerSdk::LoadVflFile(uint8_t port, int32_t dataSize, const std::string& fileName,
                            const std::string& cueUpTimecode, const uint8_t* data,
                            uint8_t variableLength)
{
    if (m_connected.load()
        && (refuseText("Load VFL File", fileName) || refuseText("Load VFL File", cueUpTimecode)))
        return false;
    SDK_WRAP(m_callLock, false, {
        result = XAVCServerClass::VflTransfer(port, dataSize, fileName, cueUpTimecode, data, variableLength);
        if (!result)
            result = XAVCServerClass::VflTransfer(port, dataSize, fileName, cueUpTimecode, data, variableLength);
        log(QStringLiteral("Load VFL File >> %1. Port : [%2], VFL file name : [%3], Cue up ftc : [%4], data size : [%5], is variable length : [%6], Return Value : [%7].")
                .arg(serverAddress()).arg(port).arg(QString::fromStdString(fileName))
                .arg(QString::fromStdString(cueUpTimecode)).arg(dataSize).arg(variableLength)
                .arg(result ? 1 : 0));
        if (result) {
            if (XAVCServerClass::GetFeedPlayMode(port) != 0) {
                const bool set = XAVCServerClass::SetFeedPlayMode(port, 0);
                log(QStringLiteral("Set Feed Play Mode to [0] >> %1. Port : [%2], Result : [%3].")
                        .arg(serverAddress()).arg(port).arg(set ? 1 : 0));
            } else {
                log(QStringLiteral("The Feed Play Mode is same with needed >> %1. Port : [%2], Mode : [0].")
                        .arg(serverAddress()).arg(port));
            }
        }
    })
}

bool ServerSdk::VflOverwrite(uint8_t port, int32_t dataSize, const std::string& fileName,
                             int32_t editPoint, const uint8_t* data)
{
    if (m_connected.load() && refuseText("Overwrite Vfl file", fileName))
        return false;
    SDK_WRAP(m_callLock, false, {
        result = XAVCServerClass::VflOverwrite(port, dataSize, fileName, editPoint, data);
        log(QStringLiteral("Overwrite Vfl file for additional clip >> %1. Port : [%2], VFL file name : [%3], edit point : [%4], data size : [%5], Return Value : [%6].")
                .arg(serverAddress()).arg(port).arg(QString::fromStdString(fileName)).arg(editPoint)
                .arg(dataSize).arg(result ? 1 : 0));
    })
}

uint8_t ServerSdk::FileStatusSense(uint8_t port, uint8_t table)
{
    SDK_WRAP(m_callLock, static_cast<uint8_t>(0), {
        result = XAVCServerClass::FileStatusSense(port, table);
        if (result == 255)
            log(QString::asprintf("File Status Sense failed >> %s. Port : [%d], table : [0x%x], result : [0x%x]",
                                  addr(), port, table, result), 1);
    })
}

bool ServerSdk::AudioJogMutingSetup(uint8_t port, int32_t muting)
{
    SDK_WRAP(m_callLock, false, {
        uint8_t current = 0;
        const bool sensed = XAVCServerClass::AudioJogMutingSense(port, current);
        if (sensed && static_cast<uint8_t>(muting & 0xFF) == current) {
            result = true;
        } else {
            result = XAVCServerClass::AudioJogMutingSetup(port, muting);
            log(QStringLiteral("Audio Jog Sound Muting Setup >> %1. Port : [%2], Muting : [%3], Return Value : [%4].")
                    .arg(serverAddress()).arg(port).arg(muting).arg(result ? 1 : 0));
        }
    })
}

bool ServerSdk::MonitorDispSetup(uint8_t display)
{
    SDK_WRAP(m_callLock, false, {
        result = XAVCServerClass::MonitorDispSetup(display);
        log(QStringLiteral("Multi Monitor External Video Disp Mode Setup >> %1. Monitor display : [%2], Return Value : [%3].")
                .arg(serverAddress()).arg(display).arg(result ? 1 : 0));
    })
}

// ---- clip files -------------------------------------------------------------

bool ServerSdk::CreateSubClipWithShort(const std::string& sourceName, const std::string& subName,
                                       int32_t start, int32_t end, int32_t shortIn, int32_t shortOut)
{
    if (m_connected.load()
        && (refuseText("Create Sub Clip", sourceName) || refuseText("Create Sub Clip", subName)))
        return false;
    SDK_WRAP(m_callLock, false, {
        result = XAVCServerClass::CreateSubClipWithShort(sourceName, subName, start, end, shortIn, shortOut);
        log(QString::asprintf("Create Sub Clip with Short In and Out >> %s. Source file name : [%s], Subclip file name : [%s], Start : [%d], End : [%d], Short IN Offset : [%d], Short OUT Offset : [%d], TC Mode : [%02x], Return value : [%d]",
                              addr(), sourceName.c_str(), subName.c_str(), start, end, shortIn, shortOut, 0xf5, result));
    })
}

bool ServerSdk::OpenEndClipCreate(const std::string& sourceName, const std::string& subName,
                                  int32_t start, int32_t shortIn)
{
    if (m_connected.load()
        && (refuseText("Create open end sub clip", sourceName) || refuseText("Create open end sub clip", subName)))
        return false;
    SDK_WRAP(m_callLock, false, {
        result = XAVCServerClass::OpenEndClipCreate(sourceName, subName, start, shortIn);
        log(QString::asprintf("Create open end sub clip with short in >> %s. Source file name : [%s], Subclip file name : [%s], Start : [%d], Short In : [%d], TC Mode : [%02x], Return value : [%d]",
                              addr(), sourceName.c_str(), subName.c_str(), start, shortIn, 0xf5, result));
    })
}

bool ServerSdk::OpenEndClipClose(const std::string& subName, int32_t end, int32_t shortOut)
{
    if (m_connected.load() && refuseText("Close open end sub clip", subName))
        return false;
    SDK_WRAP(m_callLock, false, {
        result = XAVCServerClass::OpenEndClipClose(subName, end, shortOut);
        log(QString::asprintf("Close open end sub clip with short out >> %s. Subclip file name : [%s], End : [%d], Short Out : [%d], TC Mode : [%02x], Return value : [%d]",
                              addr(), subName.c_str(), end, shortOut, 0xf5, result));
    })
}

bool ServerSdk::CreateDummyFillerClip(const std::string& sourceName, const std::string& subName,
                                      uint8_t port, int32_t length)
{
    if (m_connected.load()
        && (refuseText("Create dummy filler clip", sourceName) || refuseText("Create dummy filler clip", subName)))
        return false;
    SDK_WRAP(m_callLock, false, {
        result = XAVCServerClass::CreateDummyFillerClip(sourceName, subName, port, length);
        log(QString::asprintf("Create dummy filler clip >> %s. Source file name : [%s], Subclip file name : [%s], port : [%d], length : [%d], Return value : [%d]",
                              addr(), sourceName.c_str(), subName.c_str(), port, length, result));
    })
}

bool ServerSdk::ModifySubClip(const std::string& fileName, uint8_t modifyMode, int32_t modifyData)
{
    if (m_connected.load() && refuseText("Modify Sub Clip", fileName))
        return false;
    SDK_WRAP(m_callLock, false, {
        result = XAVCServerClass::ModifySubClip(fileName, modifyMode, modifyData);
        log(QString::asprintf("Modify Sub Clip >> %s. Clip file name : [%s], Modify Mode : [%d], Modify data : [%d], Return value : [%d]",
                              addr(), fileName.c_str(), modifyMode, modifyData, result));
    })
}

bool ServerSdk::DeleteSubClip(const std::string& fileName)
{
    if (m_connected.load() && refuseText("Delete file", fileName))
        return false;
    SDK_WRAP(m_callLock, false, {
        result = XAVCServerClass::DeleteSubClip(fileName);
        log(QString::asprintf("Delete file >> %s. File name : [%s], Return value : [%d]",
                              addr(), fileName.c_str(), result));
    })
}

bool ServerSdk::RenameClipName(const std::string& fileName, const std::u16string& newName)
{
    if (m_connected.load() && refuseText("Rename Sub Clip", fileName))
        return false;
    SDK_WRAP(m_callLock, false, {
        result = XAVCServerClass::RenameClipName(fileName, newName);
        const QString name = QString::fromUtf16(newName.data(), static_cast<int>(newName.size()));
        log(QString::asprintf("Rename Sub Clip >> %s. File name : [%s], new Clip name : [%s], Return value : [%d]",
                              addr(), fileName.c_str(), name.toUtf8().constData(), result));
    })
}

bool ServerSdk::RenameClipId(const std::string& fileName, const std::string& newClipId)
{
    if (m_connected.load()
        && (refuseText("Modify Sub Clip Id", fileName) || refuseText("Modify Sub Clip Id", newClipId, 4)))
        return false;
    SDK_WRAP(m_callLock, false, {
        result = XAVCServerClass::RenameClipId(fileName, newClipId);
        log(QString::asprintf("Modify Sub Clip Id >> %s. File name : [%s], new Clip Id : [%s], Return value : [%d]",
                              addr(), fileName.c_str(), newClipId.c_str(), result));
    })
}

bool ServerSdk::CopySubClip(const std::string& sourceName, const std::string& destName)
{
    if (m_connected.load()
        && (refuseText("Copy Sub Clip", sourceName) || refuseText("Copy Sub Clip", destName)))
        return false;
    SDK_WRAP(m_callLock, false, {
        result = XAVCServerClass::CopySubClip(sourceName, destName);
        log(QString::asprintf("Copy Sub Clip from [ Src file name : %s] to [ Dst file name : %s] >> %s, Return value : [%d]",
                              sourceName.c_str(), destName.c_str(), addr(), result));
    })
}

bool ServerSdk::ModifyClipTc(const std::string& fileName, int32_t /*mode*/, const std::string& target,
                             const std::string& source)
{
    if (m_connected.load()
        && (refuseText("Modify clip tc", fileName) || refuseText("Modify clip tc", target)
            || refuseText("Modify clip tc", source)))
        return false;
    SDK_WRAP(m_callLock, false, {
        result = XAVCServerClass::ModifyClipTc(fileName, target, source);
        log(QStringLiteral("Modify clip tc >> %1. file name : [%2], mode : [%3], target : [%4], source : [%5], Return value : [%6],")
                .arg(serverAddress(), QString::fromStdString(fileName)).arg(1)
                .arg(QString::fromStdString(target), QString::fromStdString(source)).arg(result ? 1 : 0));
    })
}

bool ServerSdk::GetFileInfoAll(std::vector<FileEntryTable>& files)
{
    SDK_WRAP(m_callLock, false, {
        result = XAVCServerClass::GetFileInfoAll(files);
        if (!result)
            log(QString::asprintf("Get info for all files from server >> %s. Return value : [%d]", addr(), 0));
    })
}

bool ServerSdk::GetServerCapacity(std::string& text)
{
    SDK_WRAP(m_callLock, false, {
        result = XAVCServerClass::GetServerCapacity(text);
        log(QString::asprintf("Get server capacity >> %s.  Return value : [%d]", addr(), result));
    })
}

bool ServerSdk::SiteRetn(const std::string& serverPath, int32_t startFrameOffset,
                         const std::string& fileId, const std::string& outputPath)
{
    if (m_connected.load()
        && (refuseText("Site Retn", serverPath) || refuseText("Site Retn", fileId)))
        return false;
    SDK_WRAP(m_callLock, false, {
        result = XAVCServerClass::SiteRetn(serverPath, startFrameOffset, fileId, outputPath);
        log(QString::asprintf("Site Retn get 1 frame mxf file from server >> %s. File Path in Server : [%s], Start frame offset : [%d], file id : [%s], Output File Path : [%s], Return Value : [%d]",
                              addr(), serverPath.c_str(), startFrameOffset, fileId.c_str(), outputPath.c_str(), result));
    })
}

// ---- transfers and transcodes -------------------------------------------------

OPER_STATUS ServerSdk::FileTransferWithCallback(const TransferEndpoint& source,
                                                const TransferEndpoint& destination,
                                                TransferIds& ids)
{
    if (!m_connected.load())
        return 2;
    std::lock_guard<std::mutex> guard(m_transferLock);
    OPER_STATUS st = 2;
    try {
        st = XAVCServerClass::FileTransferWithCallback(source, destination, ids);
        const std::string srcHost(source.host, strnlen(source.host, sizeof source.host));
        const std::string dstHost(destination.host, strnlen(destination.host, sizeof destination.host));
        const std::string srcFile(source.fileName, strnlen(source.fileName, sizeof source.fileName));
        const std::string dstFile(destination.fileName, strnlen(destination.fileName, sizeof destination.fileName));
        log(QString::asprintf("File transfer between servers with callback. from [IP : %s, model : %02x, file : %s] to [ IP : %s, model : %02x, file : %s], id : [%d], receive data session no : [%d], send data session no : [%d], Return OPER_STATUS : [%d]",
                              srcHost.c_str(), source.modelCode, srcFile.c_str(), dstHost.c_str(),
                              destination.modelCode, dstFile.c_str(), ids.id, ids.receiveSession,
                              ids.sendSession, st));
    } catch (...) {
    }
    return st;
}

int32_t ServerSdk::GetTransferProgress(int32_t, const std::string& fileName)
{
    if (!m_connected.load())
        return -1;
    std::lock_guard<std::mutex> guard(m_callLock);
    try {
        return XAVCServerClass::GetTransferProgress(fileName);
    } catch (...) {
        return -1;
    }
}

bool ServerSdk::AbortTransfer(int32_t dataSession)
{
    SDK_WRAP(m_callLock, false, {
        result = XAVCServerClass::AbortTransfer(dataSession);
        log(QString::asprintf("Abort Clip Transfer >> %s. Data session no : [%d], Return Value : [%d]",
                              addr(), dataSession, result));
    })
}

int32_t ServerSdk::FileTranscodeStart(uint32_t fileId, const std::string& transcodeName)
{
    if (m_connected.load() && refuseText("File Transcode start", transcodeName))
        return 9;
    SDK_WRAP(m_callLock, static_cast<int32_t>(9), {
        result = PrimaryControl.SITESTTR(fileId, transcodeName);
        log(QStringLiteral("File Transcode start >> %1. File id : [%2], Transcode file name : [%3], result : [%4].")
                .arg(serverAddress()).arg(fileId).arg(QString::fromStdString(transcodeName)).arg(result));
    })
}

bool ServerSdk::FileTranscodeAbort(uint32_t fileId)
{
    SDK_WRAP(m_callLock, false, {
        result = PrimaryControl.SITECLTR(fileId);
        log(QStringLiteral("File Transcode Abort >> %1. File id : [%2], result : [%3].")
                .arg(serverAddress()).arg(fileId).arg(result ? 1 : 0));
    })
}

bool ServerSdk::FileTranscodeProgress(uint32_t fileId, int32_t& progress)
{
    SDK_WRAP(m_callLock, false, {
        result = PrimaryControl.SITEPRTR(fileId, progress);
        log(QStringLiteral("File Transcode progress >> %1. File id : [%2], Progress : [%3], result : [%4].")
                .arg(serverAddress()).arg(fileId).arg(progress).arg(result ? 1 : 0));
    })
}

// ---- configuration and status -------------------------------------------------

uint8_t ServerSdk::SystemFrequency()
{
    SDK_WRAP(m_callLock, static_cast<uint8_t>(0), {
        result = XAVCServerClass::SystemFrequency();
        log(QString::asprintf("Get system frequency : [%d] >> %s.", result, addr()));
    })
}

bool ServerSdk::PortConfig(uint8_t port, uint8_t* config14)
{
    SDK_WRAP(m_callLock, false, {
        result = XAVCServerClass::PortConfig(port, config14);
        if (!result)
            log(QStringLiteral("Get port config failed >> %1. Port : [%2], result : [%3].")
                    .arg(serverAddress()).arg(port).arg(0), 1);
    })
}

bool ServerSdk::PortConfig(uint8_t port, int32_t& videoFormatId, int32_t& clock, int32_t& width,
                           int32_t& height, uint8_t& dfFlag)
{
    SDK_WRAP(m_callLock, false, {
        result = XAVCServerClass::PortConfig(port, videoFormatId, clock, width, height, dfFlag);
        log(QString::asprintf("Get port config. Port : [%d], VideoFormatId : [%d], Is Clk : [%d], Pixel Width : [%d], Height : [%d], DF Flag : [%d], Return value : [%d]",
                              port, videoFormatId, clock, width, height, dfFlag, result));
    })
}

bool ServerSdk::PortDFFlag(uint8_t /*port*/, uint8_t& dfFlag)
{
    SDK_WRAP(m_callLock, false, {
        result = XAVCServerClass::PortDFFlag(1, dfFlag);
        log(QString::asprintf("Get port config DF/NDF. Port : [%d], DF Flag : [%d], Return value : [%d]",
                              1, dfFlag, result));
    })
}

bool ServerSdk::OrvikSystemFormatSense(uint8_t* record145)
{
    SDK_WRAP(m_callLock, false, {
        result = XAVCServerClass::OrvikSystemFormatSense(record145);
        log(QStringLiteral("Orvik system format sense >> %1. System freq : [%2], Enc board config type : [%3], User system type : [%4], result : [%5].")
                .arg(serverAddress()).arg(record145[1]).arg(record145[2]).arg(record145[3])
                .arg(result ? 1 : 0));
    })
}

bool ServerSdk::OptionBoardExistInfoSense(uint8_t& bitmap1, uint8_t& bitmap2)
{
    SDK_WRAP(m_callLock, false, {
        result = XAVCServerClass::OptionBoardExistInfoSense(bitmap1, bitmap2);
        log(QString::asprintf("Option board exist info sense >> %s. Bitmap 1 : [%02x], Bitmap 2 : [%02x], Return Value : [%d]",
                              addr(), bitmap1, bitmap2, result));
    })
}

bool ServerSdk::TotalSystemStatusSense(uint8_t* record1024)
{
    SDK_WRAP(m_statusLock, false, {
        result = XAVCServerClass::TotalSystemStatusSense(record1024);
        if (!result)
            log(QStringLiteral("Total System Status Sense failed >> %1.").arg(serverAddress()), 1);
    })
}

bool ServerSdk::RefLockStatusSense(uint8_t referenceType, uint8_t& lockStatus)
{
    SDK_WRAP(m_statusLock, false, {
        result = XAVCServerClass::RefLockStatusSense(referenceType, lockStatus);
        if (!result)
            log(QStringLiteral("Reference lock status sense failed. >> %1. Ref type : [%2], Ref lock status : [%3].")
                    .arg(serverAddress()).arg(referenceType).arg(lockStatus), 2);
    })
}

bool ServerSdk::TotalSharePlayStatusSense(uint8_t* record57)
{
    SDK_WRAP(m_statusLock, false, {
        result = XAVCServerClass::TotalSharePlayStatusSense(record57);
        if (!result)
            log(QStringLiteral("Total Share Play Status Sense failed >> %1.").arg(serverAddress()), 1);
        // After a gen-lock set-up in control mode 0 the old share-play state
        // is hidden until the server itself reports 0 once.
        if (m_sharePlayPending.load()) {
            if (record57[6] != 0)
                record57[6] = 0;
            else
                m_sharePlayPending.store(false);
        }
    })
}

bool ServerSdk::SetFTCUBMode(uint8_t portBitmap, uint8_t mode)
{
    SDK_WRAP(m_callLock, false, {
        if (mode == 1) {
            const uint8_t frame[5] = {0x30, 0x00, 0xFD, 0x02, 0x2F};
            uint8_t reply[1024] = {0};
            if (!XAVCServerClass::SiteCmdSend(frame, 5, reply, 0, 1)) {
                result = false;
                return result;
            }
            const uint8_t current = reply[4];
            if ((current & portBitmap) == portBitmap) {
                result = true;
                return result;
            }
            log(QStringLiteral("sense User Bit Mode >> %1. current status port bitmap: [0x%2].")
                    .arg(serverAddress(), hex2(current)));
        }
        result = XAVCServerClass::SetFTCUBMode(portBitmap, mode);
        log(QStringLiteral("Set FTC as User Bit Mode >> %1. Port bitmap: [0x%2], mode : [%3], result : [%4].")
                .arg(serverAddress(), hex2(portBitmap)).arg(mode).arg(result ? 1 : 0));
    })
}

bool ServerSdk::SetInfoTransfer(const std::vector<SetInfoEntry>& entries)
{
    SDK_WRAP(m_callLock, false, {
        result = XAVCServerClass::SetInfoTransfer(entries);
        log(QString::asprintf("Transfer all set infos to server >> %s. set info size : [%d], Return Value : [%d]",
                              addr(), static_cast<int>(entries.size()), result));
    })
}

bool ServerSdk::GetSetInfo(uint8_t* record67)
{
    SDK_WRAP(m_callLock, false, {
        result = XAVCServerClass::GetSetInfo(record67);
        const uint32_t serial = (uint32_t(record67[0]) << 24) | (uint32_t(record67[1]) << 16)
            | (uint32_t(record67[2]) << 8) | record67[3];
        log(QString::asprintf("Get set infoEx. set Serial No : [%08x], Virel 1 IP : [%s], Virel 2 IP : [%s], 1GbE IP 1 : [%s], 1GbE IP 2 : [%s], 10GbE IP : [%s], Return Value : [%d]",
                              serial, ip4(record67 + 10).toLatin1().constData(),
                              ip4(record67 + 20).toLatin1().constData(),
                              ip4(record67 + 25).toLatin1().constData(),
                              ip4(record67 + 39).toLatin1().constData(),
                              ip4(record67 + 53).toLatin1().constData(), result));
    })
}

// ---- cut-out, superimpose and still points -------------------------------------

bool ServerSdk::SetHDCutOutControlParam(uint8_t port, int32_t unused1, int32_t unused2,
                                        const float control[3])
{
    SDK_WRAP(m_callLock, false, {
        result = XAVCServerClass::SetHDCutOutControlParam(port, unused1, unused2, control);
        if (!result)
            log(QString::asprintf("Set HD Cut Out Control Data All >> %s . Port : [%d], mode : [%d], ControlData : [%f][%f][%f], Return Value : [%d]",
                                  addr(), port, 1, double(control[0]), double(control[1]),
                                  double(control[2]), 0));
    })
}

bool ServerSdk::CutOutListTransfer(uint8_t port, int32_t offsetFrame, int32_t length,
                                   int32_t dataSize, const std::string& fileName, const uint8_t* data)
{
    if (m_connected.load() && refuseText("Set HD Cut Out Control Data Table", fileName))
        return false;
    SDK_WRAP(m_callLock, false, {
        result = XAVCServerClass::CutOutListTransfer(port, offsetFrame, length, dataSize, fileName, data);
        log(QStringLiteral("Set HD Cut Out Control Data Table >> %1. Port : [%2], file name : [%3], Offset frame : [%4], length : [%5], Return Value : [%6]")
                .arg(serverAddress()).arg(port).arg(QString::fromStdString(fileName)).arg(offsetFrame)
                .arg(length).arg(result ? 1 : 0));
    })
}

bool ServerSdk::CutOutRtTableTransfer(uint8_t port, int32_t length, int32_t dataSize,
                                      const std::string& fileName, const uint8_t* data)
{
    if (m_connected.load() && refuseText("Transfer Cut out realtime table", fileName))
        return false;
    SDK_WRAP(m_callLock, false, {
        result = XAVCServerClass::CutOutRtTableTransfer(port, 1, dataSize, fileName, data);
        log(QStringLiteral("Transfer Cut out realtime table >> %1. port : [%2], file name : [%3], cmd version : [%4], length : [%5], data size : [%6], return value : [%7]")
                .arg(serverAddress()).arg(port).arg(QString::fromStdString(fileName)).arg(1)
                .arg(length).arg(dataSize).arg(result ? 1 : 0));
    })
}

bool ServerSdk::SetCutOutOutputMode(uint8_t port, uint8_t mode)
{
    SDK_WRAP(m_callLock, false, {
        if (XAVCServerClass::GetCutOutOutputMode(port) == mode) {
            result = true;
        } else {
            result = XAVCServerClass::SetCutOutOutputMode(port, mode);
            log(QString::asprintf("Set HD Cut Out Output Mode >> %s. Port : [%d], mode : [%d], Return Value : [%d]",
                                  addr(), port, mode, result));
        }
    })
}

bool ServerSdk::GetCutOutMode(uint8_t port, uint8_t& mode)
{
    SDK_WRAP(m_callLock, false, {
        result = XAVCServerClass::GetCutOutMode(port, mode);
        log(QString::asprintf("Is Server set as HD Cut Out Mode? Port : [%d], mode : [%d]. >> %s",
                              port, mode, addr()));
    })
}

bool ServerSdk::SetQVRCharSuper(uint8_t portBitmap1, uint8_t portBitmap2,
                                const std::string& fileName, const std::vector<uint8_t>& records)
{
    if (m_connected.load() && refuseText("Set QVR charactor superimpose", fileName))
        return false;
    SDK_WRAP(m_callLock, false, {
        result = XAVCServerClass::SetQVRCharSuper(portBitmap1, portBitmap2, fileName, records);
        log(QStringLiteral("Set QVR charactor superimpose >> %1. port bitmap1 : [%2], port bitmap2 : [%3], file name : [%4], result : [%5].")
                .arg(serverAddress()).arg(portBitmap1).arg(portBitmap2)
                .arg(QString::fromStdString(fileName)).arg(result ? 1 : 0));
    })
}

bool ServerSdk::SetQVRCharSuperInOut(uint8_t port, int32_t in, int32_t out, int32_t splitIn,
                                     int32_t splitOut)
{
    SDK_WRAP(m_callLock, false, {
        result = XAVCServerClass::SetQVRCharSuperInOut(port, in, out, splitIn, splitOut);
        log(QStringLiteral("Set QVR charactor in-out points. >> %1. port : [%2], in : [%3], out : [%4], split in : [%5], split out : [%6], result : [%7].")
                .arg(serverAddress()).arg(port).arg(in).arg(out).arg(splitIn).arg(splitOut)
                .arg(result ? 1 : 0));
    })
}

bool ServerSdk::SetStillPoints(uint8_t port, int32_t points, int32_t dataSize,
                               const std::string& fileName, const uint8_t* data)
{
    if (m_connected.load() && refuseText("Set still points", fileName))
        return false;
    SDK_WRAP(m_callLock, false, {
        result = XAVCServerClass::SetStillPoints(port, points, dataSize, fileName, data);
        log(QStringLiteral("Set still points >> %1. port : [%2], num of points : [%3], file name : [%4], data size : [%5], result : [%6].")
                .arg(serverAddress()).arg(port).arg(points).arg(QString::fromStdString(fileName))
                .arg(dataSize).arg(result ? 1 : 0));
    })
}

// ---- dual-port effect -----------------------------------------------------------

bool ServerSdk::DualPortVFxPairingDefine(uint8_t exePort, uint8_t rscPort, uint8_t enable)
{
    SDK_WRAP(m_callLock, false, {
        result = XAVCServerClass::DualPortVFxPairingDefine(exePort, rscPort, enable);
        log(QStringLiteral("Dual port video effect paring define >> %1. Exe port : [%2], rsc port : [%3], enable : [%4], Return Value : [%5].")
                .arg(serverAddress()).arg(exePort).arg(rscPort).arg(enable).arg(result ? 1 : 0));
    })
}

bool ServerSdk::DualPortVFxStatusSense(uint8_t port, uint8_t& pairingPort, uint8_t& pairingStatus,
                                       uint8_t& rscPortBitmap)
{
    SDK_WRAP(m_callLock, false, {
        result = XAVCServerClass::DualPortVFxStatusSense(port, pairingPort, pairingStatus, rscPortBitmap);
        log(QStringLiteral("Dual port video effect status sense >> %1. Port : [%2], pairing port : [%3], pairing status : [%4], available rsc port bitmap : [%5], Return Value : [%6].")
                .arg(serverAddress()).arg(port).arg(pairingPort).arg(pairingStatus)
                .arg(hex2(rscPortBitmap)).arg(result ? 1 : 0));
    })
}

// ---- melt, port sync and program/preview ----------------------------------------

namespace {
int speedOf(const SpeedCtrl& c)
{
    const int magnitude = int(c.bytes[1]) | (int(c.bytes[2]) << 8) | (int(c.bytes[3] & 0x7F) << 16);
    return (c.bytes[3] & 0x80) ? -magnitude : magnitude;
}
} // namespace

bool ServerSdk::MeltPairingDefine(uint8_t recPort, uint8_t playbackPort, int32_t, bool)
{
    SDK_WRAP(m_callLock, false, {
        result = XAVCServerClass::MeltPairingDefine(recPort, playbackPort);
        log(QStringLiteral("Define melt pairing >> %1. Rec Port : [%2], Playback Port : [%3], Pairing type : [%4], change loop rec area : [%5], Return Value : [%6].")
                .arg(serverAddress()).arg(recPort).arg(playbackPort).arg(0).arg(0).arg(result ? 1 : 0));
    })
}

bool ServerSdk::MeltPairingRelease(uint8_t recPort)
{
    SDK_WRAP(m_callLock, false, {
        result = XAVCServerClass::MeltPairingRelease(recPort);
        log(QStringLiteral("Release melt pairing >> %1. Rec Port : [%2], Return Value : [%3].")
                .arg(serverAddress()).arg(recPort).arg(result ? 1 : 0));
    })
}

bool ServerSdk::MeltRecStart(uint8_t recPort, const std::string& recordTrainName, const std::string& clipName)
{
    if (m_connected.load()
        && (refuseText("Melt rec start", recordTrainName) || refuseText("Melt rec start", clipName)))
        return false;
    SDK_WRAP(m_callLock, false, {
        result = XAVCServerClass::MeltRecStart(recPort, recordTrainName, clipName);
        log(QStringLiteral("Melt rec start >> %1. Rec Port : [%2], record train file name : [%3], clip file name : [%4], Return Value : [%5].")
                .arg(serverAddress()).arg(recPort).arg(QString::fromStdString(recordTrainName),
                                                       QString::fromStdString(clipName))
                .arg(result ? 1 : 0));
    })
}

bool ServerSdk::MeltRecStop(uint8_t recPort)
{
    SDK_WRAP(m_callLock, false, {
        result = XAVCServerClass::MeltRecStop(recPort);
        log(QStringLiteral("Melt rec stop >> %1. Rec Port : [%2], Return Value : [%3].")
                .arg(serverAddress()).arg(recPort).arg(result ? 1 : 0));
    })
}

bool ServerSdk::MeltRecTCSetup(uint8_t recPort, uint32_t startTimecode, uint8_t dfFlag)
{
    SDK_WRAP(m_callLock, false, {
        result = XAVCServerClass::MeltRecTCSetup(recPort, startTimecode, dfFlag);
        log(QStringLiteral("Melt rec tc setup >> %1. Rec Port : [%2], Stc : [%3], DF Flag : [%4], Return Value : [%5].")
                .arg(serverAddress()).arg(recPort).arg(startTimecode, 8, 16, QLatin1Char('0')).arg(dfFlag)
                .arg(result ? 1 : 0));
    })
}

bool ServerSdk::MeltStatusSense(int32_t portIndex, std::map<int32_t, std::vector<uint32_t>>& status)
{
    SDK_WRAP(m_callLock, false, {
        result = XAVCServerClass::MeltStatusSense(status);
        if (portIndex >= 0 && portIndex < static_cast<int32_t>(status.size())) {
            uint32_t w[4] = {0, 0, 0, 0};
            auto it = status.find(portIndex);
            if (it != status.end())
                for (std::size_t k = 0; k < 4 && k < it->second.size(); ++k)
                    w[k] = it->second[k];
            auto h8 = [](uint32_t v) { return QStringLiteral("%1").arg(v, 8, 16, QLatin1Char('0')); };
            log(QStringLiteral("Melt status sense >> %1. Num of ports : [%2], status of port[%3] : [0x%4 0x%5 0x%6 0x%7], Return Value : [%8].")
                    .arg(serverAddress()).arg(static_cast<int>(status.size())).arg(portIndex)
                    .arg(h8(w[0]), h8(w[1]), h8(w[2]), h8(w[3])).arg(result ? 1 : 0));
        }
    })
}

bool ServerSdk::MeltAvaiableRecPortSense(uint8_t playbackPort, uint8_t& availableRecPorts)
{
    SDK_WRAP(m_callLock, false, {
        uint8_t detail = 0;
        result = XAVCServerClass::MeltAvaiableRecPortSense(playbackPort, availableRecPorts, detail);
        log(QStringLiteral("Melt avaiable rec port sense >> %1. PB port : [%2], available rec ports : [%3], detail info : [%4], Return Value : [%5].")
                .arg(serverAddress()).arg(playbackPort).arg(hex2(availableRecPorts), hex2(detail))
                .arg(result ? 1 : 0));
    })
}

bool ServerSdk::SetPortSyncMode(int32_t)
{
    SDK_WRAP(m_callLock, false, {
        result = XAVCServerClass::SetPortSyncMode();
        log(QString::asprintf("Set Port Sync Mode >> %s. Mode : [%d], Return value : [%d]", addr(), 0, result));
    })
}

bool ServerSdk::SetPortSyncModeMap(int32_t, const uint32_t syncMap[2])
{
    SDK_WRAP(m_callLock, false, {
        uint8_t bytes[8];
        std::memcpy(bytes, syncMap, 8);
        result = XAVCServerClass::SetPortSyncModeMap(bytes);
        log(QString::asprintf("Set Port Sync Mode Map >> %s. Mode : [%d], Sync Map : [%08x][%08x], Return value : [%d]",
                              addr(), 2, syncMap[0], syncMap[1], result));
    })
}

bool ServerSdk::PortSyncModeSense(uint8_t& mode, uint32_t syncMap[2])
{
    SDK_WRAP(m_callLock, false, {
        uint8_t bytes[8] = {0};
        result = XAVCServerClass::PortSyncModeSense(mode, bytes);
        if (result)
            std::memcpy(syncMap, bytes, 8);
        log(QString::asprintf("Port Sync Mode Sense >> %s. Mode : [%d], Sync Map : [%08x][%08x], Return value : [%d]",
                              addr(), mode, syncMap[0], syncMap[1], result));
    })
}

bool ServerSdk::ProgramPreviewParingDefine(int32_t, uint8_t pgmPort, uint8_t prvPort)
{
    SDK_WRAP(m_callLock, false, {
        result = XAVCServerClass::ProgramPreviewParingDefine(pgmPort, prvPort);
        log(QString::asprintf("Define Program & Preview paring >> %s. Pair Id : [%d], PGM Port : [%d], PRV Port : [%d], Return Value : [%d]",
                              addr(), 0, pgmPort, prvPort, result));
    })
}

bool ServerSdk::ProgramPreviewExchange(int32_t, const SpeedCtrl& pgm, const SpeedCtrl& prv,
                                       const TakeEffect& take)
{
    SDK_WRAP(m_callLock, false, {
        result = XAVCServerClass::ProgramPreviewExchange(pgm, prv, take);
        log(QString::asprintf("Exchange Program & Preview >> %s. Pair Id : [%d], Pgm speed ctrl (status : [%d], speed : [%d]), Prv speed ctrl (status : [%d], speed : [%d]), Return Value : [%d]",
                              addr(), 0, pgm.bytes[0], speedOf(pgm), prv.bytes[0], speedOf(prv), result));
    })
}

bool ServerSdk::ProgramPreviewParingRelease()
{
    SDK_WRAP(m_callLock, false, {
        result = XAVCServerClass::ProgramPreviewParingRelease();
        log(QString::asprintf("Release Program & Preview paring >> %s. Pair Id : [%d], Return Value : [%d]",
                              addr(), 0, result));
    })
}

bool ServerSdk::ProgramPreviewStatusSense(uint8_t& pgmPort, uint8_t& prvPort, uint8_t& swapStatus)
{
    SDK_WRAP(m_callLock, false, {
        result = XAVCServerClass::ProgramPreviewStatusSense(pgmPort, prvPort, swapStatus);
        log(QString::asprintf("Program & Preview status sense >> %s. Pair Id : [%d], PGM Port : [%d], PRV Port : [%d], Swap status : [%d], Return Value : [%d]",
                              addr(), 0, pgmPort, prvPort, swapStatus, result));
    })
}

// ---- share play -------------------------------------------------------------------

bool ServerSdk::PlayShareGenLockSetup(const GenLockRecord& r)
{
    if (!m_connected.load())
        return false;
    const uint8_t* ip1 = r.masterIp1;
    const bool ip1None = (ip1[0] == 0 && ip1[1] == 0 && ip1[2] == 0 && ip1[3] == 0)
        || (ip1[0] == 255 && ip1[1] == 255 && ip1[2] == 255 && ip1[3] == 255);
    auto line = [&](const char* head, int rv) {
        return QString::asprintf("%s >> %s. Ctrl Mode : [%d], RoleType : [%d], PTP Domain 1 : [%d], PTP Domain 2 : [%d], Master Ip 1 : [%d.%d.%d.%d], Master Ip 2 : [%d.%d.%d.%d], Return Value : [%d]",
                                 head, addr(), r.controlMode, r.roleType, r.ptpDomain1, r.ptpDomain2,
                                 ip1[0], ip1[1], ip1[2], ip1[3], r.masterIp2[0], r.masterIp2[1],
                                 r.masterIp2[2], r.masterIp2[3], rv);
    };
    if (r.controlMode == 1 && (r.ptpDomain1 == r.ptpDomain2 || ip1None)) {
        log(line("Can't set Play Share GenLock because invalid parameter", 0));
        return false;
    }
    std::lock_guard<std::mutex> guard(m_callLock);
    bool result = false;
    try {
        result = XAVCServerClass::GenLockSetup(r);
        if (r.controlMode == 0 && result)
            m_sharePlayPending.store(true);
        log(line("Play Share GenLock Setup", result ? 1 : 0));
    } catch (...) {
    }
    return result;
}

bool ServerSdk::PlayShareResourceRelease(uint32_t serial, uint8_t port)
{
    SDK_WRAP(m_callLock, false, {
        result = XAVCServerClass::ResourceRelease(serial, port);
        log(QString::asprintf("Play Share Resource Release >> %s. sn : [%08x], port : [%02x], Return Value : [%d]",
                              addr(), serial, port, result));
    })
}

bool ServerSdk::PlayShareOpenAndCueup(uint8_t port, uint32_t serial, uint32_t fileId,
                                      uint32_t timecode, uint8_t tcMode, uint8_t direction)
{
    SDK_WRAP(m_callLock, false, {
        result = XAVCServerClass::ShareOpenAndCueup(port, serial, fileId, timecode, tcMode, direction);
        log(QString::asprintf("Play Share Open Play And Cueup >> %s. Port : [%d], Sn : [%08x], FileId : [%04x], TcMode : [0x%02x], TC : [%08x], direction : [0x%02x], Return Value : [%d]",
                              addr(), port, serial, fileId, tcMode, timecode, direction, result));
    })
}
