#include "platform/NamedSharedMemory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace platform {

namespace {

// The segment: a table of up to eight named one-byte objects.
constexpr uint32_t kMagic = 0x4B53484D;
constexpr size_t kNameBytes = 32;
constexpr size_t kEntries = 8;

struct Entry
{
    char name[kNameBytes];
    int8_t value;
    uint8_t used;
};

struct Table
{
    uint32_t magic;
    uint32_t reserved;
    Entry entries[kEntries];
};

std::string ShmName(const std::string& name)
{
    std::string out = "/";
    for (char c : name)
        out += c == '/' ? '_' : c;
    return out;
}

Table* TableOf(uint8_t* base, size_t size)
{
    return base && size >= sizeof(Table) ? reinterpret_cast<Table*>(base) : nullptr;
}

} // namespace

bool NamedSharedMemory::Open(const std::string& name)
{
    Close();
    const int fd = shm_open(ShmName(name).c_str(), O_RDWR, 0600);
    if (fd < 0)
        return false;
    struct stat st{};
    if (fstat(fd, &st) != 0 || static_cast<size_t>(st.st_size) < sizeof(Table))
    {
        close(fd);
        return false;
    }
    void* memory = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (memory == MAP_FAILED)
        return false;
    m_base = static_cast<uint8_t*>(memory);
    m_size = static_cast<size_t>(st.st_size);
    Table* table = TableOf(m_base, m_size);
    if (table->magic != kMagic)
    {
        Close();
        return false;
    }
    return true;
}

bool NamedSharedMemory::Create(const std::string& name, size_t size)
{
    Close();
    if (size < sizeof(Table))
        size = sizeof(Table);
    const int fd = shm_open(ShmName(name).c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    if (fd < 0)
        return false;
    if (ftruncate(fd, static_cast<off_t>(size)) != 0)
    {
        close(fd);
        shm_unlink(ShmName(name).c_str());
        return false;
    }
    void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (memory == MAP_FAILED)
    {
        shm_unlink(ShmName(name).c_str());
        return false;
    }
    m_base = static_cast<uint8_t*>(memory);
    m_size = size;
    std::memset(m_base, 0, sizeof(Table));
    TableOf(m_base, m_size)->magic = kMagic;
    return true;
}

void NamedSharedMemory::Close()
{
    if (m_base)
        munmap(m_base, m_size);
    m_base = nullptr;
    m_size = 0;
}

bool NamedSharedMemory::Remove(const std::string& name) { return shm_unlink(ShmName(name).c_str()) == 0; }

int8_t* NamedSharedMemory::Find(const char* object)
{
    Table* table = TableOf(m_base, m_size);
    if (!table || !object)
        return nullptr;
    for (Entry& entry : table->entries)
        if (entry.used && std::strncmp(entry.name, object, kNameBytes) == 0)
            return &entry.value;
    return nullptr;
}

int8_t* NamedSharedMemory::Construct(const char* object, int8_t value)
{
    Table* table = TableOf(m_base, m_size);
    if (!table || !object || std::strlen(object) >= kNameBytes)
        return nullptr;
    if (int8_t* existing = Find(object))
        return existing;
    for (Entry& entry : table->entries)
        if (!entry.used)
        {
            std::strncpy(entry.name, object, kNameBytes - 1);
            entry.value = value;
            entry.used = 1;
            return &entry.value;
        }
    return nullptr;
}

bool NamedSharedMemory::Destroy(const char* object)
{
    Table* table = TableOf(m_base, m_size);
    if (!table || !object)
        return false;
    for (Entry& entry : table->entries)
        if (entry.used && std::strncmp(entry.name, object, kNameBytes) == 0)
        {
            std::memset(&entry, 0, sizeof entry);
            return true;
        }
    return false;
}

} // namespace platform
