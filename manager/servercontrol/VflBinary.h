#pragma once
// The edit list a production server plays: a 264-byte header with the table
// of remote servers, then nine tracks (video, audio 1 to 8) of 100-byte
// items. Built in one zeroed buffer; stored and sent in a fixed layout (100
// item slots per track) or a variable one (only the used slots).

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QtGlobal>

#include <vector>

class ServerFileInfo;

// Transmit need (1 or 2) per remote server id text (8 lower-case hex digits).
using RemoteServerNeeds = QMap<QString, int>;

class VflBinary {
public:
    static constexpr int kHeaderSize = 264;
    static constexpr int kTrackCount = 9;
    static constexpr int kTrackSize = 30004;
    static constexpr int kItemSize = 100;
    static constexpr int kMaxItems = 300;
    static constexpr int kFixedSlots = 100;
    static constexpr int kSize = kHeaderSize + kTrackCount * kTrackSize;  // 270300
    static constexpr int kFixedTrackSize = 4 + kFixedSlots * kItemSize;   // 10004
    static constexpr int kFixedFileSize = kHeaderSize + kTrackCount * kFixedTrackSize;  // 90300
    static constexpr int kMaxRemoteServers = 32;

    // Item kinds.
    static constexpr quint8 kFileItem = 0;
    static constexpr quint8 kMuteItem = 2;
    static constexpr quint8 kKeepPlaying = 16;
    static constexpr quint8 kRunOnAudio = 17;

    // Item flags (byte 80).
    static constexpr quint8 kFlagDuration = 0x01;
    static constexpr quint8 kFlagAudioCode = 0x02;
    static constexpr quint8 kFlagAudioDuration = 0x04;
    static constexpr quint8 kFlagValid = 0x08;
    static constexpr quint8 kFlagVideoTransition = 0x30;

    VflBinary();

    quint8* header() { return data(); }
    const quint8* header() const { return data(); }
    quint8* item(int track, int index) { return track0(track) + 4 + index * kItemSize; }
    const quint8* item(int track, int index) const
    {
        return const_cast<VflBinary*>(this)->item(track, index);
    }
    int count(int track) const;
    void setCount(int track, int count);

    // Writes bytes 4 to 63 of a file item from the record and its raw file
    // entry; items of other kinds are left alone.
    static void fillItemFromClip(const ServerFileInfo& file, quint8* item);
    // The remote-server table from the video items, into header bytes 4 on.
    // False for more than 300 video items or more than 32 remote servers.
    bool fillServerTable(quint32 localSerial);

    // Copies at most the header's size of a stored header into the buffer.
    void setHeader(const QByteArray& stored);
    QByteArray headerBytes() const;
    QByteArray fixedTracks() const;
    QByteArray variableTracks() const;

private:
    quint8* data() { return m_bytes.data(); }
    const quint8* data() const { return m_bytes.data(); }
    quint8* track0(int track) { return data() + kHeaderSize + track * kTrackSize; }

    std::vector<quint8> m_bytes;
};

// Reads the receive need and the transmit needs of a stored header.
void remoteServerNeedsFromHeader(const QByteArray& storedHeader, RemoteServerNeeds* needs,
                                 int* receiveNeed);
