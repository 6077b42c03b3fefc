#include "streams/IpeFileHandle.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "core/Utf8Text.h"
#include "fs/FileSystem.h"
#include "fs/KuPath.h"

namespace {

std::atomic<int64_t> g_lengthCachePeriod{3000000};

constexpr int32_t kDefaultAlignment = 4096;

int64_t NowMicroseconds()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

bool StartsWith(const char16_t* path, const char16_t* prefix)
{
    for (; *prefix; ++path, ++prefix) {
        if (*path != *prefix)
            return false;
    }
    return true;
}

// Block size of the volume of the path's folder.
int32_t FolderAlignment(const std::string& path)
{
    const std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos)
        return kDefaultAlignment;
    struct statvfs info {};
    if (::statvfs(path.substr(0, slash + 1).c_str(), &info) != 0 || info.f_bsize == 0)
        return kDefaultAlignment;
    return static_cast<int32_t>(info.f_bsize);
}

IpeFileHandle* OpenLocalFile(const char16_t* path, bool unbuffered)
{
    const std::string narrow = ToUtf8(path);
    const int fd = ::open(narrow.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    auto* handle = new IpeFileHandle;
    handle->path = path;
    handle->fd = fd;
    handle->alignment = FolderAlignment(narrow);
    handle->kind = kIpeLocalFile;
    handle->overlapped = unbuffered;
    handle->locked = false;
    return handle;
}

int64_t LocalFileLength(IpeFileHandle* handle)
{
    struct stat st {};
    if (::fstat(handle->fd, &st) != 0)
        return -1;
    return st.st_size;
}

bool ReadLocalFile(IpeFileHandle* handle, void* buffer, uint64_t offset, uint32_t size, uint32_t* delivered,
                   IpeOverlapped* overlapped)
{
    if (handle->overlapped) {
        if (!overlapped)
            return false;
        offset = overlapped->offset;
    }
    if (offset > static_cast<uint64_t>(INT64_MAX))
        return false;
    uint32_t done = 0;
    // pread may stop short of size before the end; keep going until the
    // end of the file or an error.
    while (done < size) {
        const ssize_t n = ::pread(handle->fd, static_cast<uint8_t*>(buffer) + done, size - done,
                                  static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (delivered)
                *delivered = done;
            return false;
        }
        if (n == 0)
            break;
        done += static_cast<uint32_t>(n);
    }
    if (delivered)
        *delivered = done;
    return true;
}

bool CloseLocalFile(IpeFileHandle* handle)
{
    const bool closed = ::close(handle->fd) == 0;
    delete handle;
    return closed;
}

int64_t AskSourceLength(IpeFileHandle* handle)
{
    switch (handle->kind) {
    case kIpeLocalFile:
    case kIpeArchiveFile:
        return LocalFileLength(handle);
    default:
        return -1;
    }
}

} // namespace

std::chrono::microseconds IpeLengthCachePeriod()
{
    return std::chrono::microseconds(g_lengthCachePeriod.load());
}

void IpeSetLengthCachePeriod(std::chrono::microseconds period)
{
    g_lengthCachePeriod.store(period.count());
}

extern "C" KU_STREAMS_API IpeFileHandle* IpeOpen(const char16_t* path, bool unbuffered)
{
    if (!path)
        return nullptr;
    // Network and remote sources are not offered yet: their paths fail.
    if (StartsWith(path, u"http:") || StartsWith(path, u"https:") || StartsWith(path, u"ipe:") ||
        StartsWith(path, u"ftp:"))
        return nullptr;

    _KuString root;
    uint32_t fileSystemKind = kFsUnknown;
    if (KuGetRootPath(_KuString(path), root) >= 0)
        KuGetFileSystemKind(root, fileSystemKind);
    // Files of the optical archive are not offered yet.
    if (fileSystemKind == kFsRbkUdf)
        return nullptr;

    IpeFileHandle* handle = OpenLocalFile(path, unbuffered);
    if (!handle)
        return nullptr;
    if (IpeGetLength(handle) < 0) {
        IpeClose(handle);
        return nullptr;
    }
    return handle;
}

extern "C" KU_STREAMS_API bool IpeRead(IpeFileHandle* handle, void* buffer, uint64_t offset, uint32_t size,
                                       uint32_t* delivered, IpeOverlapped* overlapped)
{
    if (!handle)
        return false;
    std::unique_lock<std::mutex> lock(handle->mutex, std::defer_lock);
    if (handle->locked)
        lock.lock();
    switch (handle->kind) {
    case kIpeLocalFile:
    case kIpeArchiveFile:
        return ReadLocalFile(handle, buffer, offset, size, delivered, overlapped);
    default:
        return false;
    }
}

extern "C" KU_STREAMS_API int64_t IpeGetLength(IpeFileHandle* handle)
{
    if (!handle)
        return -1;
    const int64_t known = handle->length.load();
    const int64_t askedAt = handle->lengthTime.load();
    if (known >= 0 && askedAt > NowMicroseconds() - g_lengthCachePeriod.load())
        return known;

    std::unique_lock<std::mutex> lock(handle->mutex, std::defer_lock);
    if (handle->locked)
        lock.lock();
    const int64_t answer = AskSourceLength(handle);
    // The length never shrinks: a failed query keeps the last good value.
    int64_t stored = handle->length.load();
    while (answer > stored && !handle->length.compare_exchange_weak(stored, answer)) {
    }
    handle->lengthTime.store(NowMicroseconds());
    return handle->length.load();
}

extern "C" KU_STREAMS_API bool IpeClose(IpeFileHandle* handle)
{
    if (!handle)
        return false;
    switch (handle->kind) {
    case kIpeLocalFile:
    case kIpeArchiveFile:
        return CloseLocalFile(handle);
    default:
        return false;
    }
}
