// Small ProRes frames made by the tests themselves: a frame header, one or
// two pictures, and slices whose planes hold only DC values, so that every
// block decodes to a flat sample.
#pragma once

#include <cstdint>
#include <vector>

namespace prorestest {

class BitWriter
{
public:
    void Put(uint32_t value, int bits)
    {
        for (int i = bits - 1; i >= 0; --i)
            PutBit((value >> i) & 1);
    }
    void PutBit(uint32_t bit)
    {
        if (m_used == 0)
            m_bytes.push_back(0);
        if (bit)
            m_bytes.back() |= uint8_t(0x80 >> m_used);
        m_used = (m_used + 1) & 7;
    }
    // A codeword of the coefficient coding (Rice / exp-Golomb by descriptor).
    void PutCodeword(uint8_t codebook, uint32_t value)
    {
        const int k = codebook >> 5, e = (codebook >> 2) & 7, s = codebook & 3;
        if (value < (uint32_t(s + 1) << k)) {
            Put(0, 0);
            for (uint32_t q = value >> k; q > 0; --q)
                PutBit(0);
            PutBit(1);
            if (k)
                Put(value & ((1u << k) - 1), k);
            return;
        }
        const uint32_t bits = value - (uint32_t(s + 1) << k) + (1u << e);
        int length = 0;
        while ((bits >> length) != 0)
            ++length;
        const int q = length + s - e;
        for (int i = 0; i < q; ++i)
            PutBit(0);
        Put(bits, length);
    }
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
    int m_used = 0;
};

struct FrameSpec
{
    int width = 64;
    int height = 32;
    int chroma = 2;     // 2: 4:2:2, 3: 4:4:4
    int interlace = 0;  // 0, 1 top first, 2 bottom first
    int alphaType = 0;  // 0, 1, 2
    int matrix = 1;
    int version = 0;
    int headerSize = 20;
    int log2SliceWidth = 3;
    // DC coefficient of every luma block, per coded picture.
    int lumaDc[2] = {0, 0};
};

// Luma plane of `blocks` blocks that all carry DC `dc`.
inline std::vector<uint8_t> DcPlane(int blocks, int dc)
{
    BitWriter w;
    if (dc == 0)
        return {};
    const uint32_t first = dc >= 0 ? uint32_t(2 * dc) : uint32_t(-2 * dc - 1);
    w.PutCodeword(0xB8, first);
    for (int b = 1; b < blocks; ++b)
        w.PutCodeword(b == 1 ? 0x70 : 0x04, 0); // differences of 0
    return w.Bytes();
}

inline std::vector<uint8_t> Picture(const FrameSpec& spec, int rows, int dc)
{
    const int mbWidth = (spec.width + 15) / 16, mbRows = (rows + 15) / 16;
    std::vector<int> widths;
    for (int left = mbWidth, t = 1 << spec.log2SliceWidth; left > 0;) {
        while (t > left)
            t >>= 1;
        widths.push_back(t);
        left -= t;
    }
    const int slices = mbRows * int(widths.size());
    std::vector<uint8_t> table, data;
    for (int r = 0; r < mbRows; ++r)
        for (int width : widths) {
            const std::vector<uint8_t> luma = DcPlane(4 * width, dc);
            const int header = spec.alphaType ? 8 : 6;
            std::vector<uint8_t> slice(size_t(header), 0);
            slice[0] = uint8_t(header << 3);
            slice[1] = 4; // quantisation index
            slice[2] = uint8_t(luma.size() >> 8);
            slice[3] = uint8_t(luma.size());
            slice.insert(slice.end(), luma.begin(), luma.end());
            table.push_back(uint8_t(slice.size() >> 8));
            table.push_back(uint8_t(slice.size()));
            data.insert(data.end(), slice.begin(), slice.end());
        }
    std::vector<uint8_t> picture(8, 0);
    const uint32_t size = uint32_t(8 + table.size() + data.size());
    picture[0] = 64;
    picture[1] = uint8_t(size >> 24);
    picture[2] = uint8_t(size >> 16);
    picture[3] = uint8_t(size >> 8);
    picture[4] = uint8_t(size);
    picture[5] = uint8_t(slices >> 8);
    picture[6] = uint8_t(slices);
    picture[7] = uint8_t(spec.log2SliceWidth << 4);
    picture.insert(picture.end(), table.begin(), table.end());
    picture.insert(picture.end(), data.begin(), data.end());
    return picture;
}

inline std::vector<uint8_t> MakeFrame(const FrameSpec& spec)
{
    std::vector<uint8_t> frame(8, 0);
    frame[4] = 'i';
    frame[5] = 'c';
    frame[6] = 'p';
    frame[7] = 'f';
    std::vector<uint8_t> header(size_t(spec.headerSize), 0);
    header[0] = uint8_t(spec.headerSize >> 8);
    header[1] = uint8_t(spec.headerSize);
    header[3] = uint8_t(spec.version);
    header[8] = uint8_t(spec.width >> 8);
    header[9] = uint8_t(spec.width);
    header[10] = uint8_t(spec.height >> 8);
    header[11] = uint8_t(spec.height);
    header[12] = uint8_t((spec.chroma << 6) | (spec.interlace << 2));
    header[16] = uint8_t(spec.matrix);
    header[17] = uint8_t(spec.alphaType);
    frame.insert(frame.end(), header.begin(), header.end());
    if (spec.interlace == 0) {
        const auto p = Picture(spec, spec.height, spec.lumaDc[0]);
        frame.insert(frame.end(), p.begin(), p.end());
    } else {
        const int firstRows = spec.interlace == 1 ? (spec.height + 1) / 2 : spec.height / 2;
        const auto a = Picture(spec, firstRows, spec.lumaDc[0]);
        const auto b = Picture(spec, spec.height - firstRows, spec.lumaDc[1]);
        frame.insert(frame.end(), a.begin(), a.end());
        frame.insert(frame.end(), b.begin(), b.end());
    }
    const uint32_t size = uint32_t(frame.size());
    frame[0] = uint8_t(size >> 24);
    frame[1] = uint8_t(size >> 16);
    frame[2] = uint8_t(size >> 8);
    frame[3] = uint8_t(size);
    return frame;
}

} // namespace prorestest
