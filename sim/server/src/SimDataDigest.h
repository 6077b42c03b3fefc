#pragma once
// File content of a simulated server: a fixed pattern made from the byte
// offset (so that large files need no storage), and a running digest that
// tells whether two servers hold the same bytes.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace SimData {

inline uint64_t PatternWord(uint64_t wordIndex) {
    uint64_t z = wordIndex + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    return z ^ (z >> 31);
}

// Bytes [offset, offset + n) of the generated content.
inline void Pattern(uint64_t offset, uint8_t* out, std::size_t n) {
    std::size_t i = 0;
    while (i < n && ((offset + i) & 7) != 0) {
        const uint64_t w = PatternWord((offset + i) >> 3);
        out[i] = uint8_t(w >> (8 * ((offset + i) & 7)));
        ++i;
    }
    for (; i + 8 <= n; i += 8) {
        const uint64_t w = PatternWord((offset + i) >> 3);
        std::memcpy(out + i, &w, 8);   // little-endian host: byte k = bits 8k..8k+7
    }
    for (; i < n; ++i) {
        const uint64_t w = PatternWord((offset + i) >> 3);
        out[i] = uint8_t(w >> (8 * ((offset + i) & 7)));
    }
}

// Order-dependent 64-bit digest over a byte stream cut anywhere.
class Digest {
public:
    void Update(const uint8_t* p, std::size_t n) {
        m_size += n;
        while (n > 0 && m_carry > 0) {
            m_tail[m_carry++] = *p++;
            --n;
            if (m_carry == 8) {
                Mix(Load(m_tail));
                m_carry = 0;
            }
        }
        for (; n >= 8; n -= 8, p += 8) Mix(Load(p));
        while (n > 0) {
            m_tail[m_carry++] = *p++;
            --n;
        }
    }
    uint64_t Value() const {
        uint64_t h = m_h;
        for (std::size_t i = 0; i < m_carry; ++i) h = (h ^ m_tail[i]) * kPrime;
        return (h ^ m_size) * kPrime;
    }
    uint64_t Size() const { return m_size; }

private:
    static constexpr uint64_t kPrime = 0x100000001B3ull;
    static uint64_t Load(const uint8_t* p) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        return w;
    }
    void Mix(uint64_t w) {
        m_h = (m_h ^ w) * kPrime;
        m_h ^= m_h >> 29;
    }
    uint64_t m_h = 0xCBF29CE484222325ull;
    uint64_t m_size = 0;
    uint8_t m_tail[8] = {0};
    std::size_t m_carry = 0;
};

inline uint64_t PatternDigest(uint64_t size) {
    Digest d;
    uint8_t block[65536];
    for (uint64_t at = 0; at < size;) {
        const std::size_t n = std::size_t(size - at < sizeof block ? size - at : sizeof block);
        Pattern(at, block, n);
        d.Update(block, n);
        at += n;
    }
    return d.Value();
}

inline uint64_t BytesDigest(const uint8_t* p, std::size_t n) {
    Digest d;
    d.Update(p, n);
    return d.Value();
}

} // namespace SimData
