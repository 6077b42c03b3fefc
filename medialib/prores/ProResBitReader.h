// Big-endian bit reader over one run of slice bits. Bits past the end of the
// run read as zero, so a cut-short plane simply ends.
#pragma once

#include <cstdint>

class ProResBitReader
{
public:
    ProResBitReader() = default;
    ProResBitReader(const uint8_t* data, int32_t size) { Init(data, size); }

    void Init(const uint8_t* data, int32_t size)
    {
        m_cursor = data;
        m_end = data + (size > 0 ? size : 0);
        m_bits = 0;
        m_valid = 0;
        Refill();
    }

    // The next 32 bits, most significant first.
    uint32_t Peek() const { return static_cast<uint32_t>(m_bits >> 32); }

    // n in 1..32.
    void Skip(int n)
    {
        m_bits <<= n;
        m_valid -= n;
        if (m_valid < 32)
            Refill();
    }

    uint32_t Read(int n)
    {
        const uint32_t value = Peek() >> (32 - n);
        Skip(n);
        return value;
    }

    bool AtEnd() const { return m_cursor >= m_end && m_bits == 0; }

private:
    void Refill()
    {
        if (m_valid <= 32 && m_end - m_cursor >= 4) {
            const uint64_t word = (uint64_t(m_cursor[0]) << 24) | (uint64_t(m_cursor[1]) << 16) |
                                  (uint64_t(m_cursor[2]) << 8) | uint64_t(m_cursor[3]);
            m_cursor += 4;
            m_bits |= word << (32 - m_valid);
            m_valid += 32;
            return;
        }
        while (m_valid <= 56) {
            const uint64_t byte = m_cursor < m_end ? *m_cursor++ : 0;
            m_bits |= byte << (56 - m_valid);
            m_valid += 8;
        }
    }

    uint64_t m_bits = 0;
    int m_valid = 0; // valid bits from the top of m_bits
    const uint8_t* m_cursor = nullptr;
    const uint8_t* m_end = nullptr;
};
