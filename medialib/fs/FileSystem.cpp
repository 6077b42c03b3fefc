#include "fs/FileSystem.h"

#include <cerrno>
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
