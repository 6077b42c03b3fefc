// The fuzzer's bytes as a file in memory, reachable by path, for parsers
// that open files; closed with the object.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

class FuzzMemoryFile
{
public:
    FuzzMemoryFile(const char* name, const uint8_t* data, size_t size) : m_fd(memfd_create(name, 0))
    {
        size_t written = 0;
        while (m_fd >= 0 && written < size)
        {
            const ssize_t n = write(m_fd, data + written, size - written);
            if (n <= 0)
                break;
            written += static_cast<size_t>(n);
        }
    }
    ~FuzzMemoryFile()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    FuzzMemoryFile(const FuzzMemoryFile&) = delete;
    FuzzMemoryFile& operator=(const FuzzMemoryFile&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    std::u16string Path() const
    {
        const std::string path = "/proc/self/fd/" + std::to_string(m_fd);
        return std::u16string(path.begin(), path.end());
    }

private:
    int m_fd;
};
