// The frame of a RAW one-frame file as the thumbnail thread finds it: the
// span handed to the developer lies inside the file's bytes.
#include "FuzzCheck.h"
#include "ThumbnailManager.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kuvo_fuzz::setUpProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RawFrameSpan span;
    if (locateRawFrame(data, size, &span)) {
        FUZZ_CHECK(span.length > 0);
        FUZZ_CHECK(span.offset <= size && span.length <= size - span.offset);
        // Touch both ends so that a span outside the input is caught.
        volatile uint8_t sink = data[span.offset] ^ data[span.offset + span.length - 1];
        (void)sink;
    }
    return 0;
}
