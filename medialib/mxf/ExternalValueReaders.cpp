#include "mxf/ExternalValueReaders.h"

#include <algorithm>

#include "core/util/Assert.h"

namespace {

template <typename T>
void ReadBigEndian(std::istream& stream, T& value)
{
    T v = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
        v = static_cast<T>((v << 8) | static_cast<uint8_t>(stream.get()));
    value = v;
    util::Assert(stream.good(), "successful get()");
}

} // namespace

void ReadExternalUInt8(std::istream& stream, uint8_t& value)
{
    value = static_cast<uint8_t>(stream.get());
    util::Assert(stream.good(), "successful get()");
}

void ReadExternalUInt16(std::istream& stream, uint16_t& value)
{
    ReadBigEndian(stream, value);
}

void ReadExternalUInt32(std::istream& stream, uint32_t& value)
{
    ReadBigEndian(stream, value);
}

void ReadExternalByteArray(std::istream& stream, std::vector<uint8_t>& bytes)
{
    uint32_t count = 0;
    uint32_t length = 0;
    ReadExternalUInt32(stream, count);
    ReadExternalUInt32(stream, length);
    bytes.clear();
    if (count == 0)
        return;
    // The count comes from the file: reserve no more than the bytes present.
    const std::streamsize available = stream.rdbuf() ? stream.rdbuf()->in_avail() : 0;
    bytes.reserve(std::min<uint64_t>(count, available > 0 ? uint64_t(available) : 0));
    for (uint32_t i = 0; i < count; ++i) {
        const std::streamoff start = stream.tellg();
        uint8_t first = 0;
        ReadExternalUInt8(stream, first);
        bytes.push_back(first);
        const std::streamoff rest = start + std::streamoff(length) - std::streamoff(stream.tellg());
        util::Assert(rest >= 0, "valid external length");
        stream.seekg(rest, std::ios_base::cur);
        util::Assert(stream.good(), "successful seekg()");
    }
}
