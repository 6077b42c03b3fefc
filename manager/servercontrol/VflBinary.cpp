#include "VflBinary.h"

#include "ServerFileInfo.h"

#include <QtEndian>

#include <cstring>

VflBinary::VflBinary() : m_bytes(kSize, 0) {}

int VflBinary::count(int track) const
{
    const quint8* t = const_cast<VflBinary*>(this)->track0(track);
    return (int(t[0]) << 8) | t[1];
}

void VflBinary::setCount(int track, int count)
{
    quint8* t = track0(track);
    t[0] = quint8(count >> 8);
    t[1] = quint8(count);
}

void VflBinary::fillItemFromClip(const ServerFileInfo& file, quint8* item)
{
    if (item[0] != kFileItem)
        return;
    // A short raw entry reads as zeros past its end.
    quint8 entry[432] = {};
    std::memcpy(entry, file.fileEntry.constData(), size_t(qMin(file.fileEntry.size(), 432)));
    qToBigEndian<quint32>(file.serverSerial, item + 4);
    item[8] = 0;
    item[10] = entry[2];
    item[11] = entry[3];
    std::memcpy(item + 12, entry + 60, 12);  // start timecode, bytes 64-67, length
    std::memcpy(item + 24, entry + 4, 40);   // format words up to byte 43
}

bool VflBinary::fillServerTable(quint32 localSerial)
{
    const int videoItems = count(0);
    if (videoItems > kMaxItems)
        return false;
    quint8 table[4 + kMaxRemoteServers * 8] = {};
    int used = 0;
    for (int i = 0; i < videoItems; ++i) {
        const quint32 serial = qFromBigEndian<quint32>(item(0, i) + 4);
        if (serial == localSerial || serial == 0xFFFFFFFFu)
            continue;
        int slot = 0;
        while (slot < used && qFromBigEndian<quint32>(table + 4 + slot * 8) != serial)
            ++slot;
        if (slot == used) {
            if (used == kMaxRemoteServers)
                return false;
            qToBigEndian<quint32>(serial, table + 4 + slot * 8);
            ++used;
        }
        quint8* entry = table + 4 + slot * 8;
        entry[4] = quint8(qMin(entry[4] + 1, 2));
        entry[5] = 1;
    }
    table[0] = quint8(used);
    std::memcpy(header() + 4, table, sizeof table);
    return true;
}

void VflBinary::setHeader(const QByteArray& stored)
{
    std::memcpy(header(), stored.constData(), size_t(qMin(stored.size(), kHeaderSize)));
}

QByteArray VflBinary::headerBytes() const { return QByteArray(reinterpret_cast<const char*>(data()), kHeaderSize); }

QByteArray VflBinary::fixedTracks() const
{
    QByteArray out;
    out.reserve(kTrackCount * kFixedTrackSize);
    for (int t = 0; t < kTrackCount; ++t)
        out.append(reinterpret_cast<const char*>(data()) + kHeaderSize + t * kTrackSize, kFixedTrackSize);
    return out;
}

QByteArray VflBinary::variableTracks() const
{
    QByteArray out;
    for (int t = 0; t < kTrackCount; ++t) {
        const int used = qMin(count(t), kMaxItems);
        out.append(reinterpret_cast<const char*>(data()) + kHeaderSize + t * kTrackSize, 4 + used * kItemSize);
    }
    return out;
}

void remoteServerNeedsFromHeader(const QByteArray& storedHeader, RemoteServerNeeds* needs,
                                 int* receiveNeed)
{
    VflBinary b;
    b.setHeader(storedHeader);
    const quint8* h = b.header();
    if (receiveNeed)
        *receiveNeed = h[1];
    if (!needs)
        return;
    needs->clear();
    const int entries = qMin(int(h[4]), VflBinary::kMaxRemoteServers);
    for (int i = 0; i < entries; ++i) {
        const quint8* e = h + 8 + i * 8;
        const quint32 serial = qFromBigEndian<quint32>(e);
        if (serial == 0)
            continue;
        needs->insert(QStringLiteral("%1").arg(serial, 8, 16, QLatin1Char('0')), e[4]);
    }
}
