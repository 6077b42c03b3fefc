#pragma once
// The thumbnail thread of one server: requests for the picture of a clip's
// frame are queued, the server writes the frame as a one-frame file into
// the thumbnail folder, the file is decoded (through the media file library,
// or the RAW developer for RAW clips), reduced to 480 x 270, kept in a
// bounded memory cache (least recently used go first) and pushed to every client that asked for it.

#include <QImage>
#include <QMutex>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QWaitCondition>

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <memory>

#include "ClipInfo.h"

class QVRDeviceCtrl;

// Where the frame of a RAW one-frame file lies in the file's bytes.
struct RawFrameSpan {
    std::size_t offset = 0;
    std::size_t length = 0;
};

// The first essence element of a RAW one-frame file: after the header
// partition (1024 bytes plus its header and index byte counts) comes the
// element's 16-byte key and 8-byte length, then the frame. False when the
// counts or the length point outside the size bytes present.
bool locateRawFrame(const uint8_t* data, std::size_t size, RawFrameSpan* span);

// Develops the frame of a RAW one-frame file's bytes into image (RGBA; its
// size chooses UHD or HD development). False when the frame lies outside
// the bytes or the developer refuses.
bool developRawFrame(const QByteArray& bytes, QImage& image);

class ThumbnailManager : public QThread {
    Q_OBJECT
public:
    static constexpr int kWidth = 480;
    static constexpr int kHeight = 270;
    // Largest one-frame file read whole for RAW development.
    static constexpr qint64 kMaxRawFileBytes = 256LL * 1024 * 1024;
    // Largest clip picture side decoded (8K).
    static constexpr int kMaxSide = 8192;
    // Codec codes of the clip record.
    static constexpr int kCodecQuickTime = 7;
    static constexpr int kCodecRaw = 8;

    explicit ThumbnailManager(QVRDeviceCtrl* owner);
    // Stops the thread; queued requests are discarded.
    ~ThumbnailManager() override;

    // Queues (or answers from the cache) a request for frame of clip.
    // requester: the client's name, empty for every registered client.
    void requestThumbnail(const qvr::ClipInfo& clip, qint32 frame, const QString& requester);
    // Asks the thread to end and waits for it.
    void stop();

    // "<folder><serverId>_<clipId>.mov|mxf" (mov for QuickTime clips).
    static QString thumbnailFileName(const QString& folder, const QString& serverId, const qvr::ClipInfo& clip);
    // The file decoded and reduced to 480 x 270; null on failure (logged).
    static QImage decodeThumbnailFile(const QString& fileName, const qvr::ClipInfo& clip);

    int cachedCount();
    int queuedCount();

protected:
    void run() override;

private:
    using Key = QPair<quint16, qint32>;
    struct Request {
        qvr::ClipInfo clip;
        qint32 frame = 0;
        // Everyone who asked while the request waited or was being made.
        QStringList requesters;
    };
    // Kept in the form the push carries, so that a cached answer costs no
    // image encoding.
    struct Entry {
        QByteArray imageBytes;
        std::list<Key>::iterator use;
    };

    bool cachedImage(const Key& key, QByteArray* imageBytes);
    void storeImage(const Key& key, const QByteArray& imageBytes);
    void makeThumbnail(const std::shared_ptr<Request>& request);
    void push(const qvr::ClipInfo& clip, qint32 frame, const QByteArray& imageBytes, const QString& requester);

    // Least recently used first in m_uses.
    std::map<Key, Entry> m_cache;
    std::list<Key> m_uses;
    QMutex m_cacheLock;
    QMutex m_queueLock;
    QWaitCondition m_queueCond;
    std::list<std::shared_ptr<Request>> m_queue;
    QVRDeviceCtrl* m_owner;
    bool m_stop = false;   // under m_queueLock
};
