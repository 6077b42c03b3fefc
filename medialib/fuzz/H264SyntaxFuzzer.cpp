// The H.264 syntax reader on any bytes: the first byte picks how units are
// framed (Annex B start codes, 1- to 4-byte length fields, or bare units),
// every unit goes into one record as a stream would, then the record's
// derived values and the composition offsets of the same bytes as samples.
// The video format's refinement from a first frame reads the same bytes.
#include <cstdint>
#include <vector>

#include "CLumriVideoFormat.h"
#include "model/BitstreamReader.h"
#include "model/H264Syntax.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const int mode = data[0] % 6; // 0 Annex B, 1-4 length fields, 5 one bare unit
    const uint8_t* bytes = data + 1;
    const size_t count = size - 1;
    H264NalInfo info;
    if (mode == 0) {
        size_t at = 0;
        for (int units = 0; at < count && units < 256; ++units) {
            const size_t next = FindStartCode(bytes + at, count - at);
            const size_t end = next ? at + next : count;
            BitstreamReader reader(bytes + at, end - at, true);
            ParseH264NalUnit(info, reader, 0);
            at = end;
        }
    } else if (mode == 5) {
        info.Parse(bytes, count, -1);
    } else {
        // The first unit initialises, the rest are samples.
        info.Parse(bytes, count, static_cast<int8_t>(mode));
        info.initialised = 1;
        int32_t offset = 0;
        info.GetCompositionOffset(bytes, count, mode, offset);
        info.GetCompositionOffset(bytes, count, mode, offset);
    }
    int32_t w = 0, h = 0;
    info.initialised = 1;
    info.GetCroppedSize(w, h, true);
    uint32_t n = 0, d = 0;
    info.GetSampleAspectRatio(n, d);
    info.GetPictureStructure();
    H264NalInfo other;
    info.IsSamePicture(other);
    H264NalUnitTypeName(info.nal_unit_type);

    // A sample description whose avcC box holds the bytes, and the same
    // bytes as the first frame.
    std::vector<uint8_t> description(16 + 8 + count, 0);
    const uint32_t total = static_cast<uint32_t>(description.size());
    const uint32_t box = static_cast<uint32_t>(8 + count);
    for (int i = 0; i < 4; ++i) {
        description[size_t(i)] = uint8_t(total >> (24 - 8 * i));
        description[16 + size_t(i)] = uint8_t(box >> (24 - 8 * i));
    }
    description[15] = 1;
    description[20] = 'a', description[21] = 'v', description[22] = 'c', description[23] = 'C';
    std::copy(bytes, bytes + count, description.begin() + 24);
    CLumriVideoFormat format;
    format.SetCodecData(description.data(), total);
    format.SetDataFromAVCFrame(bytes, static_cast<uint32_t>(count));
    return 0;
}
