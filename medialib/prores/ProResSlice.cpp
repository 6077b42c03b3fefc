#include "prores/ProResSlice.h"

#include <cstddef>
#include <cstring>

#include "prores/ProResBitReader.h"
#include "prores/ProResCoefficients.h"

namespace {

inline uint32_t ByteAt(const uint8_t* data, int32_t size, int32_t at)
{
    return at >= 0 && at < size ? data[at] : 0u;
}

inline uint32_t BigEndian16(const uint8_t* data, int32_t size, int32_t at)
{
    return (ByteAt(data, size, at) << 8) | ByteAt(data, size, at + 1);
}

int Log2Small(int32_t value)
{
    int log = 0;
    while ((1 << (log + 1)) <= value)
        ++log;
    return log;
}

constexpr int kMaxSliceMacroblocks = 8;
constexpr int kMaxBlocks = kMaxSliceMacroblocks * 12;

} // namespace

int32_t ProResSlicesPerRow(int32_t mbWidth, int log2SliceWidth)
{
    const int32_t rest = mbWidth & ((1 << log2SliceWidth) - 1);
    return (mbWidth >> log2SliceWidth) + __builtin_popcount(static_cast<unsigned>(rest));
}

uint32_t ProResPictureSize(const uint8_t* data, int32_t size)
{
    return (ByteAt(data, size, 1) << 24) | (ByteAt(data, size, 2) << 16) | (ByteAt(data, size, 3) << 8) |
           ByteAt(data, size, 4);
}

ProResPictureLayout ProResReadPictureHeader(const ProResPictureContext& picture)
{
    ProResPictureLayout layout;
    if (!picture.data || picture.size <= 0 || picture.data[0] < 64)
        return layout;
    const int32_t headerSize = picture.data[0] >> 3;
    if (picture.size < headerSize || picture.width <= 0 || picture.rows <= 0)
        return layout;
    const int log2Width = (ByteAt(picture.data, picture.size, 7) >> 4) & 3;
    const int32_t mbWidth = (picture.width + 15) / 16;
    const int32_t mbRows = (picture.rows + 15) / 16;
    const int32_t perRow = ProResSlicesPerRow(mbWidth, log2Width);
    const int64_t count = int64_t(mbRows) * perRow;
    // The coded slice count must agree with the picture's size, and the
    // slice table must lie inside the picture's bytes.
    if (BigEndian16(picture.data, picture.size, 5) != count || headerSize + 2 * count > picture.size)
        return layout;
    layout.headerSize = headerSize;
    layout.mbWidth = mbWidth;
    layout.mbRows = mbRows;
    layout.slicesPerRow = perRow;
    layout.sliceWidth = 1 << log2Width;
    layout.sliceCount = static_cast<int32_t>(count);
    return layout;
}

void ProResFillJobs(const ProResPictureContext& picture, const ProResPictureLayout& layout, ProResRowJob* jobs,
                    ProResSliceRecord* slices)
{
    const uint8_t* index = picture.data + layout.headerSize;
    const int32_t dataStart = layout.headerSize + 2 * layout.sliceCount;
    int32_t position = dataStart;
    int32_t remaining = picture.size - dataStart;
    const int32_t rowsFull = 16 >> picture.vshift;
    int32_t pictureRowsLeft = picture.rows >> picture.vshift;
    int32_t bufferRowsLeft = picture.bufferRows;
    uint8_t* output = picture.destination;
    ProResSliceRecord* slice = slices;
    for (int32_t r = 0; r < layout.mbRows; ++r) {
        ProResRowJob& job = jobs[r];
        job = ProResRowJob();
        job.slices = slice;
        job.macroblocks = layout.mbWidth;
        job.destination = output;
        int32_t rows = rowsFull;
        if (rows > pictureRowsLeft)
            rows = pictureRowsLeft;
        if (rows > bufferRowsLeft)
            rows = bufferRowsLeft;
        if (rows < 0)
            rows = 0;
        int32_t left = layout.mbWidth;
        int32_t width = layout.sliceWidth;
        int32_t count = 0;
        while (left > 0) {
            while (width > left)
                width >>= 1;
            int32_t size = static_cast<int32_t>((uint32_t(index[0]) << 8) | index[1]);
            index += 2;
            if (size > remaining) {
                // Runs past the picture's bytes: skipped, and so is the rest.
                size = 0;
                remaining = 0;
            }
            *slice = ProResSliceRecord();
            slice->data = picture.data + position;
            slice->size = size;
            slice->width = width;
            slice->rows = rows;
            slice->picture = &picture;
            position += size;
            remaining -= size;
            left -= width;
            ++slice;
            ++count;
        }
        job.sliceCount = count;
        output += static_cast<ptrdiff_t>(rows) * picture.destinationStride;
        pictureRowsLeft -= rows;
        bufferRowsLeft -= rows;
    }
}

int ProResDecodeSlice(ProResDequantState& state, const ProResSliceRecord& slice)
{
    const ProResPictureContext& picture = *slice.picture;
    const uint8_t* data = slice.data;
    const int32_t size = slice.size;
    if (size <= 0 || slice.width <= 0 || slice.width > kMaxSliceMacroblocks)
        return 0;
    int32_t headerSize = data[0] >> 3;
    if (data[0] == 0x7F)
        headerSize = 8;
    if (headerSize == 0 || headerSize >= size)
        return 0;
    uint32_t index = ByteAt(data, headerSize, 1);
    if (index == 0)
        index = 1;
    if (index > 224)
        index = 224;
    const int32_t scale = static_cast<int32_t>(index <= 128 ? index : 4 * index - 384);
    const int32_t lumaSize = static_cast<int32_t>(BigEndian16(data, headerSize, 2));
    const int32_t cbSize = static_cast<int32_t>(BigEndian16(data, headerSize, 4));
    int32_t crSize;
    int32_t alphaSize = 0;
    if (picture.alpha.alphaType != 0) {
        crSize = static_cast<int32_t>(BigEndian16(data, headerSize, 6));
        alphaSize = size - headerSize - lumaSize - cbSize - crSize;
    } else {
        crSize = size - headerSize - lumaSize - cbSize;
    }
    if (crSize < 0 || alphaSize < 0)
        return 0;

    if (scale != state.scale) {
        for (int i = 0; i < 64; ++i) {
            state.luma[i] = static_cast<int16_t>(scale * picture.lumaMatrix[i]);
            state.chroma[i] = static_cast<int16_t>(scale * picture.chromaMatrix[i]);
        }
        state.scale = scale;
    }

    const int macroblocks = slice.width;
    const int shift = 6 - picture.hshift - picture.vshift;
    const int chromaPerPlane = macroblocks * (picture.blocksPerMacroblock - 4) / 2;
    const int lumaBlocks = 4 * macroblocks;
    alignas(16) int16_t coefficients[kMaxBlocks * 64];
    alignas(16) int16_t samples[12 * 64];
    std::memset(coefficients, 0, sizeof(int16_t) * static_cast<size_t>((lumaBlocks + 2 * chromaPerPlane) << shift));

    const uint8_t* plane = data + headerSize;
    ProResBitReader reader(plane, lumaSize);
    ProResDecodePlaneCoefficients(reader, coefficients, Log2Small(lumaBlocks), picture.coefficientsPerBlock, shift,
                                  picture.scanTable);
    plane += lumaSize;
    int16_t* chroma = coefficients + (lumaBlocks << shift);
    reader.Init(plane, cbSize);
    ProResDecodePlaneCoefficients(reader, chroma, Log2Small(chromaPerPlane), picture.coefficientsPerBlock, shift + 1,
                                  picture.scanTable);
    plane += cbSize;
    reader.Init(plane, crSize);
    ProResDecodePlaneCoefficients(reader, chroma + (1 << shift), Log2Small(chromaPerPlane),
                                  picture.coefficientsPerBlock, shift + 1, picture.scanTable);
    plane += crSize;

    int result = picture.alpha.alphaType == 0 ? 1 : 0;
    if (slice.alphaPlane && picture.alpha.decode) {
        reader.Init(plane, alphaSize);
        result = picture.alpha.decode(reader, slice.alphaPlane, slice.alphaStride, 16 * macroblocks,
                                      slice.rows << picture.vshift);
    }

    const int blockSamples = 1 << shift;
    const int chromaPerMacroblock = picture.blocksPerMacroblock - 4;
    const uint32_t bytesPerMacroblock = picture.converter->bytesPerMacroblock;
    for (int m = 0; m < macroblocks; ++m) {
        int16_t* out = samples;
        for (int b = 0; b < 4; ++b, out += blockSamples)
            picture.idct(coefficients + ((4 * m + b) << shift), out, picture.precision, state.luma);
        for (int b = 0; b < chromaPerMacroblock; ++b, out += blockSamples)
            picture.idct(chroma + ((chromaPerMacroblock * m + b) << shift), out, picture.precision, state.chroma);
        const uint8_t* alpha =
            slice.alphaPlane ? slice.alphaPlane + m * 16 * static_cast<int>(picture.alpha.bytesPerSample) : nullptr;
        slice.writer(slice.destination + static_cast<size_t>(m) * bytesPerMacroblock, samples, slice.destinationStride,
                     slice.rows, alpha, slice.alphaStride, picture.matrix, nullptr);
    }
    return result;
}
