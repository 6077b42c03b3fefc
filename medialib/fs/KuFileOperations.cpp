#include "fs/KuFileOperations.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/Utf8Text.h"
#include "fs/FileSystem.h"
#include "fs/KuFileSystemManager.h"
#include "fs/KuFsResultCodes.h"
#include "fs/KuNetStream.h"
#include "fs/KuPath.h"
#include "fs/KuVolumeProvider.h"

namespace fsys = std::filesystem;

namespace {

constexpr uint8_t kProviderOpenMode = 1;

std::string Narrow(const _KuString& path)
{
    return ToUtf8(path);
}

// A provider's "device gone" answer ejects its volume.
HRESULT EjectWhenGone(HRESULT result, const _KuString& path)
{
    if (result == KU_E_DEVICE_GONE)
        KuEjectVolume(path);
    return result;
}

bool IsVolumeRoot(const _KuString& path)
{
    _KuString root;
    return KuGetRootPath(path, root) >= 0 && root == path;
}

bool StatPath(const _KuString& path, struct stat& st)
{
    const std::string narrow = Narrow(path);
    return !narrow.empty() && ::stat(narrow.c_str(), &st) == 0;
}

// What this machine can open: the whole path and each name within its limits.
bool WithinPathLimits(const std::string& path)
{
    if (path.size() >= PATH_MAX)
        return false;
    const std::size_t cut = path.find_last_of('/');
    const std::size_t nameLength = cut == std::string::npos ? path.size() : path.size() - cut - 1;
    return nameLength <= NAME_MAX;
}

bool StartsWithDot(const _KuString& path)
{
    const _KuString name = KuGetFileName(path);
    return !name.empty() && name[0] == u'.' && name != u"." && name != u"..";
}

// Copies every byte of one stream into the other until the input ends.
HRESULT CopyStreams(std::istream& in, std::ostream& out)
{
    std::vector<char> block(1 << 20);
    while (in) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        const std::streamsize got = in.gcount();
        if (got > 0)
            out.write(block.data(), got);
        if (!out)
            break;
    }
    out.flush();
    return out.good() ? KU_S_OK : KU_E_FS_COPY;
}

bool WriteAll(int fd, const char* data, std::size_t length)
{
    while (length > 0) {
        const ssize_t n = ::write(fd, data, length);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

// The file system's copy: the target must not exist; a failed copy removes
// what it wrote. With toDisk the copy is flushed to the disk and its size
// checked before it counts as done.
HRESULT CopyLocalFile(const std::string& from, const std::string& to, bool toDisk)
{
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return KU_E_FS_COPY;
    struct stat st {};
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        return KU_E_FS_COPY;
    }
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777);
    if (out < 0) {
        ::close(in);
        return KU_E_FS_COPY;
    }
    bool ok = true;
    off_t remaining = st.st_size;
    bool kernelCopy = true;
    std::vector<char> block;
    while (ok && remaining > 0) {
        if (kernelCopy) {
            const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, static_cast<std::size_t>(remaining), 0);
            if (n > 0) {
                remaining -= n;
                continue;
            }
            if (n == 0)
                break;
            if (errno == EINTR)
                continue;
            if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
                ok = false;
                break;
            }
            kernelCopy = false;
            block.resize(1 << 20);
        }
        const ssize_t n = ::read(in, block.data(), block.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        ok = WriteAll(out, block.data(), static_cast<std::size_t>(n));
        remaining -= n;
    }
    // Further bytes of a file that grows while it is copied.
    if (ok && !kernelCopy) {
        ssize_t n;
        while ((n = ::read(in, block.data(), block.size())) > 0 && ok)
            ok = WriteAll(out, block.data(), static_cast<std::size_t>(n));
    }
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(out, times);
    if (ok && toDisk) {
        struct stat written {};
        ok = ::fsync(out) == 0 && ::fstat(out, &written) == 0 && written.st_size >= st.st_size;
    }
    ::close(in);
    if (::close(out) != 0)
        ok = false;
    if (!ok) {
        ::unlink(to.c_str());
        return KU_E_FS_COPY;
    }
    return KU_S_OK;
}

HRESULT CopyFileTo(const _KuString& source, const _KuString& target, bool failIfExists, bool toDisk)
{
    if (KuFileExists(target)) {
        if (failIfExists)
            return KU_E_FAIL;
        const HRESULT deleted = KuDeleteFile(target);
        if (deleted < 0)
            return deleted;
    }
    if (const auto provider = KuGetVolumeProvider(source)) {
        KuNetStream in(provider, source, kProviderOpenMode);
        if (!in.good())
            return KU_E_FS_NOT_FOUND;
        const std::shared_ptr<std::ostream> out = KuOpenOutputStream(target);
        if (!out || !out->good())
            return KU_E_FS_COPY;
        return CopyStreams(in, *out);
    }
    if (const auto provider = KuGetVolumeProvider(target)) {
        const std::shared_ptr<std::istream> in = KuOpenInputStream(source);
        if (!in || !in->good())
            return KU_E_FS_NOT_FOUND;
        KuNetOStream out(provider, target, kProviderOpenMode);
        if (!out.good())
            return KU_E_FS_COPY;
        return CopyStreams(*in, out);
    }
    return CopyLocalFile(Narrow(source), Narrow(target), toDisk);
}

// Percent-encodes a path for a trash information file.
std::string EncodePath(const std::string& path)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string TrashFolder()
{
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && *data)
        return std::string(data) + "/Trash";
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + "/.local/share/Trash";
}

} // namespace

bool KuFileExists(const _KuString& path)
{
    if (KuIsUrl(path))
        return true;
    if (const auto provider = KuGetVolumeProvider(path)) {
        if (IsVolumeRoot(path))
            return false;
        bool exists = false;
        if (EjectWhenGone(provider->FileExists(path, exists), path) < 0)
            return false;
        return exists;
    }
    const std::string narrow = Narrow(path);
    if (!WithinPathLimits(narrow))
        return false;
    struct stat st {};
    return !narrow.empty() && ::stat(narrow.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool KuPathExists(const _KuString& path)
{
    if (KuIsUrl(path))
        return true;
    if (const auto provider = KuGetVolumeProvider(path)) {
        if (IsVolumeRoot(path))
            return true;
        bool exists = false;
        if (EjectWhenGone(provider->FolderExists(path, exists), path) < 0)
            return false;
        return exists;
    }
    struct stat st {};
    return StatPath(path, st);
}

bool KuIsFolder(const _KuString& path)
{
    if (const auto provider = KuGetVolumeProvider(path)) {
        bool exists = false;
        if (EjectWhenGone(provider->FolderExists(path, exists), path) < 0)
            return false;
        return exists;
    }
    struct stat st {};
    return StatPath(path, st) && S_ISDIR(st.st_mode);
}

bool KuIsDeviceFile(const _KuString& path)
{
    const auto provider = KuGetVolumeProvider(path);
    if (!provider)
        return false;
    bool folder = false;
    if (EjectWhenGone(provider->FolderExists(path, folder), path) < 0)
        return false;
    return !folder;
}

bool KuIsFolderEmpty(const _KuString& folder)
{
    if (const auto provider = KuGetVolumeProvider(folder)) {
        std::vector<_KuString> files, folders;
        provider->List(KuAddTrailingBackslash(folder), _KuString(), files, folders);
        return files.empty() && folders.empty();
    }
    struct stat st {};
    if (!StatPath(folder, st))
        return false;
    if (!S_ISDIR(st.st_mode))
        return st.st_size == 0;
    std::error_code error;
    fsys::directory_iterator entries(Narrow(folder), error);
    // A folder that cannot be read counts as not empty, so nothing removes it.
    return !error && entries == fsys::directory_iterator();
}

bool KuHasReadOnlyAttribute(const _KuString& path)
{
    struct stat st {};
    return StatPath(path, st) && (st.st_mode & S_IWUSR) == 0;
}

bool KuIsFileReadOnly(const _KuString& path)
{
    if (KuGetVolumeProvider(path))
        return false;
    return KuFileExists(path) && KuHasReadOnlyAttribute(path);
}

bool KuIsPathReadOnly(const _KuString& path)
{
    return KuPathExists(path) && KuHasReadOnlyAttribute(path);
}

bool KuIsHidden(const _KuString& path)
{
    struct stat st {};
    return StatPath(path, st) && StartsWithDot(path);
}

bool KuSetReadOnly(const _KuString& path, bool readOnly)
{
    struct stat st {};
    if (StatPath(path, st)) {
        const mode_t mode = readOnly ? (st.st_mode & ~(S_IWUSR | S_IWGRP | S_IWOTH)) : (st.st_mode | S_IWUSR);
        ::chmod(Narrow(path).c_str(), mode & 07777);
    }
    return true;
}

bool KuSetFileReadOnly(const _KuString& path, bool readOnly)
{
    if (!KuFileExists(path))
        return false;
    return KuSetReadOnly(path, readOnly);
}

HRESULT KuGetFileSize(const _KuString& path, int64_t& size)
{
    if (KuIsUrl(path)) {
        size = 0;
        return KU_S_OK;
    }
    if (const auto provider = KuGetVolumeProvider(path))
        return provider->GetFileSize(path, size);
    struct stat st {};
    if (!KuFileExists(path) || !StatPath(path, st))
        return KU_E_FS_NOT_FOUND;
    size = st.st_size;
    return KU_S_OK;
}

int64_t KuFileSizeOrZero(const _KuString& path)
{
    int64_t size = 0;
    return KuGetFileSize(path, size) < 0 ? 0 : size;
}

HRESULT KuGetLastWriteTime(const _KuString& path, int64_t& time)
{
    time = 0;
    if (KuIsUrl(path))
        return KU_S_OK;
    if (const auto provider = KuGetVolumeProvider(path))
        return provider->GetLastWriteTime(path, time) < 0 ? KU_E_FS_NOT_FOUND : KU_S_OK;
    struct stat st {};
    if (!KuFileExists(path) || !StatPath(path, st))
        return KU_E_FS_NOT_FOUND;
    time = st.st_mtim.tv_sec;
    return KU_S_OK;
}

int64_t KuLastWriteTimeOrZero(const _KuString& path)
{
    int64_t time = 0;
    return KuGetLastWriteTime(path, time) < 0 ? 0 : time;
}

int64_t KuGetCreationTime(const _KuString& path)
{
    if (KuIsUrl(path))
        return 0;
    if (const auto provider = KuGetVolumeProvider(path)) {
        int64_t time = 0;
        return provider->GetLastWriteTime(path, time) < 0 ? 0 : time;
    }
    struct stat st {};
    return StatPath(path, st) ? st.st_ctim.tv_sec : 0;
}

HRESULT KuGetFileInfo(const _KuString& path, KuFileInfo& info)
{
    if (const auto provider = KuGetVolumeProvider(path)) {
        info = KuFileInfo();
        if (provider->GetLastWriteTime(path, info.modified) < 0)
            return KU_E_FS_NOT_FOUND;
        if (provider->GetFileSize(path, info.size) < 0 || info.size == -1)
            info.isFolder = true;
        return KU_S_OK;
    }
    struct stat st {};
    if (!StatPath(path, st))
        return KU_E_FS_NOT_FOUND;
    info.isFolder = S_ISDIR(st.st_mode);
    info.size = info.isFolder ? 0 : st.st_size;
    info.hidden = StartsWithDot(path);
    info.modified = st.st_mtim.tv_sec;
    return KU_S_OK;
}

HRESULT KuTouchFile(const _KuString& path)
{
    if (!KuFileExists(path))
        return KU_E_FS_NOT_FOUND;
    ::utimensat(AT_FDCWD, Narrow(path).c_str(), nullptr, 0);
    return KU_S_OK;
}

bool KuFindFileName(const _KuString& path, _KuString& name)
{
    if (const auto provider = KuGetVolumeProvider(path)) {
        bool found = false;
        provider->FindFile(path, found, name);
        return found;
    }
    struct stat st {};
    if (StatPath(path, st)) {
        name = KuGetFileName(path);
        return !name.empty();
    }
    // Names are told apart by letter case here; find the one stored on disk
    // that differs only in case, as the caller may have it written.
    const _KuString folder = KuGetParentFolder(path);
    const _KuString wanted = KuToUpperPath(KuGetFileName(path));
    if (wanted.empty())
        return false;
    std::error_code error;
    for (const fsys::directory_entry& entry :
         fsys::directory_iterator(folder.empty() ? std::string(".") : Narrow(folder), error)) {
        const _KuString stored = FromUtf8(entry.path().filename().string());
        if (KuToUpperPath(stored) == wanted) {
            name = stored;
            return true;
        }
    }
    return false;
}

HRESULT KuCopyFile(const _KuString& source, const _KuString& target, bool failIfExists)
{
    return CopyFileTo(source, target, failIfExists, false);
}

HRESULT KuCopyNewFile(const _KuString& source, const _KuString& target, bool overwrite)
{
    if (KuFileExists(target))
        return KU_E_FS_EXISTS;
    if (overwrite)
        ::unlink(Narrow(target).c_str());
    return CopyLocalFile(Narrow(source), Narrow(target), false);
}

HRESULT KuMoveFile(const _KuString& source, const _KuString& target)
{
    _KuString sourceRoot, targetRoot;
    KuGetRootPath(source, sourceRoot);
    KuGetRootPath(target, targetRoot);
    if (sourceRoot == targetRoot)
        return KuRenameFile(source, target, false);
    const HRESULT copied = CopyFileTo(source, target, false, true);
    if (copied < 0)
        return copied;
    return KuDeleteFile(source);
}

HRESULT KuRenameFile(const _KuString& source, const _KuString& target, bool failIfExists)
{
    if (failIfExists && KuFileExists(target))
        return KU_E_FS_EXISTS;
    if (const auto provider = KuGetVolumeProvider(source))
        return EjectWhenGone(provider->Rename(source, target), source);
    const std::string from = Narrow(source);
    const std::string to = Narrow(target);
    if (!failIfExists)
        return ::rename(from.c_str(), to.c_str()) == 0 ? KU_S_OK : KU_E_FAIL;
    // The target is refused by the rename itself, so nobody can slip one in
    // between a check and the rename.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return KU_S_OK;
    if (errno == EEXIST)
        return KU_E_FS_EXISTS;
    if (errno != EINVAL && errno != ENOSYS)
        return KU_E_FAIL;
    // A file system without the no-replace rename: a hard link refuses an
    // existing target just as well.
    if (::link(from.c_str(), to.c_str()) != 0)
        return errno == EEXIST ? KU_E_FS_EXISTS : KU_E_FAIL;
    ::unlink(from.c_str());
    return KU_S_OK;
}

HRESULT KuDeleteFile(const _KuString& path)
{
    if (const auto provider = KuGetVolumeProvider(path))
        return provider->DeleteFile(path);
    std::error_code error;
    const bool removed = fsys::remove(Narrow(path), error);
    if (error)
        return error.value() == ENOENT ? KU_S_FALSE : KU_E_FAIL;
    return removed ? KU_S_OK : KU_E_FAIL;
}

HRESULT KuMoveToRecycleBin(const _KuString& path)
{
    const std::string from = Narrow(path);
    struct stat st {};
    if (from.empty() || ::lstat(from.c_str(), &st) != 0)
        return KU_E_FAIL;
    std::error_code error;
    const std::string absolute = fsys::absolute(from, error).lexically_normal().string();
    const std::string trash = TrashFolder();
    fsys::create_directories(trash + "/files", error);
    fsys::create_directories(trash + "/info", error);
    const std::string base = fsys::path(absolute).filename().string();
    char when[32];
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    ::localtime_r(&now, &local);
    std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%S", &local);
    // The information file reserves the name in the trash.
    for (int attempt = 1; attempt <= 1000; ++attempt) {
        const std::string name = attempt == 1 ? base : base + "." + std::to_string(attempt);
        const std::string info = trash + "/info/" + name + ".trashinfo";
        const int fd = ::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return KU_E_FAIL;
        }
        const std::string text = "[Trash Info]\nPath=" + EncodePath(absolute) + "\nDeletionDate=" + when + "\n";
        const bool written = WriteAll(fd, text.data(), text.size());
        ::close(fd);
        const std::string into = trash + "/files/" + name;
        if (written && KuMoveFile(FromUtf8(from), FromUtf8(into)) >= 0 && ::lstat(from.c_str(), &st) != 0)
            return KU_S_OK;
        ::unlink(info.c_str());
        return KU_E_FAIL;
    }
    return KU_E_FAIL;
}

HRESULT KuCreateFolder(const _KuString& path)
{
    if (const auto provider = KuGetVolumeProvider(path))
        return EjectWhenGone(provider->CreateFolder(path), path);
    if (KuPathExists(path))
        return KU_S_OK;
    std::error_code error;
    fsys::create_directories(Narrow(path), error);
    return error ? KU_E_FS_COPY : KU_S_OK;
}

HRESULT KuRemoveFolder(const _KuString& folder, bool onlyIfEmpty)
{
    if (!KuPathExists(folder))
        return KU_S_OK;
    if (const auto provider = KuGetVolumeProvider(folder))
        return provider->RemoveFolder(folder);
    KuStopFolderWatchesUnder(folder);
    if (onlyIfEmpty && !KuIsFolderEmpty(folder))
        return KU_S_OK;
    std::error_code error;
    fsys::remove_all(Narrow(folder), error);
    return KuPathExists(folder) ? KU_E_FAIL : KU_S_OK;
}

HRESULT KuCopyFolder(const _KuString& source, const _KuString& target, int mode)
{
    HRESULT result = KuPathExists(source) ? KU_S_OK : KU_E_FS_NOT_FOUND;
    if (result != KU_S_OK)
        return result;
    if (!KuPathExists(target)) {
        std::error_code error;
        if (!fsys::create_directory(Narrow(target), error))
            return KU_E_FAIL;
    } else if (mode == 1) {
        return KU_E_FAIL;
    }
    std::error_code error;
    fsys::directory_iterator entries(Narrow(source), error);
    for (; !error && entries != fsys::directory_iterator() && result >= 0; entries.increment(error)) {
        const _KuString name = FromUtf8(entries->path().filename().string());
        const _KuString from = KuCombinePath(source, name, false);
        const _KuString to = KuCombinePath(target, name, false);
        std::error_code kindError;
        if (entries->is_directory(kindError))
            result = KuCopyFolder(from, to, mode);
        else if (KuPathExists(to))
            continue;
        else
            result = KuCopyFile(from, to, mode == 1);
    }
    return error ? KU_E_FAIL : result;
}

std::shared_ptr<std::istream> KuOpenInputStream(const _KuString& path)
{
    if (const auto provider = KuGetVolumeProvider(path))
        return std::make_shared<KuNetStream>(provider, path, kProviderOpenMode);
    return std::make_shared<std::ifstream>(Narrow(path), std::ios::in | std::ios::binary);
}

std::shared_ptr<std::ostream> KuOpenOutputStream(const _KuString& path)
{
    if (const auto provider = KuGetVolumeProvider(path))
        return std::make_shared<KuNetOStream>(provider, path, kProviderOpenMode);
    return std::make_shared<std::ofstream>(Narrow(path), std::ios::out | std::ios::binary | std::ios::trunc);
}
