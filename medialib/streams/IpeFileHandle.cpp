#include "streams/IpeFileHandle.h"
#include "streams/IpeHttpSource.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <map>
#include <vector>

#include "core/KuFileExtents.h"
#include "core/Utf8Text.h"
#include "fs/FileSystem.h"
#include "fs/KuFileOperations.h"
#include "fs/KuPath.h"
#include "streams/IpeRemoteFile.h"

namespace {

std::atomic<int64_t> g_lengthCachePeriod{3000000};

constexpr int32_t kDefaultAlignment = 4096;

// Where an archive file lies when it spans two or more media: its runs in
// file order, the medium of the last read and where that read ended. Keyed
// by the file's descriptor; opens, reads and closes of every archive
// handle change it, under its lock.
struct MediumRuns
{
    std::vector<KuFileMediumRun> runs;
    int32_t currentMedium = -1;
    int64_t lastEnd = 0;
};
std::mutex g_archiveLock;
std::map<int, MediumRuns> g_archiveRuns;
IpeMediumChangeHook g_mediumChangeHook;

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

// The medium of the run that holds the end of the read, -1 when none does.
int32_t MediumAt(const std::vector<KuFileMediumRun>& runs, int64_t end)
{
    int64_t start = 0;
    for (const KuFileMediumRun& run : runs) {
        if (end >= start && end <= start + run.length)
            return run.medium;
        start += run.length;
    }
    return -1;
}

bool ReadArchiveFile(IpeFileHandle* handle, void* buffer, uint64_t offset, uint32_t size, uint32_t* delivered,
                     IpeOverlapped* overlapped)
{
    int32_t medium = -1;
    IpeMediumChangeHook hook;
    bool change = false;
    {
        std::lock_guard<std::mutex> hold(g_archiveLock);
        auto found = g_archiveRuns.find(handle->fd);
        if (found == g_archiveRuns.end())
            return ReadLocalFile(handle, buffer, offset, size, delivered, overlapped);
        medium = MediumAt(found->second.runs, static_cast<int64_t>(offset + size));
        change = found->second.currentMedium != -1 && found->second.currentMedium != medium;
        hook = g_mediumChangeHook;
    }
    if (change && hook)
        hook(1, medium);
    const bool read = ReadLocalFile(handle, buffer, offset, size, delivered, overlapped);
    if (change && hook)
        hook(0, medium);
    std::lock_guard<std::mutex> hold(g_archiveLock);
    auto found = g_archiveRuns.find(handle->fd);
    if (found != g_archiveRuns.end()) {
        found->second.currentMedium = medium;
        found->second.lastEnd = static_cast<int64_t>(offset + size);
    }
    return read;
}

IpeFileHandle* OpenArchiveFile(const char16_t* path, bool unbuffered)
{
    IpeFileHandle* handle = OpenLocalFile(path, unbuffered);
    if (!handle)
        return nullptr;
    handle->kind = kIpeArchiveFile;
    std::vector<KuFileMediumRun> runs;
    if (KuGetFileMediumRuns(_KuString(path), runs) == 0 && runs.size() >= 2) {
        std::lock_guard<std::mutex> hold(g_archiveLock);
        g_archiveRuns[handle->fd] = MediumRuns{std::move(runs), -1, 0};
    }
    return handle;
}

IpeFileHandle* OpenRemoteFile(const char16_t* path)
{
    std::shared_ptr<IpeRemoteFile> remote = IpeRemoteOpen(_KuString(path));
    if (!remote)
        return nullptr;
    auto* handle = new IpeFileHandle;
    handle->remote = std::move(remote);
    handle->alignment = 1;
    handle->kind = kIpeRemote;
    handle->locked = true;
    return handle;
}

IpeFileHandle* OpenFtpFile(const char16_t* path)
{
    auto ftp = std::make_shared<LibFtpObject>();
    ftp->path = path;
    ftp->size = KuFileSizeOrZero(ftp->path);
    if (ftp->size > 0) {
        ftp->stream = KuOpenInputStream(ftp->path);
        if (!ftp->stream || !ftp->stream->good())
            ftp->size = 0;
    }
    if (ftp->size <= 0)
        return nullptr;
    auto* handle = new IpeFileHandle;
    handle->ftp = std::move(ftp);
    handle->alignment = 1;
    handle->kind = kIpeFtp;
    handle->locked = true;
    // The size stands for the life of the handle.
    handle->length = handle->ftp->size;
    return handle;
}

bool ReadFtpFile(IpeFileHandle* handle, void* buffer, uint64_t offset, uint32_t size, uint32_t* delivered)
{
    std::istream& stream = *handle->ftp->stream;
    stream.clear();
    if (!buffer || size == 0) {
        stream.seekg(static_cast<std::streamoff>(offset + size));
        return true;
    }
    stream.seekg(static_cast<std::streamoff>(offset));
    stream.read(static_cast<char*>(buffer), size);
    const std::streamsize got = stream.gcount();
    if (delivered)
        *delivered = static_cast<uint32_t>(got);
    return got > 0;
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
    case kIpeHttp:
        return HttpFileLength(handle);
    case kIpeRemote:
        return IpeRemoteLength(*handle->remote);
    case kIpeFtp:
        return handle->ftp->size;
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
    IpeFileHandle* handle = nullptr;
    if (StartsWith(path, u"http:") || StartsWith(path, u"https:")) {
        handle = OpenHttpFile(path);
    } else if (StartsWith(path, u"ipe:")) {
        handle = OpenRemoteFile(path);
    } else if (StartsWith(path, u"ftp:")) {
        handle = OpenFtpFile(path);
    } else {
        _KuString root;
        uint32_t fileSystemKind = kFsUnknown;
        if (KuGetRootPath(_KuString(path), root) >= 0)
            KuGetFileSystemKind(root, fileSystemKind);
        handle = fileSystemKind == kFsRbkUdf ? OpenArchiveFile(path, unbuffered) : OpenLocalFile(path, unbuffered);
    }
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
        return ReadLocalFile(handle, buffer, offset, size, delivered, overlapped);
    case kIpeArchiveFile:
        return ReadArchiveFile(handle, buffer, offset, size, delivered, overlapped);
    case kIpeHttp:
        return ReadHttpFile(handle, buffer, offset, size, delivered);
    case kIpeRemote:
        return IpeRemoteRead(*handle->remote, buffer, offset, size, delivered);
    case kIpeFtp:
        return ReadFtpFile(handle, buffer, offset, size, delivered);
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
        return CloseLocalFile(handle);
    case kIpeArchiveFile: {
        std::lock_guard<std::mutex> hold(g_archiveLock);
        g_archiveRuns.erase(handle->fd);
    }
        return CloseLocalFile(handle);
    case kIpeHttp:
        return CloseHttpFile(handle);
    case kIpeRemote:
        IpeRemoteClose(*handle->remote);
        delete handle;
        return true;
    case kIpeFtp:
        delete handle;
        return true;
    default:
        return false;
    }
}

void IpeSetMediumChangeHook(IpeMediumChangeHook hook)
{
    std::lock_guard<std::mutex> hold(g_archiveLock);
    g_mediumChangeHook = std::move(hook);
}

std::size_t IpeArchiveRunEntries()
{
    std::lock_guard<std::mutex> hold(g_archiveLock);
    return g_archiveRuns.size();
}
