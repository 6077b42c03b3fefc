// MXF render files over an encoder that works on its own thread: each frame
// is queued with the encoder together with an output buffer, and the encoder
// hands every encoded frame to a callback that writes it to the muxer.
#pragma once

#include <deque>
#include <mutex>

#include "render/MxfVideoEncRenderFile.h"

class IImage;

// Source images the encoder thread still reads, oldest first, each mapped
// for reading while it waits.
class QueueImagePtr
{
public:
    QueueImagePtr() = default;
    QueueImagePtr(const QueueImagePtr&) = delete;
    QueueImagePtr& operator=(const QueueImagePtr&) = delete;
    ~QueueImagePtr();
    // The image's read mapping; an image that cannot be mapped is not
    // queued and null comes back.
    const uint8_t* Push(std::shared_ptr<IImage> image);
    void ReleaseOldest();
    std::size_t Size();

private:
    std::mutex m_mutex;
    std::deque<std::shared_ptr<IImage>> m_images;
};

class MxfVideoEncThreadRenderFile : public MxfVideoEncRenderFile
{
public:
    using MxfVideoEncRenderFile::MxfVideoEncRenderFile;

protected:
    // Audio goes to the muxer at once: the encoder thread writes pictures
    // on its own, so the render thread never waits for them.
    HRESULT WriteAudio(int64_t frame) override { return WriteAudioNow(frame); }
    HRESULT InitVideoEncoder() override;
    HRESULT InitializeEncoder(EncodeOptions options, EncoderSettings* settings) override;
    HRESULT EncodeFrame(int64_t frame) override;

    std::shared_ptr<QueueImagePtr> m_images;

private:
    // On the encoder's thread: one encoded frame.
    void Encoded(const uint8_t* data, int size);

    // Frame metadata waiting for its picture; the encoder thread writes the
    // data unit right before the picture, so the muxer pairs them as the
    // synchronous branch does.
    std::mutex m_metadataMutex;
    std::deque<std::shared_ptr<IParameterList>> m_waitingMetadata;
    // Where each queued frame's output buffer and size live until the
    // encoder has taken them.
    std::deque<std::pair<uint8_t*, int>> m_outputSlots;
};
