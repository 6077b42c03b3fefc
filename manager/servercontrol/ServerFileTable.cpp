#include "ServerFileTable.h"

#include "ServerCtrlModule.h"
#include "ServerSdk.h"
#include "ServerSdkLog.h"
#include "ServerStatuDelegate.h"
#include "ServerStatusClass.h"
#include "Timecode.h"

#include <limits>
#include <QDateTime>
#include <QDebug>
#include <QElapsedTimer>
#include <QMutexLocker>
#include <QThread>

#include <atomic>

namespace {

const QString kTag = QStringLiteral("SERVERSDK");
std::atomic<int> g_waitIntervalMs{20};
std::atomic<int> g_waitAttempts{100};

void logInfo(const QString& message) { serverSdkLog(4, 4, kTag, message); }
void logWarning(const QString& message) { serverSdkLog(2, 2, kTag, message); }

const int kRates[42] = {23, 24, 25, 29, 30, 47, 48, 50, 59, 75, 89, 100, 119, 120,
                        150, 179, 180, 200, 239, 240, 250, 299, 300, 359, 360, 400, 479, 480,
                        500, 599, 600, 719, 800, 959, 1000, 1199, 1200, 1439, 1500, 1799, 1600, 1919};

quint32 be32(const uchar* p) { return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | p[3]; }
quint32 le32(const uchar* p) { return (quint32(p[3]) << 24) | (quint32(p[2]) << 16) | (quint32(p[1]) << 8) | p[0]; }
quint16 be16(const uchar* p) { return quint16((p[0] << 8) | p[1]); }

int rateOf(int code) { return code >= 0 && code < 42 ? kRates[code] : 0; }

// Masked BCD timecode of an entry (hours and frames 6 bits, minutes and
// seconds 7 bits), most significant byte first.
qint32 maskedBcd(const uchar* p)
{
    return qint32((quint32(p[0] & 0x3F) << 24) | (quint32(p[1] & 0x7F) << 16) | (quint32(p[2] & 0x7F) << 8)
                  | quint32(p[3] & 0x3F));
}

QString hex4(quint32 v) { return QStringLiteral("%1").arg(v, 4, 16, QLatin1Char('0')); }
QString hex8(quint32 v) { return QStringLiteral("%1").arg(v, 8, 16, QLatin1Char('0')); }

quint32 bcdOf(qint32 tc) { return quint32(cmn::tc_bin_to_bcd(tc)); }

// UTC creation date and time of an entry, as local "yyyyMMdd" and "HHmmsszz".
void creationTexts(const uchar* e, QString& date, QString& time)
{
    const QString d = hex8(be32(e + 44));
    const QString t = hex8(be32(e + 48)) + QLatin1Char('0');
    const QDate day = QDate::fromString(d, QStringLiteral("yyyyMMdd"));
    const QTime clock = QTime::fromString(t, QStringLiteral("HHmmsszzz"));
    if (!day.isValid() || !clock.isValid()) {
        date = d;
        time = t.left(8);
        return;
    }
    const QDateTime local = QDateTime(day, clock, Qt::UTC).toLocalTime();
    date = local.toString(QStringLiteral("yyyyMMdd"));
    time = local.toString(QStringLiteral("HHmmsszzz")).left(8);
}

} // namespace

void ServerFileTable::setWaitPace(int intervalMs, int attempts)
{
    g_waitIntervalMs.store(intervalMs < 0 ? 0 : intervalMs);
    g_waitAttempts.store(attempts < 1 ? 1 : attempts);
}

int ServerFileTable::waitIntervalMs() { return g_waitIntervalMs.load(); }
int ServerFileTable::waitAttempts() { return g_waitAttempts.load(); }

int ServerFileTable::entryTypeOfCode(quint8 code)
{
    switch (code) {
    case 0x60: return 1;
    case 0x42: return 2;
    case 0x00: return 3;
    case 0x41: return 4;
    case 0x80: return 5;
    default: return 0;
    }
}

bool ServerFileTable::decodeEntry(const QByteArray& entry, quint32 serverSerial, ServerFileInfo& out)
{
    if (entry.size() < kEntrySize)
        return false;
    const uchar* e = reinterpret_cast<const uchar*>(entry.constData());
    ServerFileInfo r;
    // 1. Flag word.
    const quint32 flags = le32(e + 4);
    r.baseFrameRate = rateOf(int(flags & 0x3F));
    r.dropFrame = (flags >> 7) & 1;
    r.entryType = entryTypeOfCode(e[5]);
    r.recording = (flags >> 25) & 1;
    r.flagByte = (flags >> 27) & 1;
    r.serverSerial = serverSerial;
    // 2. Format word, rate and multiplier.
    const quint32 format = le32(e + 20);
    static const int kW[7] = {1280, 1920, 2048, 2048, 3840, 4096, 4096};
    static const int kH[7] = {720, 1080, 1080, 1556, 2160, 2160, 3112};
    const int res = int(format & 0x3F);
    if (res < 7) {
        r.width = kW[res];
        r.height = kH[res];
    }
    r.scanType = int((format >> 6) & 3);
    r.formatCodeA = int((format >> 8) & 0x0F);
    r.formatCodeB = int((format >> 16) & 0x0F);
    r.codec = int((format >> 20) & 0x0F);
    r.frameRate = rateOf(e[24]);
    r.speedFactor = e[28] ? e[28] : 1;
    if (r.scanType == 0) {
        if (r.baseFrameRate == 25)
            r.frameRate = 50 * r.speedFactor;
        else if (r.baseFrameRate == 29)
            r.frameRate = 60 * r.speedFactor - 1;
    }
    // 3. Ids.
    r.fileId = be16(e + 2);
    r.parentFileId = be16(e + 76);
    r.linkedFileId = qint16(be16(e + 94));
    // 4. Creation date and time.
    creationTexts(e, r.createdDate, r.createdTime);
    // 5. Timecodes and offsets.
    const qint32 rawStart = maskedBcd(e + 60);
    const qint32 rawSecond = maskedBcd(e + 300);
    r.startTimecode = cmn::tc_bcd_to_bin(rawStart);
    qint32 stcBase = qint32(be32(e + 96));
    if (r.scanType == 2)
        stcBase /= 2;
    r.startOffset = stcBase;
    qint32 validStart = qint32(be32(e + 64));
    if (r.entryType == 4 && validStart != 0)
        r.validStartOffset = r.scanType == 2 ? validStart / 2 : validStart;
    r.secondTimecode = cmn::tc_bcd_to_bin(rawSecond);
    // 6. Reference start timecode.
    if (rawSecond == rawStart) {
        const cmn::timecode_mode* mode = cmn::timecode_format_of_rate(r.frameRate, r.dropFrame != 0).mode;
        if (mode) {
            const int day = mode->frames_per_day();
            qint64 f = qint64(mode->bcd_to_frames(rawStart)) - stcBase;
            f %= day;
            if (f < 0)
                f += day;
            r.refStartTimecode = cmn::tc_bcd_to_bin(mode->frames_to_bcd(int32_t(f)));
        } else {
            r.refStartTimecode = r.startTimecode;
        }
        r.stcOffset = stcBase;
    } else {
        r.refStartTimecode = r.startTimecode;
        r.stcOffset = 0;
    }
    // 7. Length, In and Out.
    qint32 length = qint32(be32(e + 68));
    if (r.scanType == 2)
        length /= 2;
    r.length = length;
    if (r.entryType == 1 || r.entryType == 2) {
        r.inOffset = qint32(be32(e + 80));
        r.outOffset = qint32(be32(e + 84));
    } else {
        r.inOffset = 0;
        // The length word comes from the server as it is: its lowest value
        // has no predecessor, so the out point stays there.
        r.outOffset = length == std::numeric_limits<qint32>::min() ? length : length - 1;
    }
    // 8. Texts and ids. All-zero identity bytes: the clip has no file of its own.
    r.clipIdText = QString::fromLatin1(reinterpret_cast<const char*>(e + 88), int(qstrnlen(reinterpret_cast<const char*>(e + 88), 4)));
    const QByteArray identity(reinterpret_cast<const char*>(e + 132), 16);
    const QByteArray material(reinterpret_cast<const char*>(e + 156), 16);
    if (identity.count('\0') != 16)
        r.identityBytes = identity;
    if (material.count('\0') != 16)
        r.materialId = material;
    const int nameLen = int(qstrnlen(reinterpret_cast<const char*>(e + 175), 55));
    r.fileName = QString::fromLatin1(reinterpret_cast<const char*>(e + 175), nameLen);
    // 9.
    if (r.fileName.isEmpty()) {
        logWarning(QString::asprintf("Invalid file entry. File Id : [%04x], File name : [%s], Index : [%s].",
                                     r.fileId, "", r.clipIdText.toLatin1().constData()));
        return false;
    }
    // 10. Clip name, raw entry.
    QString clipName;
    for (int k = 0; k < 32; ++k) {
        const char16_t u = char16_t((e[236 + 2 * k] << 8) | e[237 + 2 * k]);
        if (!u)
            break;
        clipName += QChar(u);
    }
    r.clipName = clipName;
    r.fileEntry = entry.left(kEntrySize);
    out = r;
    return true;
}

bool ServerFileTable::fromFileEntry(const QByteArray& entry, ServerFileInfo* file) const
{
    if (!file)
        return false;
    ServerFileInfo r;
    if (!decodeEntry(entry, serial(), r))
        return false;
    const uchar* e = reinterpret_cast<const uchar*>(entry.constData());
    const quint32 bits = be32(e + 428);
    if ((r.serverSerial >> 24) == 21) {
        r.playable = (bits >> 1) & 1;
    } else if (m_module && m_module->statusStore()) {
        const QMap<int, int> outs = m_module->statusStore()->outputMap();
        const int p = outs.value(1, -1);
        if (p >= 0 && p <= 7)
            r.playable = (bits >> p) & 1;
    }
    qDebug().noquote() << "File Info. File Name : [" + r.fileName + "], File Id : [" + QString::number(r.fileId)
            + "], Parent Id : [" + QString::number(r.parentFileId) + "], File Type : [" + QString::number(r.entryType)
            + "], Clip Id : [" + r.clipIdText + "], Clip Name : [" + r.clipName + "].";
    *file = r;
    return true;
}

quint32 ServerFileTable::serial() const
{
    return m_module ? m_module->serialNumber() : 0xFFFFFFFFu;
}

QString ServerFileTable::idText() const
{
    return hex8(serial());
}

bool ServerFileTable::isOtherServer(const QString& serverIdText) const
{
    return !serverIdText.isEmpty() && serverIdText.toLower() != idText();
}

void ServerFileTable::notifyCounts()
{
    ServerStatuDelegate* owner = m_module ? m_module->owner() : nullptr;
    if (!owner)
        return;
    owner->onClipCountChanged(subClipCount());
    owner->onClipDurationChanged(int(subClipTotalLength()));
}

// ---- full refresh ------------------------------------------------------------------

bool ServerFileTable::refresh(QVector<ServerFileInfo>* subClips, QList<ServerFileInfo>* recordTrains)
{
    QElapsedTimer timer;
    timer.start();
    std::vector<XAVCServer::FileEntryTable> entries;
    ServerSdk* sdk = m_module ? m_module->serverSdk() : nullptr;
    const bool ok = sdk && sdk->GetFileInfoAll(entries);
    qDebug().noquote() << "TIMING: It took " + QString::number(timer.elapsed()) + " ms("
            + QString::number(timer.nsecsElapsed()) + " nanoseconds) to get info for all files.";
    if (!ok)
        return false;
    {
        QMutexLocker lock(&m_lengthLock);
        m_lengths.clear();
    }
    QMap<quint16, QByteArray> recording;
    QVector<ServerFileInfo> valid;
    {
        QMutexLocker lock(&m_lock);
        m_files.clear();
        for (const XAVCServer::FileEntryTable& e : entries) {
            const QByteArray raw(reinterpret_cast<const char*>(e.bytes.data()), int(e.bytes.size()));
            ServerFileInfo f;
            if (!fromFileEntry(raw, &f))
                continue;
            if (f.isValid()) {
                valid.append(f);
                if (f.recording)
                    recording.insert(f.fileId, f.identityBytes);
            }
            if ((f.entryType == 3 || f.entryType == 4 || f.entryType == 5) && recordTrains)
                recordTrains->append(f);
            m_files.insert(f.fileId, f);
        }
    }
    for (const ServerFileInfo& f : valid) {
        setSubClipLength(f.fileId, f.length);
        if (subClips)
            subClips->append(f);
    }
    if (!recording.isEmpty()) {
        QMutexLocker lock(&m_recLock);
        m_recording = recording;
    }
    qDebug().noquote() << "TIMING: It took " + QString::number(timer.elapsed()) + " ms("
            + QString::number(timer.nsecsElapsed()) + " nanoseconds) to transcode data format.";
    logInfo(QStringLiteral("Get info for all files from server. Number of files : [%1].").arg(entries.size()));
    notifyCounts();
    return true;
}

void ServerFileTable::clear()
{
    {
        QMutexLocker lock(&m_lock);
        m_files.clear();
    }
    QMutexLocker lock(&m_lengthLock);
    m_lengths.clear();
}

void ServerFileTable::insert(const ServerFileInfo& file)
{
    QMutexLocker lock(&m_lock);
    m_files.insert(file.fileId, file);
}

int ServerFileTable::count() const
{
    QMutexLocker lock(&m_lock);
    return m_files.size();
}

QVector<ServerFileInfo> ServerFileTable::files() const
{
    QMutexLocker lock(&m_lock);
    QVector<ServerFileInfo> out;
    out.reserve(m_files.size());
    for (const ServerFileInfo& f : m_files)
        out.append(f);
    return out;
}

// ---- pushes --------------------------------------------------------------------------

bool ServerFileTable::onFileInserted(const QByteArray& entry, ServerFileInfo* file)
{
    ServerFileInfo f;
    if (entry.size() < kEntrySize || !fromFileEntry(entry, &f))
        return false;
    if (f.entryType == 1 || f.entryType == 2) {
        logInfo(QString::asprintf("Server Push. Sub clip inserted. File Id : [0x%04x], File name : [%s], Index : [%s], Start TC : [%08x], Length : [%d], In : [%08x], Out : [%08x], Ref Stc : [%08x], Frame Rate : [%d], Is DF : [%d], Codec : [%d], Width Pixel : [%d], Height Pixel : [%d], Playable : [%d].",
                                  f.fileId, f.fileName.toLatin1().constData(), f.clipIdText.toLatin1().constData(),
                                  bcdOf(f.startTimecode), f.length, bcdOf(f.inFrame()), bcdOf(f.outFrame()),
                                  bcdOf(f.refStartTimecode), f.frameRate, f.dropFrame, f.codec, f.width, f.height, f.playable));
        if (f.recording) {
            QMutexLocker lock(&m_recLock);
            m_recording.insert(f.fileId, f.identityBytes);
        }
    } else {
        logInfo(QString::asprintf("Server Push. Record train inserted. File Id : [0x%04x], File name : [%s], Start TC : [%08x], Length : [%d], Frame Rate : [%d], Is DF : [%d], Codec : [%d], Width Pixel : [%d], Height Pixel : [%d], Playable : [%d], is Recording : [%d], created date/time : [%s/%s].",
                                  f.fileId, f.fileName.toLatin1().constData(), bcdOf(f.startTimecode), f.length,
                                  f.frameRate, f.dropFrame, f.codec, f.width, f.height, f.playable, f.recording,
                                  f.createdDate.toLatin1().constData(), f.createdTime.toLatin1().constData()));
    }
    // A record train appears with its first update (or the next refresh).
    if (f.entryType != 3 && f.entryType != 4) {
        QMutexLocker lock(&m_lock);
        m_files.insert(f.fileId, f);
    }
    if (file)
        *file = f;
    return true;
}

bool ServerFileTable::onFileUpdated(const QByteArray& entry, ServerFileInfo* file)
{
    ServerFileInfo f;
    if (entry.size() < kEntrySize || !fromFileEntry(entry, &f))
        return false;
    bool ready = false;
    bool counts = false;
    if (f.entryType == 1 || f.entryType == 2) {
        const uchar* e = reinterpret_cast<const uchar*>(entry.constData());
        const QString clipName = f.clipName;
        logInfo(QString::asprintf("Server Push. Sub clip updated. File Id : [0x%04x], File name : [%s], Index : [%s], Clip name : [%s], Start TC : [%08x], Length : [%d], In : [%08x], Out : [%08x], Ref Stc : [%08x], Frame Rate : [%d], Is DF : [%d], Codec : [%d], Width Pixel : [%d], Height Pixel : [%d], Playable : [%d], Scan type : [%d], Original Stc : [%08x].",
                                  f.fileId, f.fileName.toLatin1().constData(), f.clipIdText.toLatin1().constData(),
                                  clipName.toUtf8().constData(), bcdOf(f.startTimecode), f.length, bcdOf(f.inFrame()),
                                  bcdOf(f.outFrame()), bcdOf(f.refStartTimecode), f.frameRate, f.dropFrame, f.codec,
                                  f.width, f.height, f.playable, f.scanType, quint32(maskedBcd(e + 300))));
        if (f.isValid() && setSubClipLength(f.fileId, f.length))
            counts = true;
        if (!f.recording && f.length != 0) {
            QMutexLocker lock(&m_recLock);
            auto it = m_recording.find(f.fileId);
            if (it != m_recording.end() && it.value() == f.identityBytes) {
                m_recording.remove(f.fileId);
                ready = true;
            }
        }
    } else {
        logInfo(QString::asprintf("Server Push. Record train updated. File Id : [0x%04x], File name : [%s], Start TC : [%08x], Length : [%d], Frame Rate : [%d], Is DF : [%d], Codec : [%d], Width Pixel : [%d], Height Pixel : [%d], Playable : [%d], is Recording : [%d], valid start offset : [%d].",
                                  f.fileId, f.fileName.toLatin1().constData(), bcdOf(f.startTimecode), f.length,
                                  f.frameRate, f.dropFrame, f.codec, f.width, f.height, f.playable, f.recording,
                                  f.validStartOffset));
    }
    {
        QMutexLocker lock(&m_lock);
        m_files.insert(f.fileId, f);
    }
    if (counts)
        notifyCounts();
    if (ready && m_module && m_module->owner())
        m_module->owner()->onMakeClipReady(f, 1);
    if (file)
        *file = f;
    return true;
}

bool ServerFileTable::onFileDeleted(quint16 fileId, QVector<ServerFileInfo>* removed)
{
    QVector<ServerFileInfo> gone;
    bool changed = false;
    {
        QMutexLocker lock(&m_lock);
        for (const ServerFileInfo& f : m_files)
            if (f.fileId == fileId || f.parentFileId == fileId)
                gone.append(f);
        for (const ServerFileInfo& f : gone) {
            if (f.isValid()) {
                QMutexLocker lengths(&m_lengthLock);
                if (m_lengths.remove(f.fileId) > 0)
                    changed = true;
            }
            logInfo(QStringLiteral("Server Push. File deleted. File name : [%1], File Id : [0x%2], Parent id : [0x%3], Sub clip id : [%4].")
                        .arg(f.fileName, hex4(f.fileId), hex4(f.parentFileId), f.clipIdText));
        }
        for (const ServerFileInfo& f : gone)
            m_files.remove(f.fileId);
    }
    if (changed)
        notifyCounts();
    {
        QMutexLocker lock(&m_recLock);
        for (const ServerFileInfo& f : gone)
            m_recording.remove(f.fileId);
    }
    if (removed)
        *removed = gone;
    return !gone.isEmpty();
}

void ServerFileTable::updateLoopRecFileInfo(const ServerFileInfo& file)
{
    {
        QMutexLocker lock(&m_lock);
        m_files.insert(file.fileId, file);
    }
    // The record train belongs to the server that holds the file: its owner
    // keeps the record.
    const ServerCtrlModule::PeerRef peer = ServerCtrlModule::findPeer(file.serverIdText());
    if (peer.module && peer.module->owner())
        peer.module->owner()->onRecordTrainUpdated(file);
    logInfo(QStringLiteral(" Loop rec file info updated. File Id : [%1], File name : [%2], is Recording : [%3], valid start offset : [%4].")
                .arg(file.fileId).arg(file.fileName).arg(file.recording).arg(file.validStartOffset));
}

// ---- lookups -----------------------------------------------------------------------------

bool ServerFileTable::findById(quint16 fileId, ServerFileInfo* file, const QString& serverIdText) const
{
    if (isOtherServer(serverIdText)) {
        ServerCtrlModule::PeerRef peer = ServerCtrlModule::findPeer(serverIdText.toLower());
        return peer.module && peer.module->fileTable().findById(fileId, file, QString());
    }
    QMutexLocker lock(&m_lock);
    auto it = m_files.constFind(fileId);
    if (it == m_files.constEnd())
        return false;
    if (file)
        *file = *it;
    return true;
}

bool ServerFileTable::findByName(const QString& fileName, ServerFileInfo* file, const QString& serverIdText) const
{
    if (isOtherServer(serverIdText)) {
        ServerCtrlModule::PeerRef peer = ServerCtrlModule::findPeer(serverIdText.toLower());
        return peer.module && peer.module->fileTable().findByName(fileName, file, QString());
    }
    QMutexLocker lock(&m_lock);
    for (const ServerFileInfo& f : m_files) {
        if (f.fileName == fileName) {
            if (file)
                *file = f;
            return true;
        }
    }
    return false;
}

int ServerFileTable::findByMaterialId(const ServerFileInfo& key, ServerFileInfo* file) const
{
    if (key.materialId.isEmpty())
        return 0;
    if (key.serverSerial != serial()) {
        ServerCtrlModule::PeerRef peer = ServerCtrlModule::findPeer(hex8(key.serverSerial));
        if (!peer.module || &peer.module->fileTable() == this)
            return 0;
        return peer.module->fileTable().findByMaterialId(key, file);
    }
    QMutexLocker lock(&m_lock);
    for (const ServerFileInfo& f : m_files) {
        if (f.materialId == key.materialId) {
            if (file)
                *file = f;
            return 1;
        }
    }
    return 0;
}

int ServerFileTable::findRecordTrainOfRxcClip(const ServerFileInfo& key, ServerFileInfo* file) const
{
    if ((key.serverSerial >> 24) != 21 || key.codec != 8)
        return 0;
    if (key.serverSerial != serial()) {
        ServerCtrlModule::PeerRef peer = ServerCtrlModule::findPeer(hex8(key.serverSerial));
        if (!peer.module || &peer.module->fileTable() == this)
            return 0;
        return peer.module->fileTable().findRecordTrainOfRxcClip(key, file);
    }
    QMutexLocker lock(&m_lock);
    for (const ServerFileInfo& f : m_files) {
        if (f.entryType == 5 && qint32(f.fileId) == qint32(quint16(key.linkedFileId))) {
            if (file)
                *file = f;
            return 1;
        }
    }
    return 0;
}

int ServerFileTable::findHfrEntryById(const ServerFileInfo& key, ServerFileInfo* file) const
{
    if (key.serverSerial != serial()) {
        if (key.entryType != 5)
            return 0;
        ServerCtrlModule::PeerRef peer = ServerCtrlModule::findPeer(hex8(key.serverSerial));
        if (!peer.module || &peer.module->fileTable() == this)
            return 0;
        return peer.module->fileTable().findHfrEntryById(key, file);
    }
    QMutexLocker lock(&m_lock);
    for (const ServerFileInfo& f : m_files) {
        if (quint16(f.linkedFileId) == key.fileId && f.codec == 8) {
            if (file)
                *file = f;
            return 1;
        }
    }
    return 0;
}

bool ServerFileTable::setSubClipLength(quint16 fileId, int length)
{
    QMutexLocker lock(&m_lengthLock);
    auto it = m_lengths.find(fileId);
    if (it != m_lengths.end() && it.value() == length)
        return false;
    m_lengths.insert(fileId, length);
    return true;
}

int ServerFileTable::subClipCount() const
{
    QMutexLocker lock(&m_lengthLock);
    return m_lengths.size();
}

qint64 ServerFileTable::subClipTotalLength() const
{
    QMutexLocker lock(&m_lengthLock);
    qint64 sum = 0;
    for (int l : m_lengths)
        sum += l;
    return sum;
}

QMap<quint16, QByteArray> ServerFileTable::recordingMap() const
{
    QMutexLocker lock(&m_recLock);
    return m_recording;
}

// ---- confirmation waits ------------------------------------------------------------------

bool ServerFileTable::waitFor(const std::function<bool(const QMap<quint16, ServerFileInfo>&, ServerFileInfo*)>& done,
                              ServerFileInfo* out, const QString& failure)
{
    const int interval = g_waitIntervalMs.load();
    const int attempts = g_waitAttempts.load();
    QThread::msleep(ulong(interval));
    for (int attempt = 0; attempt < attempts; ++attempt) {
        {
            QMutexLocker lock(&m_lock);
            ServerFileInfo found;
            if (done(m_files, &found)) {
                if (out)
                    *out = found;
                return true;
            }
        }
        if (attempt + 1 < attempts)
            QThread::msleep(ulong(interval));
    }
    logInfo(failure);
    return false;
}

bool ServerFileTable::waitFileCreated(const QString& fileName, const QString& clipName,
                                      const QString& clipIdText, ServerFileInfo* out)
{
    return waitFor([&](const QMap<quint16, ServerFileInfo>& files, ServerFileInfo* found) {
        for (const ServerFileInfo& f : files) {
            if (f.fileName != fileName)
                continue;
            // The first entry of that name decides, as a lookup by name does.
            if ((clipName.isEmpty() || f.clipName == clipName) && (clipIdText.isEmpty() || f.clipIdText == clipIdText)) {
                *found = f;
                return true;
            }
            return false;
        }
        return false;
    }, out, QStringLiteral("Failed to create file. File name : [%1].").arg(fileName));
}

bool ServerFileTable::waitSubClipCopied(const QString& fileName, const QString& clipIdText, ServerFileInfo* out)
{
    return waitFor([&](const QMap<quint16, ServerFileInfo>& files, ServerFileInfo* found) {
        for (const ServerFileInfo& f : files) {
            if (f.fileName == fileName && (clipIdText.isEmpty() || f.clipIdText == clipIdText)) {
                *found = f;
                return true;
            }
        }
        return false;
    }, out, QStringLiteral("Failed to copy Sub Clip. File name : [%1].").arg(fileName));
}

bool ServerFileTable::waitSubClipMoved(quint16 fileId, const QString& clipIdText, ServerFileInfo* out)
{
    return waitFor([&](const QMap<quint16, ServerFileInfo>& files, ServerFileInfo* found) {
        auto it = files.constFind(fileId);
        if (it == files.constEnd() || it->clipIdText != clipIdText)
            return false;
        *found = *it;
        return true;
    }, out, QStringLiteral("Failed to move Sub Clip to : [%1].").arg(clipIdText));
}

bool ServerFileTable::waitSubClipRenamed(quint16 fileId, const QString& clipName, ServerFileInfo* out)
{
    return waitFor([&](const QMap<quint16, ServerFileInfo>& files, ServerFileInfo* found) {
        auto it = files.constFind(fileId);
        if (it == files.constEnd() || it->clipName != clipName)
            return false;
        *found = *it;
        return true;
    }, out, QStringLiteral("Failed to rename Sub Clip. File name : [%1].").arg(clipName));
}

bool ServerFileTable::waitClipTcModified(quint16 fileId, int field, qint32 value)
{
    return waitFor([&](const QMap<quint16, ServerFileInfo>& files, ServerFileInfo* found) {
        auto it = files.constFind(fileId);
        if (it == files.constEnd())
            return false;
        const qint32 have = field == 0 ? it->startTimecode : field == 1 ? it->inOffset : it->outOffset;
        if (have != value)
            return false;
        *found = *it;
        return true;
    }, nullptr, QStringLiteral("Failed to modify clip tc. file id : [%1]").arg(fileId));
}

bool ServerFileTable::waitFileDeleted(quint16 fileId)
{
    return waitFor([&](const QMap<quint16, ServerFileInfo>& files, ServerFileInfo*) {
        return !files.contains(fileId);
    }, nullptr, QStringLiteral("File still exists. File Id : [0x%1].").arg(hex4(fileId)));
}

bool ServerFileTable::waitOpenEndClipClosed(const ServerFileInfo& file, ServerFileInfo* out)
{
    return waitFor([&](const QMap<quint16, ServerFileInfo>& files, ServerFileInfo* found) {
        auto it = files.constFind(file.fileId);
        if (it == files.constEnd() || it->recording || it->length == 0)
            return false;
        *found = *it;
        return true;
    }, out, QStringLiteral("Failed to close open end clip. Server : [%1], File Id : [%2], Clip Id : [%3].")
                .arg(hex8(file.serverSerial)).arg(file.fileId).arg(file.clipIdText));
}

// ---- names ---------------------------------------------------------------------------------

QString ServerFileTable::makeClipFileName(QChar letter)
{
    return makeClipFileName(letter, QDateTime::currentDateTime());
}

QString ServerFileTable::makeClipFileName(QChar letter, const QDateTime& at)
{
    const QChar l = (letter >= QLatin1Char('A') && letter <= QLatin1Char('H')) ? letter : QLatin1Char('A');
    return QStringLiteral("CLP") + l + at.toString(QStringLiteral("yyyyMMddHHmmsszzz"));
}

QString ServerFileTable::makeCameraFileName()
{
    return QStringLiteral("CAMA") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmsszzz"));
}

QString ServerFileTable::cameraLetterName(const QString& name, int port) const
{
    QString out = name;
    if (out.size() > 3) {
        const int camera = (m_module && m_module->statusStore()) ? m_module->statusStore()->cameraOfPort(port) : 0;
        out[3] = QChar(64 + camera);
    }
    return out;
}
