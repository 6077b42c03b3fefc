#include "core/KuFileExtents.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <stdexcept>

#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/Utf8Text.h"
#include "fileio/KuResultCodes.h"
#include "fs/KuFileOperations.h"

namespace {

constexpr uint32_t kRecordSize = 12;
// More extents than this make the reply a failure, not an allocation.
constexpr uint32_t kMaxExtents = 1u << 20;

std::mutex g_queryLock;
std::mutex g_controlLock;
KuExtentControl g_control;

void PutWord(uint8_t* at, uint32_t value)
{
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
    at[2] = static_cast<uint8_t>(value >> 16);
    at[3] = static_cast<uint8_t>(value >> 24);
}

uint32_t GetWord(const uint8_t* at)
{
    return at[0] | (at[1] << 8) | (at[2] << 16) | (static_cast<uint32_t>(at[3]) << 24);
}

uint32_t Sectors(uint64_t bytes)
{
    return static_cast<uint32_t>(std::min<uint64_t>((bytes + kKuExtentSectorSize - 1) / kKuExtentSectorSize,
                                                    0xFFFFFFFFu));
}

// The file map as the extent reply: the count, then per extent the unit,
// the first sector on the disk and the length in sectors; holes between
// mapped ranges become extents of their own.
bool FileMapControl(const std::string& path, uint8_t* reply, uint32_t size, uint32_t& returned)
{
    std::vector<KuFileMapExtent> map;
    if (!KuQueryFileMap(path, map))
        return false;
    std::vector<KuFileExtent> extents;
    uint64_t at = 0;
    for (const KuFileMapExtent& mapped : map) {
        if (mapped.logical > at)
            extents.push_back(KuFileExtent{0, kKuExtentNoPlace, Sectors(mapped.logical - at)});
        extents.push_back(KuFileExtent{0, static_cast<uint32_t>(mapped.physical / kKuExtentSectorSize),
                                       Sectors(mapped.length)});
        at = mapped.logical + mapped.length;
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && static_cast<uint64_t>(st.st_size) > at)
        extents.push_back(KuFileExtent{0, kKuExtentNoPlace, Sectors(static_cast<uint64_t>(st.st_size) - at)});
    if (size < 4)
        return false;
    PutWord(reply, static_cast<uint32_t>(extents.size()));
    returned = 4;
    for (const KuFileExtent& extent : extents) {
        if (returned + kRecordSize > size)
            break;
        PutWord(reply + returned, extent.unit);
        PutWord(reply + returned + 4, extent.second);
        PutWord(reply + returned + 8, extent.sectors);
        returned += kRecordSize;
    }
    // A reply to a small buffer is as long as the buffer.
    if (returned < size && size == 16)
        returned = 16;
    return true;
}

bool CallControl(const std::string& path, uint8_t* reply, uint32_t size, uint32_t& returned)
{
    KuExtentControl control;
    {
        std::lock_guard<std::mutex> hold(g_controlLock);
        control = g_control;
    }
    returned = 0;
    return control ? control(path, reply, size, returned) : FileMapControl(path, reply, size, returned);
}

} // namespace

bool KuQueryFileMap(const std::string& path, std::vector<KuFileMapExtent>& extents)
{
    extents.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    constexpr uint32_t kBatch = 256;
    std::vector<uint8_t> buffer(sizeof(fiemap) + kBatch * sizeof(fiemap_extent));
    uint64_t start = 0;
    bool ok = true;
    for (;;) {
        std::fill(buffer.begin(), buffer.end(), 0);
        auto* request = reinterpret_cast<fiemap*>(buffer.data());
        request->fm_start = start;
        request->fm_length = FIEMAP_MAX_OFFSET - start;
        request->fm_flags = FIEMAP_FLAG_SYNC;
        request->fm_extent_count = kBatch;
        if (::ioctl(fd, FS_IOC_FIEMAP, request) != 0) {
            ok = false;
            break;
        }
        if (request->fm_mapped_extents == 0)
            break;
        bool last = false;
        for (uint32_t i = 0; i < request->fm_mapped_extents && i < kBatch; ++i) {
            const fiemap_extent& e = request->fm_extents[i];
            extents.push_back(KuFileMapExtent{e.fe_logical, e.fe_physical, e.fe_length, e.fe_flags});
            start = e.fe_logical + e.fe_length;
            last = last || (e.fe_flags & FIEMAP_EXTENT_LAST);
        }
        if (last || extents.size() > kMaxExtents)
            break;
    }
    ::close(fd);
    return ok;
}

void KuSetExtentControl(KuExtentControl control)
{
    std::lock_guard<std::mutex> hold(g_controlLock);
    g_control = std::move(control);
}

void KuGetFileExtents(const _KuString& path, std::vector<KuFileExtent>& extents)
{
    extents.clear();
    const std::string narrow = ToUtf8(path);
    uint8_t head[16] = {};
    uint32_t returned = 0;
    if (!CallControl(narrow, head, sizeof head, returned))
        throw std::logic_error("failed to ::DeviceIoControl()");
    if (returned != sizeof head)
        throw std::logic_error("integrity violation");
    const uint32_t count = GetWord(head);
    // The count is checked before anything is sized by it.
    if (count > kMaxExtents)
        throw std::logic_error("integrity violation");
    const uint32_t size = 4 + kRecordSize * count;
    std::vector<uint8_t> reply(size, 0);
    if (!CallControl(narrow, reply.data(), size, returned))
        throw std::logic_error("failed to ::DeviceIoControl()");
    if (returned != size)
        throw std::logic_error("integrity violation");
    const uint32_t listed = std::min(GetWord(reply.data()), count);
    for (uint32_t i = 0; i < listed; ++i) {
        const uint8_t* record = reply.data() + 4 + kRecordSize * i;
        extents.push_back(KuFileExtent{GetWord(record), GetWord(record + 4), GetWord(record + 8)});
    }
}

HRESULT KuGetFileSegments(const _KuString& path, std::vector<KuFileSegment>& segments)
{
    segments.clear();
    uint64_t remaining = static_cast<uint64_t>(std::max<int64_t>(0, KuFileSizeOrZero(path)));
    std::vector<KuFileExtent> extents;
    {
        std::lock_guard<std::mutex> hold(g_queryLock);
        try {
            KuGetFileExtents(path, extents);
        } catch (const std::exception&) {
            return KU_E_EXTENT_QUERY;
        }
    }
    bool haveUnit = false;
    uint32_t unit = 0;
    uint64_t bytes = 0;
    for (std::size_t i = 0; i < extents.size(); ++i) {
        const KuFileExtent& extent = extents[i];
        if (haveUnit && unit != extent.unit) {
            segments.push_back(KuFileSegment{unit, bytes});
            bytes = 0;
        }
        const uint64_t length = static_cast<uint64_t>(extent.sectors) * kKuExtentSectorSize;
        bytes += std::min(length, remaining);
        remaining -= std::min(length, remaining);
        if (i + 1 == extents.size()) {
            segments.push_back(KuFileSegment{extent.unit, bytes});
            bytes = 0;
        }
        unit = extent.unit;
        haveUnit = true;
    }
    return KU_S_OK;
}

HRESULT KuGetFileMediumRuns(const _KuString& path, std::vector<KuFileMediumRun>& runs)
{
    runs.clear();
    std::vector<KuFileSegment> segments;
    const HRESULT result = KuGetFileSegments(path, segments);
    for (const KuFileSegment& segment : segments)
        runs.push_back(KuFileMediumRun{static_cast<int32_t>(segment.unit), static_cast<int64_t>(segment.bytes)});
    return result;
}
