// The stream object of a codec module over its C++ stream: the function
// table at the fixed offsets, allocated through the module's heap functions
// (the caller's resource callback), destroyed by done then free.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "decoders/CodecModuleRecords.h"

#define CODEC_MODULE_API extern "C" __attribute__((visibility("default")))

namespace codecmodule {

class ModuleStream
{
public:
    virtual ~ModuleStream() = default;
    // Bytes taken; null data with length 0 marks the end of the data.
    virtual uint32_t Copy(const uint8_t* data, uint32_t length) = 0;
    virtual uint32_t Request(uint64_t value, uint32_t request, void* pointer, uint32_t size) = 0;
    virtual void Done(int32_t) {}
};

// Null when the heap refuses.
McStreamObject* MakeStreamObject(McResourceCallback callback, std::unique_ptr<ModuleStream> stream);

// Answers a record request: a pointer to the record when size is the size of
// a pointer, else a copy of up to size bytes. 0, or 1 without a pointer.
uint32_t AnswerRecord(const void* record, size_t recordSize, void* pointer, uint32_t size);

} // namespace codecmodule
