#include "fs/KuFileEnumeration.h"

#include <deque>
#include <filesystem>

#include <sys/stat.h>

#include "core/Utf8Text.h"
#include "fs/KuFsResultCodes.h"
#include "fs/KuPath.h"
#include "fs/KuTextCase.h"
#include "fs/KuVolumeProvider.h"

namespace fsys = std::filesystem;

namespace {

// Listings stop after this many levels, so a loop of links cannot recurse
// without end.
constexpr int kMaxDepth = 256;

_KuString JoinLocal(const _KuString& folder, const _KuString& name)
{
    return KuCombinePath(folder, name, true);
}

// A provider's names are joined to the listed folder with one separator.
_KuString JoinListed(const _KuString& listed, const _KuString& name)
{
    return KuAddTrailingBackslash(listed) + name;
}

_KuString NameOf(const fsys::directory_entry& entry)
{
    return FromUtf8(entry.path().filename().string());
}

bool IsLibraryFile(const _KuString& name)
{
    return KuGetExtension(name) == kKuLibraryExtension;
}

// Hidden (a leading dot) and system entries (sockets, devices, pipes) are
// skipped as the listings skip them.
bool IsSkipped(const _KuString& name, const struct stat& st)
{
    if (!name.empty() && name[0] == u'.')
        return true;
    return !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

bool ExtensionMatches(const _KuString& name, const _KuString& wanted, bool hasExtension, bool ignoreCase)
{
    if (!hasExtension)
        return true;
    _KuString extension = KuGetExtension(name);
    if (ignoreCase)
        KuToLower(extension);
    return extension == wanted;
}

void ListFoldersLocal(const _KuString& folder, bool recursive, std::vector<_KuString>& paths, int depth)
{
    if (depth > kMaxDepth || !KuPathExists(folder))
        return;
    std::error_code error;
    fsys::directory_iterator entries(ToUtf8(folder), error);
    for (; !error && entries != fsys::directory_iterator(); entries.increment(error)) {
        const _KuString path = JoinLocal(folder, NameOf(*entries));
        std::error_code kindError;
        if (entries->is_directory(kindError)) {
            if (recursive)
                ListFoldersLocal(path, true, paths, depth + 1);
            paths.push_back(path);
        } else if (entries->is_regular_file(kindError) && IsLibraryFile(path)) {
            paths.push_back(path);
        }
    }
}

void FindFilesLocal(const _KuString& folder, const _KuString& wanted, bool hasExtension, bool recursive,
                    std::vector<_KuString>& paths, bool ignoreCase, int depth)
{
    if (depth > kMaxDepth || !KuPathExists(folder))
        return;
    std::error_code error;
    fsys::directory_iterator entries(ToUtf8(folder), error);
    for (; !error && entries != fsys::directory_iterator(); entries.increment(error)) {
        const _KuString name = NameOf(*entries);
        const _KuString path = JoinLocal(folder, name);
        std::error_code kindError;
        if (entries->is_regular_file(kindError)) {
            if (ExtensionMatches(name, wanted, hasExtension, ignoreCase))
                paths.push_back(path);
        } else if (recursive && entries->is_directory(kindError)) {
            FindFilesLocal(path, wanted, hasExtension, true, paths, ignoreCase, depth + 1);
        }
    }
}

} // namespace

HRESULT KuListFiles(const _KuString& folder, std::vector<KuFileEntry>& entries, const KuFileNameFilter& filter)
{
    if (const auto provider = KuGetVolumeProvider(folder)) {
        std::vector<_KuString> files, folders;
        provider->List(KuAddTrailingBackslash(folder), _KuString(), files, folders);
        for (const _KuString& name : files) {
            if (!filter || !filter(name.c_str()))
                continue;
            KuFileEntry entry;
            entry.path = JoinListed(folder, name);
            if (provider->GetFileSize(entry.path, entry.info.size) < 0)
                entry.info.size = 0;
            if (provider->GetLastWriteTime(entry.path, entry.info.modified) < 0)
                entry.info.modified = 0;
            entries.push_back(std::move(entry));
        }
        return KU_S_OK;
    }
    std::error_code error;
    fsys::directory_iterator list(ToUtf8(folder), error);
    if (error)
        return KU_E_FS_NOT_FOUND;
    for (; !error && list != fsys::directory_iterator(); list.increment(error)) {
        const _KuString name = NameOf(*list);
        struct stat st {};
        if (::stat(list->path().c_str(), &st) != 0 || IsSkipped(name, st) || S_ISDIR(st.st_mode))
            continue;
        if (!filter || !filter(name.c_str()))
            continue;
        KuFileEntry entry;
        entry.path = JoinLocal(folder, name);
        entry.info.size = st.st_size;
        entry.info.modified = st.st_mtim.tv_sec;
        entries.push_back(std::move(entry));
    }
    return KU_S_OK;
}

void KuListSubfolders(const _KuString& folder, std::vector<_KuString>& paths)
{
    if (const auto provider = KuGetVolumeProvider(folder)) {
        std::vector<_KuString> files, folders;
        provider->List(KuAddTrailingBackslash(folder), _KuString(), files, folders);
        for (const _KuString& name : folders)
            paths.push_back(JoinListed(folder, name));
        return;
    }
    KuListFolders(folder, false, paths);
}

void KuListFolders(const _KuString& folder, bool recursive, std::vector<_KuString>& paths)
{
    if (const auto provider = KuGetVolumeProvider(folder)) {
        std::deque<_KuString> queue{KuAddTrailingBackslash(folder)};
        std::size_t listed = 0;
        while (!queue.empty() && listed++ < 1000000) {
            const _KuString current = queue.front();
            queue.pop_front();
            std::vector<_KuString> files, folders;
            provider->List(current, _KuString(), files, folders);
            for (const _KuString& name : folders) {
                const _KuString path = JoinListed(current, name);
                paths.push_back(path);
                if (recursive)
                    queue.push_back(KuAddTrailingBackslash(path));
            }
        }
        return;
    }
    ListFoldersLocal(folder, recursive, paths, 0);
}

void KuListLibraryEntries(const _KuString& folder, std::vector<_KuString>& paths)
{
    if (const auto provider = KuGetVolumeProvider(folder)) {
        std::vector<_KuString> files, folders;
        provider->List(KuAddTrailingBackslash(folder), _KuString(), files, folders);
        for (const _KuString& name : folders)
            paths.push_back(JoinListed(folder, name));
        return;
    }
    std::error_code error;
    fsys::directory_iterator list(ToUtf8(folder), error);
    for (; !error && list != fsys::directory_iterator(); list.increment(error)) {
        const _KuString name = NameOf(*list);
        struct stat st {};
        if (::stat(list->path().c_str(), &st) != 0 || IsSkipped(name, st))
            continue;
        if (S_ISDIR(st.st_mode) || IsLibraryFile(name))
            paths.push_back(JoinLocal(folder, name));
    }
}

void KuListEntries(const _KuString& folder, const char16_t* extension, std::vector<_KuString>& paths,
                   bool ignoreCase)
{
    if (!KuPathExists(folder))
        return;
    _KuString wanted = extension ? extension : u"";
    if (ignoreCase)
        KuToLower(wanted);
    std::error_code error;
    fsys::directory_iterator list(ToUtf8(folder), error);
    for (; !error && list != fsys::directory_iterator(); list.increment(error)) {
        const _KuString name = NameOf(*list);
        std::error_code kindError;
        if (list->is_directory(kindError))
            paths.push_back(JoinLocal(folder, name));
        else if (list->is_regular_file(kindError) && ExtensionMatches(name, wanted, extension != nullptr, ignoreCase))
            paths.push_back(JoinLocal(folder, name));
    }
}

void KuFindFiles(const _KuString& folder, const char16_t* extension, bool recursive, std::vector<_KuString>& paths,
                 bool ignoreCase)
{
    _KuString wanted = extension ? extension : u"";
    if (ignoreCase)
        KuToLower(wanted);
    const bool hasExtension = extension != nullptr;
    if (const auto provider = KuGetVolumeProvider(folder)) {
        std::deque<_KuString> queue{KuAddTrailingBackslash(folder)};
        std::size_t listed = 0;
        while (!queue.empty() && listed++ < 1000000) {
            const _KuString current = queue.front();
            queue.pop_front();
            std::vector<_KuString> files, folders;
            provider->List(current, _KuString(), files, folders);
            if (recursive) {
                for (const _KuString& name : folders)
                    queue.push_back(KuAddTrailingBackslash(JoinListed(current, name)));
            }
            for (const _KuString& name : files) {
                if (ExtensionMatches(name, wanted, hasExtension, ignoreCase))
                    paths.push_back(JoinListed(current, name));
            }
        }
        return;
    }
    FindFilesLocal(folder, wanted, hasExtension, recursive, paths, ignoreCase, 0);
}

void KuListAllFiles(const _KuString& folder, std::vector<_KuString>& paths)
{
    KuFindFiles(folder, nullptr, false, paths, false);
}

void KuRemoveEmptyFolders(const _KuString& folder, bool includeSelf)
{
    if (!KuPathExists(folder))
        return;
    std::vector<_KuString> folders;
    KuListFolders(folder, true, folders);
    if (includeSelf)
        folders.push_back(folder);
    for (const _KuString& path : folders) {
        if (KuIsFolderEmpty(path))
            KuRemoveFolder(path, false);
    }
}
