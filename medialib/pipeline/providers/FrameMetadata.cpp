// The frame's own metadata that a frame get adds to its caller's list: the
// time code and user bits of the system item stored in the 512 bytes
// before the frame, and, when the caller asks for it, the camera's shutter
// angle for that frame.
#include <cstring>

#include "CLumriFrameMap.h"
#include "CLumriVideoFormat.h"
#include "IpeByteStream.h"
#include "imaging/Pools.h"
#include "params/IParameterList.h"
#include "params/ParamBuilder.h"
#include "pipeline/providers/FrameProvider.h"

namespace {

const uint8_t kSystemMetadataPack[16] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01,
                                         0x0D, 0x01, 0x03, 0x01, 0x04, 0x01, 0x01, 0x00};
const uint8_t kSystemSchemeElement[16] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01,
                                          0x0D, 0x01, 0x03, 0x01, 0x14, 0x02, 0x01, 0x00};
const uint8_t kPackageMetadataSet[15] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x43, 0x01, 0x01,
                                         0x0D, 0x01, 0x03, 0x01, 0x04, 0x01, 0x03};
const uint8_t kPictureElement[16] = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01,
                                     0x0D, 0x01, 0x03, 0x01, 0x15, 0x01, 0x05, 0x00};
const uint8_t kAncillaryElement[16] = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01,
                                       0x0D, 0x01, 0x03, 0x01, 0x17, 0x01, 0x02, 0x01};
const uint8_t kSoundElement[13] = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x16};
const uint8_t kFillItem[16] = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x02,
                               0x03, 0x01, 0x02, 0x10, 0x01, 0x00, 0x00, 0x00};
const uint8_t kCameraUnitSet[16] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01,
                                    0x0C, 0x02, 0x01, 0x01, 0x02, 0x01, 0x00, 0x00};
const uint8_t kShutterAngleItem[4] = {0x81, 0x08, 0x00, 0x04};

uint32_t Be32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// A read position inside the bytes held; nothing is read past them.
struct Cursor
{
    const uint8_t* bytes;
    uint32_t size;
    uint64_t pos;

    bool Has(uint64_t n) const { return pos + n <= size; }
    bool Matches(const uint8_t* key, uint32_t n) const { return Has(n) && std::memcmp(bytes + pos, key, n) == 0; }

    // A long-form BER length (0x80 to 0x87 and that many bytes).
    bool ReadBerLength(uint64_t& length)
    {
        if (!Has(1))
            return false;
        const uint8_t first = bytes[pos];
        if (first < 0x80 || first > 0x87)
            return false;
        const uint32_t n = first & 0x7F;
        if (!Has(1 + n))
            return false;
        length = 0;
        for (uint32_t i = 0; i < n; ++i)
            length = (length << 8) | bytes[pos + 1 + i];
        pos += 1 + n;
        return true;
    }

    bool FindElement(const uint8_t* key, uint32_t n, uint64_t limit)
    {
        while (pos < limit) {
            if (Matches(key, n))
                return true;
            pos += 16;
            uint64_t length = 0;
            if (!ReadBerLength(length))
                return false;
            pos += length;
        }
        return false;
    }

    // Items: 0x88, a 16-bit length N, then N bytes.
    bool FindMetadataItem(const uint8_t* key)
    {
        pos += 20;
        while (Has(3) && bytes[pos] == 0x88) {
            const uint32_t n = (uint32_t(bytes[pos + 1]) << 8) | bytes[pos + 2];
            pos += 3;
            if (Matches(key, 16))
                return true;
            pos += n;
        }
        return false;
    }

    bool FindLocalItem(const uint8_t* pattern)
    {
        pos += 16;
        uint64_t length = 0;
        if (!ReadBerLength(length))
            return false;
        for (uint64_t i = 0; i < length && Has(4); ++i, ++pos) {
            if (Matches(pattern, 4)) {
                pos += 4;
                return true;
            }
        }
        return false;
    }
};

} // namespace

SystemItemTimecode ParseSystemItem(const uint8_t* bytes, uint32_t size)
{
    SystemItemTimecode out;
    if (size >= 69 && std::memcmp(bytes, kSystemMetadataPack, 16) == 0) {
        if (bytes[19] != 0x39 || bytes[60] != 0x81)
            return out;
        std::memcpy(out.timecode, bytes + 61, 4);
        std::memcpy(out.userBits, bytes + 65, 4);
        out.found = true;
        out.metadataPack = true;
        return out;
    }
    static const uint8_t kSchemeHead[8] = {0x01, 0x02, 0x00, 0x10, 0x00, 0x00, 0x00, 0x01};
    if (size >= 40 && std::memcmp(bytes, kSystemSchemeElement, 16) == 0 && bytes[19] == 0x14 &&
        std::memcmp(bytes + 20, kSchemeHead, 8) == 0 && bytes[31] == 8) {
        std::memcpy(out.timecode, bytes + 32, 4);
        std::memcpy(out.userBits, bytes + 36, 4);
        out.found = true;
    }
    return out;
}

bool FindShutterAngle(const uint8_t* bytes, uint32_t size, uint32_t offset, uint32_t limit, uint32_t& angle)
{
    Cursor cursor{bytes, size, offset};
    if (!cursor.FindElement(kPackageMetadataSet, 15, limit))
        return false;
    if (!cursor.FindMetadataItem(kCameraUnitSet))
        return false;
    if (!cursor.FindLocalItem(kShutterAngleItem) || !cursor.Has(4))
        return false;
    angle = Be32(bytes + cursor.pos);
    return true;
}

namespace {

bool ReadAt(IpeFileHandle* handle, uint64_t offset, uint8_t* to, uint32_t size)
{
    uint32_t delivered = 0;
    return handle && IpeRead(handle, to, offset, size, &delivered, nullptr) && delivered == size;
}

// The shutter angle of an XAVC frame: in the camera acquisition set of its
// ancillary data element, a few elements after the picture.
bool FindShutterAngleInFrame(IpeFileHandle* handle, uint64_t frameStart, uint32_t& angle)
{
    uint8_t head[20];
    if (!ReadAt(handle, frameStart, head, sizeof head) || std::memcmp(head, kPictureElement, 16) != 0)
        return false;
    uint64_t position = frameStart;
    for (int step = 0; step < 19; ++step) {
        if (head[16] != 0x83)
            return false;
        const uint64_t length = (uint64_t(head[17]) << 16) | (uint64_t(head[18]) << 8) | head[19];
        position += 20 + length;
        if (!ReadAt(handle, position, head, sizeof head))
            return false;
        if (std::memcmp(head, kAncillaryElement, 16) == 0) {
            uint8_t block[512];
            if (!ReadAt(handle, position, block, sizeof block))
                return false;
            const uint32_t packets = (uint32_t(block[20]) << 8) | block[21];
            uint32_t start = 22;
            for (uint32_t p = 0; p < packets && start < 480; ++p) {
                const uint32_t next = start + 14 + block[start + 9];
                if (start + 18 + 16 <= sizeof block && std::memcmp(block + start + 18, kCameraUnitSet, 16) == 0) {
                    Cursor cursor{block, sizeof block, start + 18};
                    if (!cursor.FindLocalItem(kShutterAngleItem) || !cursor.Has(4))
                        return false;
                    angle = Be32(block + cursor.pos);
                    return true;
                }
                start = next;
            }
            return false;
        }
        if (std::memcmp(head, kSoundElement, 13) != 0 && std::memcmp(head, kFillItem, 16) != 0)
            return false;
    }
    return false;
}

_KuString HexBytes(const uint8_t (&bytes)[4])
{
    static const char16_t kDigits[] = u"0123456789abcdef";
    _KuString text;
    for (uint8_t b : bytes) {
        text.push_back(kDigits[b >> 4]);
        text.push_back(kDigits[b & 15]);
    }
    return text;
}

int32_t Le32(const uint8_t (&bytes)[4])
{
    return static_cast<int32_t>(uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) |
                                (uint32_t(bytes[3]) << 24));
}

} // namespace

HRESULT IPEFrameProvider::AddFrameMetadata(uint64_t frame, HRESULT fetched, const std::shared_ptr<IParameterList>& list)
{
    if (m_video.empty() || !list)
        return fetched;
    const VideoStreamEntry& entry = m_video[0];
    CLumriFrameMap* map = entry.frameMap;
    if (!entry.format->GetFrameDataHook() || map->GetGopUnitHook() || map->GetGopSplitHook())
        return fetched;
    CLumriFrameIndex index;
    map->GetStreamIndex(frame + entry.firstFrame, index);
    const int64_t position = static_cast<int64_t>(index.GetFrameStart()) - 512;
    if (!m_bufferPool)
        return KU_E_OUTOFMEMORY;
    std::shared_ptr<IBuffer> buffer = m_bufferPool->Allocate(512);
    if (!buffer)
        return KU_E_OUTOFMEMORY;
    auto* bytes = static_cast<uint8_t*>(buffer->Map(kMapWrite));
    if (!bytes || position < 0 || !ReadAt(m_fileHandle, uint64_t(position), bytes, 512)) {
        buffer->Unmap();
        return fetched;
    }
    const SystemItemTimecode item = ParseSystemItem(bytes, 512);
    if (item.found) {
        param_builder::group_param group(list, u"FrameMetadata");
        param_builder::int_param ltc(list, u"LTC");
        ltc.set_value(Le32(item.timecode));
        group.add(ltc);
        param_builder::int_param ub(list, u"UB");
        ub.set_value(Le32(item.userBits));
        group.add(ub);
        param_builder::string_param sltc(list, u"sLTC");
        sltc.set_value(HexBytes(item.timecode));
        group.add(sltc);
        if (item.metadataPack) {
            if (ParameterHandle shutter = list->FindParameter(u"ShutterSpeedAngle")) {
                uint32_t angle = 0;
                const bool found = entry.format->GetCodec() == codec::kXavc
                                       ? FindShutterAngleInFrame(m_fileHandle, index.GetFrameStart(), angle)
                                       : FindShutterAngle(bytes, 512, 77, 484, angle);
                if (found)
                    list->SetIntValue(shutter, static_cast<int32_t>(angle));
                else
                    list->RemoveParameter(shutter);
            }
        }
    }
    buffer->Unmap();
    return fetched;
}
