#include "ModuleStream.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace codecmodule {

namespace {

struct Holder
{
    McStreamObject object;
    McFree release;
    ModuleStream* stream;
};

Holder* HolderOf(McStreamObject* object) { return reinterpret_cast<Holder*>(object); }

uint32_t CopyEntry(McStreamObject* object, const uint8_t* data, uint32_t length)
{
    return object ? HolderOf(object)->stream->Copy(data, length) : 0;
}

uint32_t RequestEntry(McStreamObject* object, uint64_t value, uint32_t request, void* pointer, uint32_t size)
{
    return object ? HolderOf(object)->stream->Request(value, request, pointer, size) : 1;
}

void DoneEntry(McStreamObject* object, int32_t flag)
{
    if (object)
        HolderOf(object)->stream->Done(flag);
}

void FreeEntry(McStreamObject* object)
{
    if (!object)
        return;
    Holder* holder = HolderOf(object);
    delete holder->stream;
    McFree release = holder->release;
    if (release)
        release(holder);
    else
        std::free(holder);
}

} // namespace

McStreamObject* MakeStreamObject(McResourceCallback callback, std::unique_ptr<ModuleStream> stream)
{
    auto allocate = callback ? reinterpret_cast<McMalloc>(callback("malloc")) : nullptr;
    auto release = callback ? reinterpret_cast<McFree>(callback("free")) : nullptr;
    // Both from the caller's heap or both from the process heap.
    if (!allocate || !release)
        allocate = nullptr, release = nullptr;
    void* memory = allocate ? allocate(static_cast<int32_t>(sizeof(Holder))) : std::malloc(sizeof(Holder));
    if (!memory || !stream)
        return nullptr;
    auto* holder = static_cast<Holder*>(memory);
    std::memset(holder, 0, sizeof(Holder));
    holder->object.copy = &CopyEntry;
    holder->object.request = &RequestEntry;
    holder->object.done = &DoneEntry;
    holder->object.free = &FreeEntry;
    holder->release = release;
    holder->stream = stream.release();
    return &holder->object;
}

uint32_t AnswerRecord(const void* record, size_t recordSize, void* pointer, uint32_t size)
{
    if (!pointer)
        return 1;
    if (size == sizeof(void*))
    {
        const void* address = record;
        std::memcpy(pointer, &address, sizeof address);
        return 0;
    }
    std::memcpy(pointer, record, std::min<size_t>(size, recordSize));
    return 0;
}

} // namespace codecmodule
