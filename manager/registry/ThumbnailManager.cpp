#include "ThumbnailManager.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "FileIoBinding.h"
#include "IdText.h"
#include "KuFileIo.h"
#include "KuvoRawDev.h"
#include "ManagerLog.h"
#include "ManagerSettings.h"
#include "QVRDeviceCtrl.h"
#include "ServerCtrlModule.h"
#include "ServerFileInfo.h"

namespace {

// Requests waiting at once per server; more are refused (logged) so that a
// flood of requests cannot grow the queue without end.
constexpr std::size_t kMaxQueued = 4096;

uint64_t bigEndian64(const uint8_t* p)
{
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v = (v << 8) | p[i];
    return v;
}

uint32_t bigEndian32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

QByteArray local(const QString& text) { return text.toLocal8Bit(); }

// Copies at most the image's bytes; the rest of the image stays as it was.
void copyIntoImage(QImage& image, const uint8_t* data, std::size_t size)
{
    if (!data)
        return;
    const std::size_t n = std::min(size, std::size_t(image.sizeInBytes()));
    std::memcpy(image.bits(), data, n);
}

// The instance and its buffers come from the module loaded by name: their
// type information lives there, so the sanitizer's type check cannot see it.
#if defined(__clang__)
__attribute__((no_sanitize("vptr")))
#endif
bool decodeWithFileIo(const QString& fileName, QImage& image)
{
    FileIoBinding& binding = FileIoBinding::instance();
    const FileIoBinding::GetFileIOInstanceFn get = binding.getFileIOInstance();
    const FileIoBinding::ReleaseFileIOInstanceFn release = binding.releaseFileIOInstance();
    if (!get || !release)
        return false;
    ku_fileio::IKuFileIo* io = nullptr;
    get(&io);
    if (!io)
        return false;
    const std::u16string path = fileName.toStdU16String();
    if (io->Open(path.c_str(), 0x100) <= 0) {
        release(io);
        return false;
    }
    ku_fileio::KuFileIoFrameDesc frame{};
    ku_fileio::KuFileIoTimecode timecode{};
    if (io->ReadFrame(0, 1, &frame, &timecode, nullptr, nullptr) < 0) {
        if (frame.buffer)
            frame.buffer->Release();
        release(io);
        return false;
    }
    copyIntoImage(image, frame.data, frame.byteSize);
    if (frame.buffer)
        frame.buffer->Release();
    release(io);
    return true;
}

struct AlignedPlanes {
    void* plane[3] = {nullptr, nullptr, nullptr};
    ~AlignedPlanes()
    {
        for (void* p : plane)
            std::free(p);
    }
};

bool developRaw(const QString& fileName, QImage& image)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        managerLog("[%04x] ERROR <ThumbnailManager> Unable to read file: %s", logThreadId(),
                   local(fileName).constData());
        return false;
    }
    if (file.size() > ThumbnailManager::kMaxRawFileBytes) {
        managerLog("[%04x] ERROR <ThumbnailManager> RAW file too large: %s (%lld bytes)", logThreadId(),
                   local(fileName).constData(), static_cast<long long>(file.size()));
        return false;
    }
    const QByteArray bytes = file.read(ThumbnailManager::kMaxRawFileBytes);
    RawFrameSpan span;
    if (!locateRawFrame(reinterpret_cast<const uint8_t*>(bytes.constData()), std::size_t(bytes.size()), &span)) {
        managerLog("[%04x] ERROR <ThumbnailManager> RAW frame outside the file: %s (%d bytes)", logThreadId(),
                   local(fileName).constData(), int(bytes.size()));
        return false;
    }
    return developRawFrame(bytes, image);
}

} // namespace

bool developRawFrame(const QByteArray& bytes, QImage& image)
{
    using namespace kuvo_raw_dev;
    RawFrameSpan span;
    if (image.isNull() ||
        !locateRawFrame(reinterpret_cast<const uint8_t*>(bytes.constData()), std::size_t(bytes.size()), &span))
        return false;

    RawDevControl3 control;
    std::memset(&control, 0, sizeof(control));
    control.words[0] = 1;
    const bool uhd = image.width() > 1920 && image.height() > 1080;
    control.words[1] = uhd ? 0x60 : 0x61;
    control.words[2] = uhd ? 0x5200 : 0x7200;
    control.words[5] = 3200;
    RawDevControlColorConv color;
    std::memset(&color, 0, sizeof(color));
    color.version = 1;
    color.colorSpace = 2;
    color.depth = 0x200;
    color.gammaCode = 0x1560;
    color.black = 0;
    color.white = 0xFF;
    color.gain[0] = color.gain[1] = color.gain[2] = 1.0f;
    color.saturation = 1.0f;

    char text[256] = {};
    KuvoRawDevInternal* dev = KuvoRawDevInternal::create();
    if (!dev)
        return false;
    RawDevAttribute2 attribute;
    std::memset(&attribute, 0, sizeof(attribute));
    if (dev->getAttribute(&control, &color, &attribute) != 0) {
        managerLog("[%04x] ERROR <ThumbnailManager> KuvoRawDev get attr error:%s", logThreadId(),
                   dev->getLastError(text, sizeof(text)));
        KuvoRawDevInternal::destroy(dev);
        return false;
    }
    if (dev->initialize(&control, &color) != 0) {
        managerLog("[%04x] ERROR <ThumbnailManager> KuvoRawDev initialize error:%s", logThreadId(),
                   dev->getLastError(text, sizeof(text)));
        KuvoRawDevInternal::destroy(dev);
        return false;
    }
    bool ok = true;
    {
        AlignedPlanes planes;
        RawDevBuffer output;
        std::memset(&output, 0, sizeof(output));
        void* first = nullptr;
        std::size_t firstSize = 0;
        for (int i = 0; i < 3 && ok; ++i) {
            const uint32_t size = attribute.planeBytes[i];
            if (size == 0)
                continue;
            const std::size_t rounded = (std::size_t(size) + 255) / 256 * 256;
            planes.plane[i] = std::aligned_alloc(256, rounded);
            if (!planes.plane[i]) {
                managerLog("[%04x] ERROR <ThumbnailManager> KuvoRawDev alloc error: size = %d", logThreadId(),
                           int(size));
                ok = false;
                break;
            }
            std::memset(planes.plane[i], 0, rounded);
            output.plane[i] = planes.plane[i];
            output.size[i] = size;
            if (!first) {
                first = planes.plane[i];
                firstSize = size;
            }
        }
        if (ok) {
            RawDevBuffer input;
            std::memset(&input, 0, sizeof(input));
            input.plane[0] = const_cast<char*>(bytes.constData()) + span.offset;
            input.size[0] = uint32_t(span.length);
            if (dev->process(&input, &output) != 0) {
                managerLog("[%04x] ERROR <ThumbnailManager> KuvoRawDev process error:%s", logThreadId(),
                           dev->getLastError(text, sizeof(text)));
                ok = false;
            } else {
                ok = first != nullptr;
                copyIntoImage(image, static_cast<const uint8_t*>(first), firstSize);
            }
        }
    }
    dev->deinitialize();
    KuvoRawDevInternal::destroy(dev);
    return ok;
}

namespace {

QString thumbnailFolder()
{
    return ManagerSettings::currentDataFolder() + QStringLiteral("Thumbnails/");
}

int cacheLimit()
{
    if (ManagerSettings* s = ManagerSettings::instance())
        return s->thumbnailCacheSize();
    return ManagerSettings::kDefaultThumbnailCacheSize;
}

} // namespace

bool locateRawFrame(const uint8_t* data, std::size_t size, RawFrameSpan* span)
{
    if (!data || !span || size < 68)
        return false;
    const uint64_t headerBytes = bigEndian64(data + 52);
    const uint64_t indexBytes = bigEndian64(data + 60);
    // Each step stays within size, so the sums cannot wrap.
    uint64_t start = 1024;
    if (start > size || headerBytes > size - start)
        return false;
    start += headerBytes;
    if (indexBytes > size - start)
        return false;
    start += indexBytes;
    if (size - start < 24)
        return false;
    const uint32_t length = bigEndian32(data + start + 20);
    if (length == 0 || length > size - start - 24)
        return false;
    span->offset = std::size_t(start) + 24;
    span->length = length;
    return true;
}

ThumbnailManager::ThumbnailManager(QVRDeviceCtrl* owner) : m_owner(owner) {}

ThumbnailManager::~ThumbnailManager() { stop(); }

void ThumbnailManager::stop()
{
    {
        QMutexLocker lock(&m_queueLock);
        m_stop = true;
    }
    m_queueCond.wakeAll();
    wait();
}

QString ThumbnailManager::thumbnailFileName(const QString& folder, const QString& serverId,
                                            const qvr::ClipInfo& clip)
{
    return QStringLiteral("%1%2_%3.%4")
        .arg(folder, serverId, clip.clipId,
             clip.codec == kCodecQuickTime ? QStringLiteral("mov") : QStringLiteral("mxf"));
}

QImage ThumbnailManager::decodeThumbnailFile(const QString& fileName, const qvr::ClipInfo& clip)
{
    const int width = int(clip.width);
    const int height = int(clip.height);
    QImage result;
    if (clip.width > 0 && clip.height > 0 && width <= kMaxSide && height <= kMaxSide) {
        const bool raw = clip.codec == kCodecRaw;
        QImage image(width, height, raw ? QImage::Format_RGBA8888 : QImage::Format_RGB32);
        if (!image.isNull()) {
            image.fill(0);
            bool ok = false;
            {
                std::lock_guard<std::mutex> lock(FileIoBinding::instance().decodeLock());
                ok = raw ? developRaw(fileName, image) : decodeWithFileIo(fileName, image);
            }
            if (ok) {
                result = image.scaled(kWidth, kHeight, Qt::IgnoreAspectRatio, Qt::FastTransformation);
                // The media library hands out pictures bottom row first.
                if (!raw)
                    result = result.mirrored(false, true);
            }
        }
    }
    if (result.isNull())
        managerLog("[%04x] WARNING <ThumbnailManager> Decode MXF file failed: %s\n", logThreadId(),
                   local(fileName).constData());
    return result;
}

bool ThumbnailManager::cachedImage(const Key& key, QByteArray* imageBytes)
{
    QMutexLocker lock(&m_cacheLock);
    const auto it = m_cache.find(key);
    if (it == m_cache.end())
        return false;
    m_uses.splice(m_uses.end(), m_uses, it->second.use);
    *imageBytes = it->second.imageBytes;
    return true;
}

void ThumbnailManager::storeImage(const Key& key, const QByteArray& imageBytes)
{
    const std::size_t limit = std::size_t(std::max(1, cacheLimit()));
    QMutexLocker lock(&m_cacheLock);
    const auto it = m_cache.find(key);
    if (it != m_cache.end()) {
        it->second.imageBytes = imageBytes;
        m_uses.splice(m_uses.end(), m_uses, it->second.use);
    } else {
        m_uses.push_back(key);
        m_cache.emplace(key, Entry{imageBytes, std::prev(m_uses.end())});
    }
    while (m_cache.size() > limit) {
        m_cache.erase(m_uses.front());
        m_uses.pop_front();
    }
}

int ThumbnailManager::cachedCount()
{
    QMutexLocker lock(&m_cacheLock);
    return int(m_cache.size());
}

int ThumbnailManager::queuedCount()
{
    QMutexLocker lock(&m_queueLock);
    return int(m_queue.size());
}

void ThumbnailManager::push(const qvr::ClipInfo& clip, qint32 frame, const QByteArray& imageBytes,
                            const QString& requester)
{
    const QString serverText = QStringLiteral("%1").arg(clip.serverSerial, 8, 16, QLatin1Char('0')).toLower();
    m_owner->pushThumbnailBytes(serverText, clip.clipId, frame, imageBytes, requester);
}

void ThumbnailManager::requestThumbnail(const qvr::ClipInfo& clip, qint32 frame, const QString& requester)
{
    const Key key(clip.fileId, frame);
    QByteArray imageBytes;
    // The cached copy is pushed outside the cache lock: a slow client must
    // not hold up the other clients' requests.
    if (cachedImage(key, &imageBytes)) {
        push(clip, frame, imageBytes, requester);
        return;
    }
    QMutexLocker lock(&m_queueLock);
    for (auto it = m_queue.begin(); it != m_queue.end(); ++it) {
        Request& queued = **it;
        if (queued.clip.fileId != clip.fileId || queued.frame != frame)
            continue;
        // Made once; everyone who asked gets it.
        if (!queued.requesters.contains(requester))
            queued.requesters << requester;
        if (it != m_queue.begin())
            std::iter_swap(it, m_queue.begin());
        return;
    }
    if (m_queue.size() >= kMaxQueued) {
        managerLog("[%04x] WARNING <ThumbnailManager> Thumbnail queue full, request dropped. Clip : [%s], frame : [%d].",
                   logThreadId(), local(clip.clipId).constData(), frame);
        return;
    }
    auto request = std::make_shared<Request>();
    request->clip = clip;
    request->frame = frame;
    request->requesters << requester;
    m_queue.push_back(std::move(request));
    m_queueCond.wakeOne();
}

void ThumbnailManager::run()
{
    for (;;) {
        std::shared_ptr<Request> request;
        {
            QMutexLocker lock(&m_queueLock);
            while (!m_stop && m_queue.empty())
                m_queueCond.wait(&m_queueLock);
            if (m_stop)
                return;
            // It stays queued while it is made, so that equal requests join it.
            request = m_queue.front();
        }
        makeThumbnail(request);
    }
}

void ThumbnailManager::makeThumbnail(const std::shared_ptr<Request>& request)
{
    const QString serverId = m_owner->serverId();
    QImage image;
    if (isValidServerId(serverId) && isValidClipId(request->clip.clipId)) {
        const QString folder = thumbnailFolder();
        QDir().mkpath(folder);
        ServerFileInfo file;
        QVRDeviceCtrl::clipToFileInfo(request->clip, file);
        const QString name = thumbnailFileName(folder, serverId, request->clip);
        if (m_owner->module().Download1FrameMxf(&file, name, request->frame))
            image = decodeThumbnailFile(name, request->clip);
    }
    const Key key(request->clip.fileId, request->frame);
    QByteArray imageBytes;
    if (!image.isNull()) {
        imageBytes = QVRDeviceCtrl::thumbnailImageBytes(image);
        storeImage(key, imageBytes);
    }
    // Taken and removed in one step: whoever joined before gets the push,
    // whoever comes after finds the cache (or starts over after a failure).
    QStringList requesters;
    {
        QMutexLocker lock(&m_queueLock);
        requesters = request->requesters;
        m_queue.remove(request);
    }
    if (image.isNull())
        return;
    for (const QString& requester : requesters)
        push(request->clip, request->frame, imageBytes, requester);
}
