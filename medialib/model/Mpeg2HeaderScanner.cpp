#include "model/Mpeg2HeaderScanner.h"

#include <cstring>

namespace {

enum HeaderKind {
    kSequenceHeader,
    kSequenceExtension,
    kSequenceDisplayExtension,
    kGroupOfPictures,
    kPictureHeader,
    kPictureCodingExtension,
    kKindCount,
    kOther
};

constexpr int kRank[kKindCount] = {1, 2, 3, 4, 6, 8};

constexpr uint8_t kPictureStart = 0x00;
constexpr uint8_t kFirstSlice = 0x01;
constexpr uint8_t kSequenceStart = 0xB3;
constexpr uint8_t kExtensionStart = 0xB5;
constexpr uint8_t kGroupStart = 0xB8;

int PictureCodingType(const uint8_t* header)
{
    return (header[5] >> 3) & 0x07;
}

// Rank of the last kind the caller wants: the scan ends at the first header
// ranking above it.
int LastWantedRank(const std::optional<size_t>* const out[kKindCount])
{
    if (out[kPictureCodingExtension])
        return 6;
    if (out[kPictureHeader])
        return 5;
    if (out[kGroupOfPictures])
        return 3;
    if (out[kSequenceDisplayExtension])
        return 2;
    if (out[kSequenceExtension])
        return 1;
    return 0;
}

// Position of the next 00 00 01 whose four-byte start code fits, or size.
size_t NextStartCode(const uint8_t* data, size_t from, size_t size)
{
    for (size_t i = from; i + 4 <= size; ++i) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1)
            return i;
    }
    return size;
}

} // namespace

size_t GetSequenceHeaderLength(const uint8_t* header, size_t available)
{
    if (available < 12)
        return 12;
    if (header[11] & 0x02) {
        // The intra matrix sits between the two flags, so the second one is
        // 64 bytes further on.
        if (available > 75 && (header[75] & 0x01))
            return 140;
        return 76;
    }
    if (header[11] & 0x01)
        return 76;
    return 12;
}

size_t GetExtraInformationLength(const uint8_t* pictureHeader, size_t fixedLength,
                                 size_t available)
{
    const int type = PictureCodingType(pictureHeader);
    int a;
    size_t firstFlagByte;
    int firstFlagBit;
    switch (type) {
    case 1:
        a = 2, firstFlagByte = 7, firstFlagBit = 2;
        break;
    case 2:
        a = 6, firstFlagByte = 8, firstFlagBit = 6;
        break;
    case 3:
        a = 2, firstFlagByte = 8, firstFlagBit = 2;
        break;
    default:
        return 0;
    }
    if (firstFlagByte >= available || !(pictureHeader[firstFlagByte] & (1u << firstFlagBit)))
        return 0;
    // Flag k + 1 lies 9k - 1 - a bits after the fixed part; the chain covers
    // the bits up to and including the first clear flag.
    size_t k = 1;
    const size_t availableBits = available > fixedLength ? (available - fixedLength) * 8 : 0;
    for (;;) {
        const size_t bit = 9 * k - 1 - static_cast<size_t>(a);
        if (bit >= availableBits)
            break;
        const uint8_t byte = pictureHeader[fixedLength + bit / 8];
        if (!(byte & (0x80u >> (bit % 8))))
            break;
        ++k;
    }
    return (9 * k - static_cast<size_t>(a) + 7) / 8;
}

size_t GetPictureHeaderLength(const uint8_t* header, size_t available)
{
    if (available < 8)
        return 8;
    const int type = PictureCodingType(header);
    size_t fixed = 8;
    if (type == 2 || type == 3) {
        if (available < 9)
            return 9;
        fixed = 9;
    }
    return fixed + GetExtraInformationLength(header, fixed, available);
}

size_t GetSequenceDisplayExtensionLength(const uint8_t* header, size_t available)
{
    if (available < 6)
        return 9;
    return (header[4] & 0x01) ? 12 : 9;
}

size_t GetPictureCodingExtensionLength(const uint8_t* header, size_t available)
{
    if (available < 9)
        return 9;
    return (header[8] & 0x40) ? 11 : 9;
}

uint32_t FindMpeg2Headers(const uint8_t* data, size_t size,
                          std::optional<size_t>* sequenceHeader,
                          std::optional<size_t>* sequenceExtension,
                          std::optional<size_t>* sequenceDisplayExtension,
                          std::optional<size_t>* groupOfPictures,
                          std::optional<size_t>* pictureHeader,
                          std::optional<size_t>* pictureCodingExtension)
{
    std::optional<size_t>* const out[kKindCount] = {sequenceHeader,    sequenceExtension,
                                                    sequenceDisplayExtension, groupOfPictures,
                                                    pictureHeader,     pictureCodingExtension};
    for (auto* o : out) {
        if (o)
            o->reset();
    }
    if (!data)
        return kMpeg2ScanNotFound;

    const int lastWanted = LastWantedRank(out);
    std::optional<size_t> found[kKindCount];
    size_t pos = 0;
    for (;;) {
        pos = NextStartCode(data, pos, size);
        if (pos >= size)
            return kMpeg2ScanNotFound;
        const uint8_t* header = data + pos;
        const size_t remaining = size - pos;
        HeaderKind kind = kOther;
        size_t length = 4;
        switch (header[3]) {
        case kFirstSlice:
            return kMpeg2ScanNotFound;
        case kSequenceStart:
            kind = kSequenceHeader;
            length = GetSequenceHeaderLength(header, remaining);
            break;
        case kGroupStart:
            kind = kGroupOfPictures;
            length = 8;
            break;
        case kPictureStart:
            kind = kPictureHeader;
            length = GetPictureHeaderLength(header, remaining);
            break;
        case kExtensionStart:
            // The extension id is in the byte after the start code; without
            // it the extension cannot be measured.
            if (remaining < 5)
                return kMpeg2ScanTruncated;
            switch (header[4] >> 4) {
            case 1:
                kind = kSequenceExtension;
                length = 10;
                break;
            case 2:
                kind = kSequenceDisplayExtension;
                length = GetSequenceDisplayExtensionLength(header, remaining);
                break;
            case 8:
                kind = kPictureCodingExtension;
                length = GetPictureCodingExtensionLength(header, remaining);
                break;
            default:
                break;
            }
            break;
        default:
            break;
        }
        if (length > remaining)
            return kMpeg2ScanTruncated;
        if (kind != kOther) {
            found[kind] = pos;
            if (kRank[kind] > lastWanted) {
                for (int i = 0; i < kKindCount; ++i) {
                    if (out[i])
                        *out[i] = found[i];
                }
                return kMpeg2ScanFound;
            }
        }
        pos += length;
    }
}

const uint8_t* CopyQuantiserMatrix(uint8_t* destination, const uint8_t* source, int bitShift)
{
    if (bitShift <= 0 || bitShift >= 8) {
        std::memcpy(destination, source, 64);
        return source + 64;
    }
    for (int i = 0; i < 64; ++i) {
        destination[i] = static_cast<uint8_t>((source[i] << bitShift) |
                                              (source[i + 1] >> (8 - bitShift)));
    }
    return source + 64;
}

int DecodeProfileAndLevel(const uint8_t* sequenceExtension, int* profile, int* level)
{
    int p = -1;
    int l = -1;
    int result = -1;
    const int indication = ((sequenceExtension[4] & 0x0F) << 4) | (sequenceExtension[5] >> 4);
    if (indication & 0x80) {
        switch (indication) {
        case 0x82: p = 16, l = 4, result = 0; break;
        case 0x85: p = 16, l = 8, result = 0; break;
        case 0x8A: p = 17, l = 4, result = 0; break;
        case 0x8B: p = 17, l = 6, result = 0; break;
        case 0x8D: p = 17, l = 8, result = 0; break;
        case 0x8E: p = 17, l = 10, result = 0; break;
        default: break;
        }
    } else {
        const int profileCode = (indication >> 4) & 0x07;
        const int levelCode = indication & 0x0F;
        if (profileCode >= 1 && profileCode <= 5) {
            l = levelCode;
            if (levelCode == 4 || levelCode == 6 || levelCode == 8 || levelCode == 10) {
                p = profileCode;
                result = 0;
            }
        }
    }
    if (profile)
        *profile = p;
    if (level)
        *level = l;
    return result;
}
