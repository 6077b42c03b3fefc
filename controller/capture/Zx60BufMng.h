#pragma once
// The frame hand-off of one card input: two frame buffers that the read
// thread fills from the card library and the convert thread hands to the
// delegate, newest first, dropping what the delegate is too slow for.

#include <QMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "KvbIf.h"

class Zx60Delegate;

struct Zx60FrameBuffer {
    QMutex lock;  // guards the two flags
    bool converting = false;
    bool reading = false;
    int index = 0;
    uint32_t timecode = 0;
    std::unique_ptr<uint8_t[]> baseband, resized, audio, metadata;
};

// User bits of the frame's timecode packet: binary groups 1 to 8 from the
// upper halves of metadata bytes 0x201, 0x203 ... 0x20F, packed like a
// timecode, hours in the top byte. The buffer holds at least 0x210 bytes.
uint32_t decodeUserBits(const uint8_t *metadata);
// Timecode of the card with its flag bits cleared.
constexpr uint32_t kTimecodeMask = 0x3F7F7F3F;

class Zx60BufMng {
public:
    explicit Zx60BufMng(const QString &name = QString());
    ~Zx60BufMng();

    int SetPatameter(KvbIf::IQtx60RscSdi *sdi, int rxHandle, int width, int height, int resizedWidth,
                     int resizedHeight, int flags, unsigned basebandSize, unsigned resizedSize, unsigned audioSize,
                     unsigned metadataSize);

    // One round of the read thread: fills a free buffer and queues it.
    void readFrame();
    // One round of the convert thread: waits for a queued buffer and hands
    // it over; false once stopped.
    bool convertFrame();
    // Wakes a waiting convert round and makes it end.
    void requestStop();

    void setDelegate(Zx60Delegate *d, int inputIndex)
    {
        m_delegate = d;
        m_inputIndex = inputIndex;
    }
    void setRxHandle(int handle) { m_rxHandle = handle; }
    int rxHandle() const { return m_rxHandle; }
    const QString &name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    int bufferCount() const { return int(m_buffers.size()); }
    Zx60FrameBuffer *buffer(int i) const { return m_buffers[size_t(i)].get(); }
    bool stopped() const { return m_stop; }

private:
    Zx60FrameBuffer *pickBufferForReading();

    QString m_name;
    int m_rxHandle = -1;
    KvbIf::IQtx60RscSdi *m_sdi = nullptr;
    int m_width = 0, m_height = 0;
    int m_resizedWidth = 0, m_resizedHeight = 0;
    int m_flags = 0;
    unsigned m_metadataSize = 0;
    std::vector<std::unique_ptr<Zx60FrameBuffer>> m_buffers;
    std::vector<Zx60FrameBuffer *> m_ready;
    QMutex m_queueLock;
    QWaitCondition m_queueCond;
    bool m_convertBusy = false;
    int m_nextRead = 0;
    Zx60Delegate *m_delegate = nullptr;
    int m_inputIndex = -1;
    std::atomic<bool> m_stop{false};
};

// Wakes once per frame the card reports and reads the newest frame.
class Zx60ReadThread : public QThread {
    Q_OBJECT
public:
    explicit Zx60ReadThread(const QString &name = QString()) : m_name(name) {}
    void setBufMng(Zx60BufMng *m) { m_bufMng = m; }
    void setName(const QString &name) { m_name = name; }
    // Called from the card library's receive thread.
    void wake();
    void requestStop();

protected:
    void run() override;

private:
    QString m_name;
    QMutex m_mutex;
    QWaitCondition m_cond;
    std::atomic<Zx60BufMng *> m_bufMng{nullptr};
    bool m_stop = false;  // under m_mutex
    // Frames reported and not read yet (under m_mutex); the card library
    // keeps fifteen.
    static constexpr int kMaxPending = 15;
    int m_pending = 0;
};

// Hands the newest queued frame to the delegate.
class Zx60ConvertThread : public QThread {
    Q_OBJECT
public:
    explicit Zx60ConvertThread(const QString &name = QString()) : m_name(name) {}
    void setBufMng(Zx60BufMng *m) { m_bufMng = m; }
    void setName(const QString &name) { m_name = name; }
    void requestStop();

protected:
    void run() override;

private:
    QString m_name;
    QMutex m_mutex;
    QWaitCondition m_cond;
    std::atomic<Zx60BufMng *> m_bufMng{nullptr};
    std::atomic<bool> m_stop{false};
};
