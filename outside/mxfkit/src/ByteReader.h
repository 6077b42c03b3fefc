// Bounded big-endian reading of a value held in memory. Every read checks the
// bytes left and throws zarkit::Error naming what was being read.
#pragma once

#include "ZarkitTypes.h"

#include <cstring>
#include <string>

namespace zarkit {

class ByteReader {
public:
    ByteReader(const uint8_t *data, size_t size, const char *what) : m_p(data), m_size(size), m_what(what) {}

    size_t left() const { return m_size - m_pos; }
    size_t position() const { return m_pos; }
    const uint8_t *here() const { return m_p + m_pos; }

    void need(size_t n) const
    {
        if (n > left())
            throw Error(std::string(m_what) + ": needs " + std::to_string(n) + " more bytes, " +
                        std::to_string(left()) + " left");
    }
    void skip(size_t n) { need(n), m_pos += n; }
    uint8_t u8() { need(1); return m_p[m_pos++]; }
    uint16_t u16() { need(2); uint16_t v = uint16_t(m_p[m_pos] << 8 | m_p[m_pos + 1]); m_pos += 2; return v; }
    uint32_t u32()
    {
        need(4);
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v = v << 8 | m_p[m_pos + i];
        m_pos += 4;
        return v;
    }
    uint64_t u64()
    {
        need(8);
        uint64_t v = 0;
        for (int i = 0; i < 8; ++i)
            v = v << 8 | m_p[m_pos + i];
        m_pos += 8;
        return v;
    }
    int32_t i32() { return static_cast<int32_t>(u32()); }
    int64_t i64() { return static_cast<int64_t>(u64()); }
    KLVKey key() { need(16); KLVKey k(m_p + m_pos); m_pos += 16; return k; }
    MXFRational rational() { MXFRational r; r.numerator = i32(); r.denominator = i32(); return r; }
    void bytes(uint8_t *dst, size_t n) { need(n); std::memcpy(dst, m_p + m_pos, n); m_pos += n; }

    // A batch or array header: count and item length, with count x length
    // checked against the bytes left, so nothing is allocated for bytes that
    // are not there.
    uint32_t batch(uint32_t minItemLength, uint32_t *itemLength)
    {
        const uint32_t count = u32();
        const uint32_t len = u32();
        if (count != 0 && len < minItemLength)
            throw Error(std::string(m_what) + ": items of " + std::to_string(len) + " bytes, at least " +
                        std::to_string(minItemLength) + " expected");
        if (static_cast<uint64_t>(count) * len > left())
            throw Error(std::string(m_what) + ": " + std::to_string(count) + " items of " + std::to_string(len) +
                        " bytes exceed the " + std::to_string(left()) + " bytes left");
        *itemLength = len;
        return count;
    }

private:
    const uint8_t *m_p;
    size_t m_size;
    size_t m_pos = 0;
    const char *m_what;
};

} // namespace zarkit
