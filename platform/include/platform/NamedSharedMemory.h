// A named shared-memory segment holding named one-byte counters, as a
// process keeps a use count in memory another module of the same process
// (or another process) can find by name. Over shm_open; the name is used as
// the segment's name under /dev/shm.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

class NamedSharedMemory
{
public:
    NamedSharedMemory() = default;
    ~NamedSharedMemory() { Close(); }
    NamedSharedMemory(const NamedSharedMemory&) = delete;
    NamedSharedMemory& operator=(const NamedSharedMemory&) = delete;

    // False when no segment of that name exists.
    bool Open(const std::string& name);
    // A new segment of size bytes; false when it exists already or fails.
    bool Create(const std::string& name, size_t size);
    void Close();
    // Removes the segment's name; mappings stay until closed.
    static bool Remove(const std::string& name);

    // The counter of that name, null when the segment holds none.
    int8_t* Find(const char* object);
    // Adds a counter with a value; null when there is no room.
    int8_t* Construct(const char* object, int8_t value);
    // Removes a counter from the segment's table.
    bool Destroy(const char* object);

private:
    uint8_t* m_base = nullptr;
    size_t m_size = 0;
};

} // namespace platform
