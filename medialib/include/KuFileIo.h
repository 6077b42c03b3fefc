// The media file library's entry for applications: a file I/O instance that
// opens a clip (a file, or a list of files with in and out points), reads
// its frames, audio and timecodes, and renders it into a new file. Texts are
// UTF-16. Results are plain ints: 0 or a count on success, small negative
// numbers on failure.
#pragma once

#include <cstdint>

#define KU_FILEIO_API __attribute__((visibility("default")))

namespace ku_fileio {

class IKuFileIoBuf;

// One frame handed out; the receiver releases buffer.
struct KuFileIoFrameDesc
{
    IKuFileIoBuf* buffer;
    const uint8_t* data;
    uint32_t width;
    uint32_t height;
    uint32_t pixelType;
    uint32_t rowBytes;
    uint32_t byteSize;
};

struct KuFileIoTimecode
{
    uint8_t dropFrame;
    uint32_t hours;
    uint32_t minutes;
    uint32_t seconds;
    uint32_t frames;
};

struct KuFileIoVideoInfo
{
    uint64_t rateNumerator;
    uint32_t rateDenominator;
    int32_t interlaceType;
    uint32_t width;
    uint32_t height;
    uint8_t reserved[8];
    int64_t frameCount;
    double durationSeconds;
    int64_t bitRate;
    int64_t secondBitRate;
    char16_t streamType[256];
    char16_t streamFormat[256];
    double frameRate;
    double pixelAspectRatio;
};

struct KuFileIoAudioInfo
{
    uint32_t formatId;
    uint32_t formatFlags;
    double sampleRate;
    uint32_t channelCount;
    uint32_t bitsPerSample;
    uint32_t bytesPerFrame;
    uint32_t reserved1;
    uint32_t reserved2;
    uint32_t channelFlags;
    uint32_t bitRate;
    uint32_t bitDepth;
    int64_t sampleCount;
    char16_t streamType[256];
};

// One file of a clip list. in: first frame, negative counts back from the
// end; out: the frame after the last, below 1 counts back from the end.
struct KuFileIoClipEntry
{
    const char16_t* path;
    int64_t in;
    int64_t out;
};

// What a renderer proxy is asked to make.
struct RenderRequest
{
    int32_t frameWidth;
    int32_t frameHeight;
    double frameRate;
    int32_t videoBitrate;
    double sampleRate;
    int32_t channelCount;
    char16_t outputPath[260];
    // GUID text without braces; empty: no video render.
    char16_t renderClassId[38];
    int32_t scalingMode;
    bool makeSpeechWav;
    char16_t speechWavPath[260];
};

// (user value, source frame index, frame); the receiver releases the frame.
using RenderFrameCallback = void (*)(uint64_t user, uint32_t frame, KuFileIoFrameDesc* desc);
// (result code, message, its length in characters without the zero).
using RenderErrorCallback = void (*)(int32_t result, const char16_t* message, uint32_t length);

class KU_FILEIO_API IKuFileIoBuf
{
public:
    IKuFileIoBuf() = default;
    IKuFileIoBuf(const IKuFileIoBuf&) = default;
    IKuFileIoBuf& operator=(const IKuFileIoBuf&) { return *this; }

    virtual void Release() = 0;
    // -1 for a null desc, else 0.
    virtual int GetDesc(KuFileIoFrameDesc* desc) = 0;
    virtual ~IKuFileIoBuf();
};

class KU_FILEIO_API IKuFileIo_BufferPtr
{
public:
    IKuFileIo_BufferPtr() = default;
    IKuFileIo_BufferPtr(const IKuFileIo_BufferPtr&) = default;
    IKuFileIo_BufferPtr& operator=(const IKuFileIo_BufferPtr&) { return *this; }

    virtual void Release() = 0;
    // Maps the data for reading on the first call; size may be null.
    virtual const uint8_t* GetData(uint64_t* size) = 0;
    virtual ~IKuFileIo_BufferPtr();
};

class KU_FILEIO_API IRendererProxy
{
public:
    IRendererProxy() = default;
    IRendererProxy(const IRendererProxy&) = default;
    IRendererProxy& operator=(const IRendererProxy&) { return *this; }

    virtual int32_t Start(bool wait) = 0;
    virtual int32_t Cancel() = 0;
    virtual void GetProgress(double* progress) = 0;
    virtual bool IsRunning() = 0;
    // True (and the code in result) when the render failed.
    virtual bool GetResult(int32_t* result) = 0;
    virtual ~IRendererProxy();
};

class KU_FILEIO_API IKuFileIo
{
public:
    IKuFileIo() = default;
    IKuFileIo(const IKuFileIo&) = default;
    IKuFileIo& operator=(const IKuFileIo&) { return *this; }

    // The frame count, or a negative code. A null path closes the instance.
    virtual int Open(const char16_t* path, int pixelType) = 0;
    virtual int OpenList(const KuFileIoClipEntry* entries, uint64_t count, int pixelType) = 0;
    virtual int ReadFrame(int frame, int hintFrame, KuFileIoFrameDesc* desc, KuFileIoTimecode* timecode,
                          int* ltc, int* userBits) = 0;
    virtual int GetAudioInfo(KuFileIoAudioInfo* info) = 0;
    virtual int ReadAudio(void* output, uint64_t outputBytes, int64_t start, int64_t count, int64_t* read) = 0;
    virtual int ReadAudioForFrame(int frame, int16_t* output, int capacity) = 0;
    virtual int ReadAudioBuffer(int64_t start, int64_t count, IKuFileIo_BufferPtr** buffer) = 0;
    virtual int ReadAudioBufferForFrame(int frame, IKuFileIo_BufferPtr** buffer) = 0;
    virtual int GetVideoInfo(KuFileIoVideoInfo* info) = 0;
    virtual int ReadAudioChannelsForFrame(int frame, void* output, int capacity, int64_t* produced,
                                          int channels, bool sixteenBit) = 0;
    virtual int ReadAudioChannels(void* output, uint64_t capacity, int64_t start, int64_t count, int channels,
                                  bool sixteenBit) = 0;
    virtual KuFileIoTimecode GetTimecode(int frame) = 0;
    // HRESULT-style code.
    virtual int32_t CreateRendererProxy(const RenderRequest& request, RenderFrameCallback frameCallback,
                                        RenderErrorCallback errorCallback, uint64_t user,
                                        IRendererProxy** proxy) = 0;
    virtual void ReleaseRendererProxy(IRendererProxy* proxy) = 0;
    virtual ~IKuFileIo();
};

} // namespace ku_fileio

extern "C" {
// -1 for a null out, -2 when no instance could be made, else 0.
KU_FILEIO_API int GetFileIOInstance(ku_fileio::IKuFileIo** out);
// -1 for a null instance, else 0 after destroying it.
KU_FILEIO_API int ReleaseFileIOInstance(ku_fileio::IKuFileIo* instance);
}
