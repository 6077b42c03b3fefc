#include "decoders/CodecModules.h"

#include <cstring>

#include "metadata/CodecHeap.h"

void* CodecResourceCallback(const char* name)
{
    if (!name)
        return nullptr;
    if (std::strcmp(name, "malloc") == 0)
        return reinterpret_cast<void*>(&CodecHeapAlloc);
    if (std::strcmp(name, "free") == 0)
        return reinterpret_cast<void*>(&CodecHeapFree);
    return nullptr;
}

void McStream::Reset(McStreamObject* object)
{
    if (m_object)
    {
        m_object->done(m_object, 1);
        m_object->free(m_object);
    }
    m_object = object;
}

uint32_t McStream::Copy(const uint8_t* data, uint32_t length)
{
    return m_object ? m_object->copy(m_object, data, length) : 0;
}

uint32_t McStream::Request(uint64_t value, uint32_t request, void* pointer, uint32_t size)
{
    return m_object ? m_object->request(m_object, value, request, pointer, size) : 1;
}

const void* McStream::RecordPointer(uint32_t request, uint32_t* answer)
{
    const void* record = nullptr;
    const uint32_t result = Request(0, request, &record, sizeof record);
    if (answer)
        *answer = result;
    return result == 0 ? record : nullptr;
}

bool SharedCodecModule::Load()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_library.IsLoaded())
        return true;
    std::string message;
    return m_library.Load(m_name, message);
}

void* SharedCodecModule::Entry(const char* symbol)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_library.GetSymbol(symbol);
}

bool SharedCodecModule::Unload()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_library.Unload();
}
