#include "ServerFileTable.h"

#include "ServerCtrlModule.h"

#include <QMutexLocker>

namespace {

const int kRates[42] = {23, 24, 25, 29, 30, 47, 48, 50, 59, 75, 89, 100, 119, 120,
                        150, 179, 180, 200, 239, 240, 250, 299, 300, 359, 360, 400, 479, 480,
                        500, 599, 600, 719, 800, 959, 1000, 1199, 1200, 1439, 1500, 1799, 1600, 1919};

quint32 be32(const uchar* p) { return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | p[3]; }
quint32 le32(const uchar* p) { return (quint32(p[3]) << 24) | (quint32(p[2]) << 16) | (quint32(p[1]) << 8) | p[0]; }
quint16 be16(const uchar* p) { return quint16((p[0] << 8) | p[1]); }

int rateOf(int code) { return code >= 0 && code < 42 ? kRates[code] : 0; }

// SMPTE BCD (hours, minutes, seconds, frames with flag bits) -> packed binary.
qint32 tcOfBcd(const uchar* p)
{
    auto dec = [](uchar b) { return (b >> 4) * 10 + (b & 0x0F); };
    const int h = dec(p[0] & 0x3F), m = dec(p[1] & 0x7F), s = dec(p[2] & 0x7F), f = dec(p[3] & 0x3F);
    return (h << 24) | (m << 16) | (s << 8) | f;
}

QString bcdText(const uchar* p, int bytes)
{
    QString t;
    for (int k = 0; k < bytes; ++k)
        t += QStringLiteral("%1").arg(p[k], 2, 16, QLatin1Char('0'));
    return t;
}

} // namespace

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

bool ServerFileTable::decodeEntry(const QByteArray& entry, quint32 serverSerial, ServerFileInfo& f)
{
    if (entry.size() < kEntrySize)
        return false;
    const uchar* e = reinterpret_cast<const uchar*>(entry.constData());
    const int nameLen = static_cast<int>(qstrnlen(reinterpret_cast<const char*>(e + 175), 55));
    if (nameLen == 0)
        return false;
    ServerFileInfo r;
    r.fileId = be16(e + 2);
    const quint32 flags = le32(e + 4);
    const quint8 typeCode = static_cast<quint8>((flags >> 8) & 0xFF);
    r.entryType = entryTypeOfCode(typeCode);
    r.baseFrameRate = rateOf(int(flags & 0x3F));
    r.dropFrame = (flags >> 7) & 1;
    r.recording = (flags >> 25) & 1;
    r.flagByte = (flags >> 27) & 1;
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
    r.createdDate = bcdText(e + 44, 4);
    r.createdTime = bcdText(e + 48, 4);
    r.startTimecode = tcOfBcd(e + 60);
    qint32 validStart = qint32(be32(e + 64));
    qint32 length = qint32(be32(e + 68));
    qint32 stcBase = qint32(be32(e + 96));
    if (r.scanType == 2) {
        validStart /= 2;
        length /= 2;
        stcBase /= 2;
    }
    if (typeCode == 0x41 && validStart != 0)
        r.validStartOffset = validStart;
    r.length = length;
    r.parentFileId = be16(e + 76);
    if (typeCode == 0x60 || typeCode == 0x42) {
        r.inOffset = qint32(be32(e + 80));
        r.outOffset = qint32(be32(e + 84));
    }
    r.clipIdText = QString::fromLatin1(reinterpret_cast<const char*>(e + 88), 4);
    r.linkedFileId = qint16(be16(e + 94));
    r.startOffset = stcBase;
    // All zeros: the file has no such id (a clip that exists only as a part
    // of its record train has no identity bytes of its own).
    const QByteArray identity(reinterpret_cast<const char*>(e + 132), 16);
    const QByteArray material(reinterpret_cast<const char*>(e + 156), 16);
    if (identity.count('\0') != 16)
        r.identityBytes = identity;
    if (material.count('\0') != 16)
        r.materialId = material;
    r.fileName = QString::fromLatin1(reinterpret_cast<const char*>(e + 175), nameLen);
    QString clipName;
    for (int k = 0; k < 32; ++k) {
        const char16_t u = char16_t((e[236 + 2 * k] << 8) | e[237 + 2 * k]);
        if (!u)
            break;
        clipName += QChar(u);
    }
    r.clipName = clipName;
    r.secondTimecode = tcOfBcd(e + 300);
    r.serverSerial = serverSerial;
    r.fileEntry = entry.left(kEntrySize);
    f = r;
    return true;
}

quint32 ServerFileTable::serial() const
{
    return m_module ? m_module->serialNumber() : 0xFFFFFFFFu;
}

void ServerFileTable::reset(const QVector<ServerFileInfo>& files)
{
    QMutexLocker lock(&m_lock);
    m_files.clear();
    for (const ServerFileInfo& f : files)
        m_files.insert(f.fileId, f);
}

void ServerFileTable::clear()
{
    QMutexLocker lock(&m_lock);
    m_files.clear();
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

bool ServerFileTable::onFileInserted(const QByteArray& entry, ServerFileInfo* file)
{
    ServerFileInfo f;
    if (!decodeEntry(entry, serial(), f))
        return false;
    insert(f);
    if (file)
        *file = f;
    return true;
}

bool ServerFileTable::onFileUpdated(const QByteArray& entry, ServerFileInfo* file)
{
    return onFileInserted(entry, file);
}

bool ServerFileTable::onFileDeleted(quint16 fileId, ServerFileInfo* file)
{
    QMutexLocker lock(&m_lock);
    auto it = m_files.find(fileId);
    if (it == m_files.end())
        return false;
    if (file)
        *file = *it;
    m_files.erase(it);
    return true;
}

bool ServerFileTable::findById(quint16 fileId, const QString& serverIdText, ServerFileInfo& file) const
{
    QMutexLocker lock(&m_lock);
    auto it = m_files.constFind(fileId);
    if (it == m_files.constEnd())
        return false;
    if (!serverIdText.isEmpty() && it->serverIdText() != serverIdText.toLower())
        return false;
    file = *it;
    return true;
}

bool ServerFileTable::findByName(const QString& fileName, const QString& serverIdText,
                                 ServerFileInfo& file) const
{
    QMutexLocker lock(&m_lock);
    for (const ServerFileInfo& f : m_files) {
        if (f.fileName != fileName)
            continue;
        if (!serverIdText.isEmpty() && f.serverIdText() != serverIdText.toLower())
            continue;
        file = f;
        return true;
    }
    return false;
}

bool ServerFileTable::findByMaterialId(const QByteArray& materialId, ServerFileInfo& file) const
{
    if (materialId.isEmpty())
        return false;
    QMutexLocker lock(&m_lock);
    for (const ServerFileInfo& f : m_files) {
        // The record that owns the material: not a sub clip of it.
        if (f.materialId == materialId && f.entryType != 1 && f.entryType != 2) {
            file = f;
            return true;
        }
    }
    return false;
}

bool ServerFileTable::findRecordTrainOfRxcClip(quint16 parentFileId, ServerFileInfo& file) const
{
    QMutexLocker lock(&m_lock);
    for (const ServerFileInfo& f : m_files) {
        if (f.entryType == 5 && f.fileId == parentFileId) {
            file = f;
            return true;
        }
    }
    return false;
}
