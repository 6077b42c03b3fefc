#include "HeaderParsers.h"

#include <vector>

namespace codecmodule {

namespace {

// Bits most significant first; reads past the end give zeros and set the
// overrun flag.
class Bits
{
public:
    Bits(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    uint32_t Get(int n)
    {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i)
        {
            const size_t byte = m_pos >> 3;
            uint32_t bit = 0;
            if (byte < m_size)
                bit = (m_data[byte] >> (7 - (m_pos & 7))) & 1;
            else
                m_overrun = true;
            v = (v << 1) | bit;
            ++m_pos;
        }
        return v;
    }
    uint32_t Ue()
    {
        int zeros = 0;
        while (Get(1) == 0 && zeros < 32 && !m_overrun)
            ++zeros;
        if (zeros >= 32)
        {
            m_overrun = true;
            return 0;
        }
        return (uint32_t(1) << zeros) - 1 + Get(zeros);
    }
    int32_t Se()
    {
        const uint32_t k = Ue();
        return k & 1 ? static_cast<int32_t>((k + 1) / 2) : -static_cast<int32_t>(k / 2);
    }
    bool Overrun() const { return m_overrun; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
    bool m_overrun = false;
};

// Positions just after each 00 00 01 start code.
std::vector<size_t> StartCodes(const uint8_t* data, size_t size)
{
    std::vector<size_t> out;
    for (size_t i = 0; i + 3 <= size; ++i)
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1)
            out.push_back(i + 3);
    return out;
}

// The unit's bytes without emulation-prevention bytes.
std::vector<uint8_t> Unescaped(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> out;
    out.reserve(size);
    int zeros = 0;
    for (size_t i = 0; i < size; ++i)
    {
        if (zeros >= 2 && data[i] == 3)
        {
            zeros = 0;
            continue;
        }
        if (zeros >= 2 && data[i] == 1)
            break; // the next start code
        zeros = data[i] == 0 ? zeros + 1 : 0;
        out.push_back(data[i]);
    }
    return out;
}

void SkipScalingList(Bits& bits, int size)
{
    int last = 8, next = 8;
    for (int j = 0; j < size; ++j)
    {
        if (next != 0)
            next = (last + bits.Se() + 256) % 256;
        last = next == 0 ? last : next;
    }
}

} // namespace

SequenceHeader FindH264Sequence(const uint8_t* data, size_t size)
{
    SequenceHeader header;
    for (size_t at : StartCodes(data, size))
    {
        if (at >= size || (data[at] & 0x1F) != 7)
            continue;
        const std::vector<uint8_t> unit = Unescaped(data + at + 1, size - at - 1);
        Bits bits(unit.data(), unit.size());
        const uint32_t profile = bits.Get(8);
        bits.Get(16); // constraint flags, level
        bits.Ue();    // sequence parameter set id
        uint32_t chroma = 1;
        if (profile == 100 || profile == 110 || profile == 122 || profile == 244 || profile == 44 ||
            profile == 83 || profile == 86 || profile == 118 || profile == 128 || profile == 138 ||
            profile == 139 || profile == 134 || profile == 135)
        {
            chroma = bits.Ue();
            if (chroma == 3)
                bits.Get(1);
            bits.Ue(); // luma bit depth
            bits.Ue(); // chroma bit depth
            bits.Get(1);
            if (bits.Get(1))
                for (int i = 0; i < (chroma == 3 ? 12 : 8); ++i)
                    if (bits.Get(1))
                        SkipScalingList(bits, i < 6 ? 16 : 64);
        }
        bits.Ue(); // log2 max frame number
        const uint32_t pocType = bits.Ue();
        if (pocType == 0)
            bits.Ue();
        else if (pocType == 1)
        {
            bits.Get(1);
            bits.Se();
            bits.Se();
            const uint32_t cycle = bits.Ue();
            for (uint32_t i = 0; i < cycle && i < 256 && !bits.Overrun(); ++i)
                bits.Se();
        }
        bits.Ue();  // reference frames
        bits.Get(1);
        const uint32_t mbWidth = bits.Ue() + 1;
        const uint32_t mapHeight = bits.Ue() + 1;
        const uint32_t frameMbsOnly = bits.Get(1);
        if (!frameMbsOnly)
            bits.Get(1);
        bits.Get(1);
        uint32_t cropLeft = 0, cropRight = 0, cropTop = 0, cropBottom = 0;
        if (bits.Get(1))
            cropLeft = bits.Ue(), cropRight = bits.Ue(), cropTop = bits.Ue(), cropBottom = bits.Ue();
        if (bits.Overrun() || mbWidth > 1024 || mapHeight > 1024)
            continue;
        const uint32_t unitX = chroma == 1 || chroma == 2 ? 2 : 1;
        const uint32_t unitY = (chroma == 1 ? 2 : 1) * (2 - frameMbsOnly);
        const uint32_t width = mbWidth * 16, height = mapHeight * 16 * (2 - frameMbsOnly);
        const uint32_t cropX = (cropLeft + cropRight) * unitX, cropY = (cropTop + cropBottom) * unitY;
        if (cropX >= width || cropY >= height)
            continue;
        header.found = true;
        header.width = width - cropX;
        header.height = height - cropY;
        return header;
    }
    return header;
}

SequenceHeader FindMpeg2Sequence(const uint8_t* data, size_t size)
{
    SequenceHeader header;
    for (size_t at : StartCodes(data, size))
    {
        if (at + 8 > size || data[at] != 0xB3)
            continue;
        const uint8_t* p = data + at + 1;
        header.found = true;
        header.width = (uint32_t(p[0]) << 4) | (p[1] >> 4);
        header.height = (uint32_t(p[1] & 0xF) << 8) | p[2];
        header.aspectCode = p[3] >> 4;
        header.frameRateCode = p[3] & 0xF;
        static const uint32_t rates[9][2] = {{0, 0},       {24000, 1001}, {24, 1}, {25, 1}, {30000, 1001},
                                             {30, 1},      {50, 1},       {60000, 1001}, {60, 1}};
        if (header.frameRateCode >= 1 && header.frameRateCode <= 8)
            header.frameRateNumerator = rates[header.frameRateCode][0],
            header.frameRateDenominator = rates[header.frameRateCode][1];
        return header;
    }
    return header;
}

SequenceHeader FindMpeg4Sequence(const uint8_t* data, size_t size)
{
    SequenceHeader header;
    for (size_t at : StartCodes(data, size))
    {
        if (at >= size || (data[at] & 0xF0) != 0x20)
            continue;
        Bits bits(data + at + 1, size - at - 1);
        bits.Get(1); // random accessible
        bits.Get(8); // object type
        uint32_t verid = 1;
        if (bits.Get(1))
        {
            verid = bits.Get(4);
            bits.Get(3);
        }
        if (bits.Get(4) == 15)
            bits.Get(16);
        if (bits.Get(1))
        {
            bits.Get(3);
            if (bits.Get(1))
                bits.Get(79);
        }
        const uint32_t shape = bits.Get(2);
        if (shape == 3 && verid != 1)
            bits.Get(4);
        bits.Get(1);
        const uint32_t resolution = bits.Get(16);
        bits.Get(1);
        if (bits.Get(1))
        {
            int n = 1;
            while (n < 16 && (uint32_t(1) << n) < resolution)
                ++n;
            bits.Get(n);
        }
        if (shape != 0)
            continue;
        bits.Get(1);
        const uint32_t width = bits.Get(13);
        bits.Get(1);
        const uint32_t height = bits.Get(13);
        if (bits.Overrun() || !width || !height)
            continue;
        header.found = true;
        header.width = width;
        header.height = height;
        return header;
    }
    return header;
}

} // namespace codecmodule
