// Replies of a remote file server of any bytes: the client reads them
// through a memory channel and never delivers more than it asked for, nor
// writes past the caller's buffer. The first bytes pick the requests.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "streams/IpeRemoteFile.h"

namespace {

class MemoryChannel : public IpeTransport
{
public:
    MemoryChannel(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool Send(const uint8_t*, std::size_t, Clock::time_point) override { return true; }
    bool Receive(uint8_t* data, std::size_t size, Clock::time_point) override
    {
        if (size > m_size - m_at)
            return false;
        std::memcpy(data, m_data + m_at, size);
        m_at += size;
        return true;
    }
    void Stop() override {}

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    std::string host, port, path;
    IpeSplitRemoteUrl(std::string(reinterpret_cast<const char*>(data), std::min<size_t>(size, 64)), host, port, path);
    const uint8_t plan = data[0];
    const uint32_t readSize = static_cast<uint32_t>(data[1] << 8 | data[2]);
    IpeConnection connection("fuzz:1", std::make_unique<MemoryChannel>(data + 3, size - 3));
    const int32_t id = connection.Open("/clip.mxf");
    for (int step = 0; step < 8 && !connection.Broken(); ++step) {
        if ((plan >> step) & 1) {
            connection.Length(id);
            continue;
        }
        std::vector<uint8_t> buffer(readSize + 16, 0xA5);
        uint32_t delivered = 0;
        const bool whole = connection.Read(id, buffer.data(), 0, readSize, &delivered);
        if (delivered > readSize || (whole && delivered != readSize))
            std::abort();
        for (size_t i = readSize; i < buffer.size(); ++i) {
            if (buffer[i] != 0xA5)
                std::abort();
        }
    }
    connection.Close(id);
    return 0;
}
