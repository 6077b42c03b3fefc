// First coded frames of any bytes: the MPEG-2 header scan answers positions
// inside the buffer, and the refinement setters read only within it.
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "CLumriVideoFormat.h"
#include "model/Mpeg2HeaderScanner.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::optional<size_t> found[6];
    const uint32_t result = FindMpeg2Headers(data, size, &found[0], &found[1], &found[2],
                                             &found[3], &found[4], &found[5]);
    for (const auto& f : found) {
        if (f && (result != kMpeg2ScanFound || *f + 4 > size))
            std::abort();
    }
    CLumriVideoFormat format;
    format.SetCodec(CLumriVideoFormat::kCodecMpeg2Lgop);
    format.SetScan(CLumriVideoFormat::kScanProgressive);
    format.SetDataFromMPEGFrame(data, static_cast<uint32_t>(size));
    format.SetDataFromDNxHDFrame(data, static_cast<uint32_t>(size));
    std::vector<CodecConfigBox> boxes;
    uint32_t largest = 0;
    CLumriVideoFormat::FindCodecConfigBoxes(data, static_cast<uint32_t>(size), boxes, largest, true);
    for (const auto& box : boxes) {
        if (box.first < data || box.first + box.second > data + size)
            std::abort();
    }
    return 0;
}
