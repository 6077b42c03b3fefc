#include "prores/ProResFrameDecoder.h"

#include <emmintrin.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "prores/ProResAlpha.h"
#include "prores/ProResCoefficients.h"
#include "prores/ProResIdct.h"
#include "prores/ProResRowConversion.h"
#include "prores/ProResSlice.h"
#include "prores/ProResWorkerPool.h"
#include "prores/ProResWriters.h"

namespace fmt = prores_format;

namespace {

struct FrameHeader
{
    int32_t headerSize = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t chromaFormat = 0;
    int32_t interlace = 0;
    uint32_t matrix = 0;
    uint32_t alphaType = 0;
    bool loadLuma = false;
    bool loadChroma = false;
    uint8_t luma[64];
    uint8_t chroma[64];
};

inline uint32_t BE16(const uint8_t* p)
{
    return (uint32_t(p[0]) << 8) | p[1];
}

// The header at `h` with `available` bytes of the frame from there; answers
// its size, or 0 when it cannot be read inside those bytes.
int32_t ReadFrameHeader(const uint8_t* h, int32_t available, FrameHeader& header)
{
    header = FrameHeader();
    if (available >= 6 && h[4] == 1 && h[5] == 18) {
        // The shorter layout: no alpha, no loaded matrices.
        header.headerSize = h[5] + 6;
        if (header.headerSize > available)
            return 0;
        header.width = static_cast<int32_t>(BE16(h + 6));
        header.height = static_cast<int32_t>(BE16(h + 8));
        header.interlace = h[16] < 64 ? 0 : ((h[16] & 15) == 14 ? 2 : 1);
        header.chromaFormat = h[17] >> 6;
        header.matrix = h[20];
        return header.headerSize;
    }
    if (available < 20)
        return 0;
    header.headerSize = static_cast<int32_t>(BE16(h));
    if (header.headerSize < 20 || header.headerSize > available || h[3] >= 2)
        return 0;
    header.width = static_cast<int32_t>(BE16(h + 8));
    header.height = static_cast<int32_t>(BE16(h + 10));
    header.chromaFormat = h[12] >> 6;
    header.interlace = (h[12] >> 2) & 3;
    header.matrix = h[16];
    header.alphaType = h[17] & 15;
    header.loadLuma = (h[19] & 2) != 0;
    header.loadChroma = (h[19] & 1) != 0;
    int32_t at = 20;
    if (header.loadLuma) {
        if (at + 64 > header.headerSize)
            return 0;
        std::memcpy(header.luma, h + at, 64);
        at += 64;
    }
    if (header.loadChroma) {
        if (at + 64 > header.headerSize)
            return 0;
        std::memcpy(header.chroma, h + at, 64);
    }
    return header.headerSize;
}

void RunJob(ProResJobRunner& runner, ProResRowJob& job)
{
    job.result = 1;
    if (job.sliceCount <= 0)
        return;
    const int32_t rows = job.slices[0].rows;
    if (rows <= 0)
        return;
    const ProResPictureContext& picture = *job.slices[0].picture;
    const ProResOutputConverter& converter = *picture.converter;
    const int32_t perMacroblock = static_cast<int32_t>(converter.bytesPerMacroblock);
    uint8_t* destination;
    int32_t stride;
    if (converter.direct) {
        destination = job.destination;
        stride = picture.destinationStride;
    } else {
        stride = perMacroblock * job.macroblocks;
        if (!ProResJobRunner::Reserve(runner.intermediate, runner.intermediateCapacity, stride)) {
            job.outOfMemory = 1;
            return;
        }
        destination = runner.intermediate;
    }
    const bool aligned = (reinterpret_cast<uintptr_t>(destination) % 16) == 0 && perMacroblock % 16 == 0 &&
                         stride % 16 == 0;
    const ProResRowWriter writer = aligned ? converter.second : converter.first;

    int32_t alphaStride = 0;
    const int32_t alphaPerMacroblock = static_cast<int32_t>(picture.alpha.bytesPerSample) * 16;
    const bool alpha = picture.alpha.decode != nullptr;
    if (alpha) {
        const int32_t needed = converter.direct ? 8 * alphaPerMacroblock : job.macroblocks * alphaPerMacroblock;
        if (!ProResJobRunner::Reserve(runner.alpha, runner.alphaCapacity, needed)) {
            job.outOfMemory = 1;
            return;
        }
        alphaStride = job.macroblocks * alphaPerMacroblock;
    }

    int32_t before = 0;
    for (int32_t s = 0; s < job.sliceCount; ++s) {
        ProResSliceRecord& slice = job.slices[s];
        slice.writer = writer;
        slice.destination = destination + static_cast<ptrdiff_t>(perMacroblock) * before;
        slice.destinationStride = stride;
        if (!alpha) {
            slice.alphaPlane = nullptr;
            slice.alphaStride = 0;
        } else if (converter.direct) {
            slice.alphaPlane = runner.alpha;
            slice.alphaStride = slice.width * alphaPerMacroblock;
        } else {
            slice.alphaPlane = runner.alpha + static_cast<ptrdiff_t>(alphaPerMacroblock) * before;
            slice.alphaStride = alphaStride;
        }
        before += slice.width;
    }

    runner.dequant.scale = 0; // the matrices may differ from the last frame
    uint8_t result = 1;
    for (int32_t s = 0; s < job.sliceCount; ++s)
        result &= static_cast<uint8_t>(ProResDecodeSlice(runner.dequant, job.slices[s]) != 0);
    job.result = result;
    if (converter.streaming)
        _mm_sfence();
    ProResRowConversion(converter, runner.intermediate, stride, runner.alpha, alphaStride, job.destination,
                        picture.destinationStride, picture.width >> picture.hshift, rows, picture.matrix);
}

const uint8_t kDefaultMatrix[64] = {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4,
                                    4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4,
                                    4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4};

} // namespace

struct ProResFrameDecoder
{
    std::vector<ProResRowJob> jobs;
    std::vector<ProResSliceRecord> slices;
    std::unique_ptr<ProResWorkerPool> pool;
    void (*threadStart)() = nullptr;
    ProResPictureContext pictures[2];
    ProResOutputConverter converter;
    FrameHeader header;

    int32_t Decode(const uint8_t* data, int32_t size, const ProResPixelBuffer& buffer, int32_t downscale,
                   bool discardAlpha);
};

struct ProResFrameDecoderHandle
{
    ProResFrameDecoder* decoder;
};

int32_t ProResFrameDecoder::Decode(const uint8_t* data, int32_t size, const ProResPixelBuffer& buffer,
                                   int32_t downscale, bool discardAlpha)
{
    // A negative or short size is refused before anything is read.
    if (size < 8)
        return kProResBadFrame;
    const int32_t frameSize = static_cast<int32_t>((uint32_t(data[0]) << 24) | (uint32_t(data[1]) << 16) |
                                                   (uint32_t(data[2]) << 8) | data[3]);
    if (frameSize > size || frameSize <= 20)
        return kProResBadFrame;
    if (downscale < 0 || downscale > 2)
        return kProResBadDownscale;
    const int32_t headerOffset = (data[4] == 1 && data[5] == 18) ? 0 : 8;
    if (ReadFrameHeader(data + headerOffset, frameSize - headerOffset, header) == 0)
        return kProResBadFrame;
    if (header.width <= 0 || header.height <= 0)
        return kProResBadFrame;

    const int hshift = downscale == 2 ? 1 : 0;
    const int vshift = downscale == 0 ? 0 : 1;
    const uint32_t format = buffer.pixelFormat;

    // The buffer against the frame at the requested reduction.
    const int64_t reducedWidth = header.width >> hshift;
    const int64_t bytesPerPixel = ProResBytesPerPixel(format);
    if (buffer.width < reducedWidth || buffer.height < (header.height >> vshift))
        return kProResBufferTooSmall;
    if (format == fmt::kV210) {
        if (int64_t(buffer.rowBytes) * 3 < reducedWidth * 8)
            return kProResBufferTooSmall;
    } else {
        if (buffer.rowBytes < reducedWidth * bytesPerPixel)
            return kProResBufferTooSmall;
        if (header.width % 16 != 0 &&
            buffer.rowBytes < bytesPerPixel * (int64_t((header.width + 15) & ~15) >> hshift))
            return kProResBufferTooSmall;
    }

    const bool interlaced = header.interlace != 0;
    if (header.interlace > 2)
        return kProResBadInterlace;
    const int fieldVshift = (interlaced && downscale != 0) ? vshift - 1 : vshift;

    ProResPictureContext& first = pictures[0];
    first = ProResPictureContext();
    first.data = data + headerOffset + header.headerSize;
    first.size = frameSize - headerOffset - header.headerSize;
    first.destination = buffer.base;
    first.destinationStride = buffer.rowBytes;
    first.bufferRows = buffer.height;
    first.width = header.width;
    first.rows = header.height;
    first.hshift = hshift;
    first.vshift = fieldVshift;
    first.chromaFormat = header.chromaFormat;
    first.blocksPerMacroblock = header.chromaFormat == 3 ? 12 : 8;
    first.scanTable = ProResScanTable(interlaced, hshift);
    first.coefficientsPerBlock = 64 >> (hshift + fieldVshift);
    first.alpha = ProResChooseAlphaDecoder(header.alphaType, format, discardAlpha);

    ProResSelectConverter(converter, &buffer, header.chromaFormat, hshift, fieldVshift,
                          first.alpha.decode != nullptr);
    if (!converter.first)
        return kProResNoWriter;
    first.converter = &converter;
    first.idct = ProResSelectIdct(hshift, fieldVshift);
    first.precision = ProResPrecision(converter.workingFormat);
    if (!first.idct || first.precision == 0)
        return kProResNoWriter;
    if (header.matrix == 1 || header.matrix == 6 || header.matrix == 9)
        first.matrix = static_cast<int32_t>(header.matrix);
    else
        first.matrix = header.height < 720 ? kProResMatrix601 : kProResMatrix709;
    first.lumaMatrix = header.loadLuma ? header.luma : kDefaultMatrix;
    first.chromaMatrix = header.loadChroma ? header.chroma : first.lumaMatrix;

    ProResPictureLayout layouts[2];
    int pictureCount = 1;
    if (interlaced && downscale == 0) {
        // Both fields into alternate rows of the buffer.
        first.destinationStride = buffer.rowBytes * 2;
        ProResPictureContext second = first;
        second.destination = buffer.base + buffer.rowBytes;
        second.rows = header.height / 2;
        second.bufferRows = buffer.height / 2;
        first.rows = (header.height + 1) / 2;
        first.bufferRows = (buffer.height + 1) / 2;
        const uint8_t* codedFirst = first.data;
        const int32_t bytes = first.size;
        const uint32_t firstSize = ProResPictureSize(codedFirst, bytes);
        if (firstSize == 0 || firstSize >= static_cast<uint32_t>(bytes))
            return kProResBadFrame;
        ProResPictureContext& top = first;
        ProResPictureContext& bottom = second;
        ProResPictureContext& codedFirstField = header.interlace == 1 ? top : bottom;
        ProResPictureContext& codedSecondField = header.interlace == 1 ? bottom : top;
        codedFirstField.data = codedFirst;
        codedFirstField.size = static_cast<int32_t>(firstSize);
        codedSecondField.data = codedFirst + firstSize;
        codedSecondField.size = bytes - static_cast<int32_t>(firstSize);
        // The first-coded picture's jobs come first.
        const ProResPictureContext a = codedFirstField, b = codedSecondField;
        pictures[0] = a;
        pictures[1] = b;
        pictureCount = 2;
    } else if (interlaced) {
        first.rows = header.interlace == 1 ? (header.height + 1) / 2 : header.height / 2;
        const uint32_t firstSize = ProResPictureSize(first.data, first.size);
        if (firstSize > 0 && firstSize < static_cast<uint32_t>(first.size))
            first.size = static_cast<int32_t>(firstSize);
    }

    size_t jobCount = 0, sliceCount = 0;
    for (int p = 0; p < pictureCount; ++p) {
        layouts[p] = ProResReadPictureHeader(pictures[p]);
        if (layouts[p].mbRows == 0 || layouts[p].sliceCount == 0)
            return kProResBadFrame;
        jobCount += static_cast<size_t>(layouts[p].mbRows);
        sliceCount += static_cast<size_t>(layouts[p].sliceCount);
    }
    try {
        if (jobs.size() < jobCount)
            jobs.resize(jobCount);
        if (slices.size() < sliceCount)
            slices.resize(sliceCount);
    } catch (const std::exception&) {
        return kProResOutOfMemory;
    }
    size_t jobAt = 0, sliceAt = 0;
    for (int p = 0; p < pictureCount; ++p) {
        ProResFillJobs(pictures[p], layouts[p], jobs.data() + jobAt, slices.data() + sliceAt);
        jobAt += static_cast<size_t>(layouts[p].mbRows);
        sliceAt += static_cast<size_t>(layouts[p].sliceCount);
    }
    pool->Run(jobs.data(), static_cast<int32_t>(jobCount));
    for (size_t j = 0; j < jobCount; ++j)
        if (jobs[j].outOfMemory)
            return kProResOutOfMemory;
    return frameSize;
}

ProResFrameDecoderHandle* ProResFrameDecoderOpen(int32_t threadCount, void (*threadStart)())
{
    std::unique_ptr<ProResFrameDecoder> decoder(new (std::nothrow) ProResFrameDecoder());
    if (!decoder)
        return nullptr;
    decoder->threadStart = threadStart;
    decoder->pool = ProResWorkerPool::Create(ProResResolveThreadCount(threadCount), RunJob, threadStart);
    if (!decoder->pool)
        return nullptr;
    auto* handle = new (std::nothrow) ProResFrameDecoderHandle{decoder.get()};
    if (!handle)
        return nullptr;
    decoder.release();
    return handle;
}

int32_t ProResFrameDecoderDecode(ProResFrameDecoderHandle* handle, const uint8_t* data, int32_t size,
                                 const ProResPixelBuffer* buffer, int32_t downscale, uint8_t discardAlpha)
{
    if (!handle || !handle->decoder || !data || !buffer || !buffer->base)
        return kProResNullArgument;
    return handle->decoder->Decode(data, size, *buffer, downscale, discardAlpha != 0);
}

void ProResFrameDecoderClose(ProResFrameDecoderHandle* handle)
{
    if (!handle)
        return;
    delete handle->decoder;
    handle->decoder = nullptr;
    delete handle;
}

uint32_t ProResBytesPerRow(int32_t width, uint32_t pixelFormat, int32_t downscale)
{
    if (downscale < 0 || downscale > 2 || width < 0)
        return 0;
    if (pixelFormat == fmt::kV210)
        return static_cast<uint32_t>((int64_t(width) + 47) / 48 * 128);
    const uint64_t perPixel = ProResBytesPerPixel(pixelFormat);
    uint64_t w = (uint64_t(width) + 15) & ~uint64_t(15);
    if (downscale == 2)
        w /= 2;
    return static_cast<uint32_t>((perPixel * w + 15) & ~uint64_t(15));
}

int ProResFrameDecoderThreadCount(const ProResFrameDecoderHandle* handle)
{
    return handle && handle->decoder ? handle->decoder->pool->ThreadCount() : 0;
}
