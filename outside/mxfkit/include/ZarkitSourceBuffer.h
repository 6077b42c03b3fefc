// Bytes of one essence element as a handler kept them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zarkit {

class ZarkitSourceBuffer {
public:
    virtual ~ZarkitSourceBuffer() = default;
    // The first byte; null when the buffer is empty.
    virtual const uint8_t *data() const = 0;
    virtual size_t size() const = 0;
};

} // namespace zarkit
