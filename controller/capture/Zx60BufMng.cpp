#include "Zx60BufMng.h"

#include "ControllerLog.h"
#include "Zx60Delegate.h"

#include "KhErrLogApi.h"

#include <QMutexLocker>

#include <cstring>

namespace {

std::unique_ptr<uint8_t[]> allocate(unsigned size)
{
    return size ? std::unique_ptr<uint8_t[]>(new uint8_t[size]()) : nullptr;
}

}  // namespace

uint32_t decodeUserBits(const uint8_t *metadata)
{
    uint32_t bits = 0;
    for (int k = 0; k < 4; ++k) {
        const unsigned high = metadata[0x203 + 4 * k] >> 4;  // binary group 2k + 2
        const unsigned low = metadata[0x201 + 4 * k] >> 4;   // binary group 2k + 1
        unsigned v = high * 16 + low;
        v &= (k == 0 || k == 3) ? 0x3F : 0x7F;
        v = (v / 16) * 10 + (v % 16);
        bits |= (v & 0xFF) << (8 * k);
    }
    return bits;
}

Zx60BufMng::Zx60BufMng(const QString &name) : m_name(name) {}

Zx60BufMng::~Zx60BufMng() = default;

int Zx60BufMng::SetPatameter(KvbIf::IQtx60RscSdi *sdi, int rxHandle, int width, int height, int resizedWidth,
                             int resizedHeight, int flags, unsigned basebandSize, unsigned resizedSize,
                             unsigned audioSize, unsigned metadataSize)
{
    m_sdi = sdi;
    m_rxHandle = rxHandle;
    m_width = width;
    m_height = height;
    m_resizedWidth = resizedWidth;
    m_resizedHeight = resizedHeight;
    m_flags = flags;
    m_nextRead = 0;
    KvbIf::ResourceRecord r{};
    if (sdi)
        sdi->GetResourceInfo(&r);
    logInfo(QStringLiteral("[Zx60BufMng]"),
            QString::asprintf("Zx60BufMng::SetPatameter. deviceId : [%08x], slotNumber : [%x], index : [%x], "
                              "resourceType : [%x], portNumber : [%x], direction : [%x], dataType : [%x], "
                              "name : [%s].",
                              r.deviceId, r.slotNumber, r.index, r.resourceType, r.portNumber, r.direction,
                              r.dataType, std::string(r.name, strnlen(r.name, sizeof r.name)).c_str()));
    // The user bits are read at 0x200 to 0x20F: a smaller metadata area is
    // not decoded.
    m_metadataSize = metadataSize;
    m_buffers.clear();
    {
        QMutexLocker lock(&m_queueLock);
        m_ready.clear();
    }
    for (int i = 0; i < 2; ++i) {
        auto b = std::make_unique<Zx60FrameBuffer>();
        b->index = i;
        b->baseband = allocate(basebandSize);
        b->resized = allocate(resizedSize);
        b->audio = allocate(audioSize);
        b->metadata = allocate(metadataSize);
        m_buffers.push_back(std::move(b));
    }
    return 0;
}

Zx60FrameBuffer *Zx60BufMng::pickBufferForReading()
{
    // Only a buffer the convert thread is not handing over can be filled;
    // with two buffers one of them always is free.
    for (int tries = 0; tries < 2 * int(m_buffers.size()); ++tries) {
        Zx60FrameBuffer *b = m_buffers[size_t(m_nextRead)].get();
        m_nextRead = m_nextRead == 0 ? 1 : 0;
        QMutexLocker lock(&b->lock);
        if (!b->converting) {
            b->reading = true;
            return b;
        }
    }
    return nullptr;
}

void Zx60BufMng::readFrame()
{
    if (m_buffers.size() < 2)
        return;
    Zx60FrameBuffer *b = pickBufferForReading();
    if (!b)
        return;
    int64_t result = 0;
    if (m_sdi) {
        qtx60::RxDataRecord rx{};
        rx.wantBaseband = b->baseband ? 1 : 0;
        rx.wantResized = b->resized ? 1 : 0;
        rx.baseband = b->baseband.get();
        rx.resized = b->resized.get();
        // The library fills ancillary data and audio together or not at all.
        if (b->metadata && b->audio) {
            rx.ancillary = b->metadata.get();
            rx.pcm = b->audio.get();
        }
        uint32_t status = 0, count = 1;
        result = int32_t(m_sdi->GetRxData(m_rxHandle, &rx, &status, &count));
        b->timecode = rx.timecode;
    }
    {
        QMutexLocker lock(&b->lock);
        if (b->converting)
            idbg_api("!!!Read Convert Same Data ");
        b->reading = false;
    }
    if (result < 0)
        return;  // the frame is dropped; the next wake tries again
    QMutexLocker lock(&m_queueLock);
    const bool wasEmpty = m_ready.empty();
    m_ready.push_back(b);
    if (wasEmpty && !m_convertBusy)
        m_queueCond.wakeAll();
}

bool Zx60BufMng::convertFrame()
{
    Zx60FrameBuffer *b = nullptr;
    {
        QMutexLocker lock(&m_queueLock);
        if (m_stop)
            return false;
        while (m_ready.empty()) {
            m_convertBusy = false;
            m_queueCond.wait(&m_queueLock);
            if (m_stop)
                return false;
        }
        m_convertBusy = true;
        b = m_ready.back();
        m_ready.clear();
    }
    {
        QMutexLocker lock(&b->lock);
        if (b->reading) {
            // Being refilled with a newer frame: that one is queued once
            // complete, so this round hands nothing over.
            idbg_api("###Read Convert Same Data ");
            return true;
        }
        b->converting = true;
    }
    const int tc = int(b->timecode & kTimecodeMask);
    int userBits = 0;
    if (b->metadata && m_metadataSize >= 0x210)
        userBits = int(decodeUserBits(b->metadata.get()));
    if ((m_flags & 2) && m_delegate)
        m_delegate->frameReceived(m_inputIndex, m_resizedWidth, m_resizedHeight, b->resized.get(), tc, userBits, 1);
    if ((m_flags & 1) && m_delegate)
        m_delegate->frameReceived(m_inputIndex, m_width, m_height, b->baseband.get(), tc, userBits, 3);
    QMutexLocker lock(&b->lock);
    b->converting = false;
    return true;
}

void Zx60BufMng::requestStop()
{
    QMutexLocker lock(&m_queueLock);
    m_stop = true;
    m_queueCond.wakeAll();
}

void Zx60ReadThread::wake()
{
    QMutexLocker lock(&m_mutex);
    // Each report is one frame to read: a report that comes while a read
    // runs is kept, so that reads catch up with the card's queue.
    if (m_pending < kMaxPending)
        ++m_pending;
    m_cond.wakeAll();
}

void Zx60ReadThread::requestStop()
{
    QMutexLocker lock(&m_mutex);
    m_stop = true;
    m_cond.wakeAll();
}

void Zx60ReadThread::run()
{
    for (;;) {
        {
            QMutexLocker lock(&m_mutex);
            while (!m_stop && m_pending == 0)
                m_cond.wait(&m_mutex);
            if (m_stop)
                return;
            --m_pending;
        }
        if (Zx60BufMng *m = m_bufMng.load())
            m->readFrame();
    }
}

void Zx60ConvertThread::requestStop()
{
    m_stop = true;
    QMutexLocker lock(&m_mutex);
    m_cond.wakeAll();
}

void Zx60ConvertThread::run()
{
    while (!m_stop) {
        Zx60BufMng *m = m_bufMng.load();
        if (!m) {
            // Not configured yet: wait briefly rather than spin.
            QMutexLocker lock(&m_mutex);
            if (!m_stop)
                m_cond.wait(&m_mutex, 10);
            continue;
        }
        if (!m->convertFrame())
            return;
    }
}
