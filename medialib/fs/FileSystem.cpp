#include "fs/FileSystem.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/statfs.h>

#include "core/Utf8Text.h"

int32_t KuGetRootPath(const _KuString& path, _KuString& root)
{
    root.clear();
    std::string current = ToUtf8(path);
    struct stat st {};
    if (current.empty() || ::stat(current.c_str(), &st) != 0)
        return -1;
    const dev_t device = st.st_dev;
    // Climb while the parent folder lies on the same device.
    for (;;) {
        while (current.size() > 1 && current.back() == '/')
            current.pop_back();
        const std::string::size_type slash = current.rfind('/');
        if (slash == std::string::npos)
            break;
        const std::string parent = slash == 0 ? "/" : current.substr(0, slash);
        struct stat parentStat {};
        if (::stat(parent.c_str(), &parentStat) != 0 || parentStat.st_dev != device)
            break;
        if (parent == current)
            break;
        current = parent;
    }
    if (current.empty() || current[0] != '/')
        return -1;
    if (current.back() != '/')
        current += '/';
    AssignWideFromNarrow(root, current.c_str());
    return 0;
}

int32_t KuGetFileSystemKind(const _KuString& root, uint32_t& /*kind*/)
{
    // The volume answers, but none of its kinds has a name of the table
    // here, so the caller's preset stands.
    struct statfs info {};
    const std::string narrow = ToUtf8(root);
    if (::statfs(narrow.c_str(), &info) != 0)
        return -errno;
    return 0;
}

int64_t KuFileSizeOrZero(const _KuString& path)
{
    struct stat st {};
    const std::string narrow = ToUtf8(path);
    if (::stat(narrow.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    return st.st_size;
}

bool KuFileExists(const _KuString& path)
{
    if (path.compare(0, 5, u"http:") == 0 || path.compare(0, 6, u"https:") == 0)
        return true;
    struct stat st {};
    const std::string narrow = ToUtf8(path);
    return ::stat(narrow.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

namespace {

int32_t ErrorCode(int error)
{
    // The HRESULT form of a system error.
    return static_cast<int32_t>(0x80070000u | (static_cast<uint32_t>(error) & 0xFFFF));
}

} // namespace

int32_t KuMoveFile(const _KuString& source, const _KuString& target)
{
    const std::string from = ToUtf8(source);
    const std::string to = ToUtf8(target);
    if (::rename(from.c_str(), to.c_str()) == 0)
        return 0;
    if (errno != EXDEV)
        return ErrorCode(errno);
    std::error_code error;
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, error);
    if (error)
        return ErrorCode(error.value());
    if (!std::filesystem::remove(from, error))
        return ErrorCode(error ? error.value() : ENOENT);
    return 0;
}

void KuStripUrlQuery(const _KuString& path, _KuString& before, _KuString& after)
{
    const _KuString::size_type mark = path.find(u'?');
    if (mark == _KuString::npos) {
        before = path;
        after.clear();
        return;
    }
    before = path.substr(0, mark);
    after = path.substr(mark + 1);
}
