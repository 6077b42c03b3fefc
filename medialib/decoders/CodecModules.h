// Loading the outside codec modules by name and driving their stream
// objects: the resource callback that hands them the library's heap
// functions, a holder of one stream object, and process-wide loaders.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "core/KuSharedLibrary.h"
#include "decoders/CodecModuleRecords.h"

// "malloc" and "free": the library's codec heap functions; else null.
void* CodecResourceCallback(const char* name);

// One stream object, destroyed by done then free.
class McStream
{
public:
    McStream() = default;
    explicit McStream(McStreamObject* object) : m_object(object) {}
    ~McStream() { Reset(nullptr); }
    McStream(const McStream&) = delete;
    McStream& operator=(const McStream&) = delete;

    explicit operator bool() const { return m_object != nullptr; }
    void Reset(McStreamObject* object);
    uint32_t Copy(const uint8_t* data, uint32_t length);
    uint32_t Request(uint64_t value, uint32_t request, void* pointer = nullptr, uint32_t size = 0);
    // A record request answered with a pointer to the module's record.
    const void* RecordPointer(uint32_t request, uint32_t* answer = nullptr);

private:
    McStreamObject* m_object = nullptr;
};

// A module loaded once per process with its entry points; the first load
// is serialised.
class SharedCodecModule
{
public:
    explicit SharedCodecModule(const char* name) : m_name(name) {}
    // Loads the module when needed; false when it or the entry is missing.
    bool Load();
    void* Entry(const char* symbol);
    bool IsLoaded() const { return m_library.IsLoaded(); }
    bool Unload();

private:
    const char* m_name;
    std::mutex m_mutex;
    KuSharedLibrary m_library;
};
