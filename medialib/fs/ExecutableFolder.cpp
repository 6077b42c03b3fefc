#include "fs/ExecutableFolder.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include <sys/statvfs.h>
#include <unistd.h>

#include "core/Utf8Text.h"
#include "fs/FileSystem.h"
#include "fs/KuFileOperations.h"
#include "fs/KuPath.h"
#include "fs/KuTextCase.h"
#include "fs/KuVolumeProvider.h"
#include "fs/MountTable.h"
#include "fileio/KuResultCodes.h"
#include "platform/ProgramData.h"

namespace {

std::string HomeFolder()
{
    const char* home = std::getenv("HOME");
    return home && *home ? home : "/";
}

// An XDG folder: the variable when set, else the folder under HOME.
std::string XdgFolder(const char* variable, const char* underHome)
{
    const char* value = std::getenv(variable);
    if (value && *value == '/')
        return value;
    return HomeFolder() + "/" + underHome;
}

std::string KnownFolderPath(uint32_t type)
{
    switch (type) {
    case kKnownLocalAppData:
        return XdgFolder("XDG_DATA_HOME", ".local/share");
    case kKnownProgramData:
        return platform::programDataRoot();
    case kKnownRoamingAppData:
        return XdgFolder("XDG_CONFIG_HOME", ".config");
    case kKnownPublic:
        return XdgFolder("XDG_PUBLICSHARE_DIR", "Public");
    case kKnownDocuments:
        return XdgFolder("XDG_DOCUMENTS_DIR", "Documents");
    case kKnownPublicDocuments:
        return XdgFolder("XDG_PUBLICSHARE_DIR", "Public") + "/Documents";
    case kKnownProgramFiles:
    case kKnownProgramFilesX86:
    case kKnownProgramFilesX64:
        return "/opt";
    case kKnownProgramFilesCommon:
        return "/usr/local/share";
    case kKnownVideos:
        return XdgFolder("XDG_VIDEOS_DIR", "Videos");
    case kKnownPictures:
        return XdgFolder("XDG_PICTURES_DIR", "Pictures");
    default:
        return {};
    }
}

bool IsTaken(int32_t kind, uint32_t flags)
{
    switch (kind) {
    case kDriveRemovable:
    case kDriveCdRom:
    case kDriveSdCard:
    case kDriveCardReaderMlvd:
    case kDriveDeckQmV7:
    case kDriveCardReaderVeqLr:
        return (flags & kKuDrivesRemovable) != 0;
    case kDriveFixed:
        return (flags & kKuDrivesFixed) != 0;
    case kDriveNetwork:
        return (flags & kKuDrivesNetwork) != 0;
    default:
        return false;
    }
}

} // namespace

int32_t GetExecutableFolder(_KuString& folder)
{
    return KuGetModuleFolder(folder);
}

int32_t KuGetModulePath(_KuString& path)
{
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0) {
        path.clear();
        return errno;
    }
    path = FromUtf8(std::string(buffer, static_cast<std::size_t>(length)));
    return 0;
}

int32_t KuGetModuleFolder(_KuString& folder)
{
    _KuString path, name;
    const int32_t result = KuGetModulePath(path);
    folder.clear();
    if (result == 0)
        KuSplitPath(path, folder, name);
    return result;
}

int32_t KuGetModuleFileName(_KuString& name)
{
    _KuString path, folder;
    const int32_t result = KuGetModulePath(path);
    name.clear();
    if (result == 0)
        KuSplitPath(path, folder, name);
    return result;
}

int32_t KuGetResourcesFolder(_KuString& folder)
{
    _KuString module;
    const int32_t result = KuGetModuleFolder(module);
    if (result < 0)
        return result;
    return KuAppendWithinMaxPath(folder, module.c_str(), u"Resources");
}

HRESULT KuGetKnownFolder(_KuString& folder, uint32_t type)
{
    if (type < 1 || type > 19)
        return KU_E_INVALIDARG;
    if (type >= 11 && type <= 17)
        return KU_S_FALSE;
    const _KuString path = FromUtf8(KnownFolderPath(type));
    const HRESULT created = KuCreateFolder(path);
    if (created < 0)
        return created;
    folder = KuAddTrailingBackslash(path);
    return KU_S_OK;
}

bool KuIsApplicationFolderType(uint32_t type)
{
    return (type >= 1 && type <= 3) || (type >= 7 && type <= 10);
}

HRESULT KuListDrives(std::vector<_KuString>& roots, uint32_t flags)
{
    roots.clear();
    const std::vector<KuMountEntry> table = KuReadMountTable();
    for (std::size_t i = 0; i < table.size(); ++i) {
        // A place mounted over again counts once, as its top mount.
        bool covered = false;
        for (std::size_t j = i + 1; j < table.size(); ++j)
            covered = covered || table[j].mountPoint == table[i].mountPoint;
        if (covered)
            continue;
        _KuString root = KuAddTrailingBackslash(FromUtf8(table[i].mountPoint));
        int32_t kind = kDriveUnknown;
        KuGetWindowsDriveKind(root, kind);
        if (IsTaken(kind, flags))
            roots.push_back(std::move(root));
    }
    return KU_S_OK;
}

HRESULT KuGetVolumeDisplayName(const _KuString& root, _KuString& name)
{
    name.clear();
    KuMountEntry mount;
    const std::string narrow = ToUtf8(KuNormalizeSeparators(root));
    if (KuFindMountPoint(KuReadMountTable(), narrow, mount)) {
        // The label: the last part of the mount point (where the desktop
        // mounts a labelled medium), else the source device.
        const std::string point = mount.mountPoint == "/" ? mount.source : mount.mountPoint;
        name = FromUtf8(point.substr(point.find_last_of('/') + 1));
        int32_t kind = kDriveUnknown;
        KuGetWindowsDriveKind(root, kind);
        if (kind == kDriveNetwork) {
            // "//server/share" or "server:/export": the server's name.
            _KuString remote = FromUtf8(mount.source);
            std::vector<_KuString> parts;
            KuSplitText(remote, u"/\\:", parts);
            if (!parts.empty())
                name += u" (\\\\" + parts.front() + u")";
        }
    } else {
        _KuString model;
        KuGetDeviceNames(root, name, model);
    }
    _KuString volumeRoot;
    if (KuGetRootPath(root, volumeRoot) >= 0)
        name += u" (" + volumeRoot + u")";
    return name.empty() ? KU_E_FAIL : KU_S_OK;
}

HRESULT KuGetDiskSpace(const _KuString& path, uint64_t& capacity, uint64_t& freeBytes)
{
    if (const auto provider = KuGetVolumeProvider(path))
        return provider->GetDiskSpace(path, capacity, freeBytes);
    _KuString root;
    HRESULT result = KuGetRootPath(path, root);
    capacity = 0;
    freeBytes = 0;
    if (!KuPathExists(root))
        return result;
    struct statvfs info {};
    if (::statvfs(ToUtf8(root).c_str(), &info) == 0) {
        capacity = static_cast<uint64_t>(info.f_blocks) * info.f_frsize;
        freeBytes = static_cast<uint64_t>(info.f_bfree) * info.f_frsize;
    }
    return capacity == 0 && freeBytes == 0 ? KU_E_FAIL : KU_S_OK;
}

uint64_t KuGetFreeDiskSpace(const _KuString& path)
{
    uint64_t capacity = 0, freeBytes = 0;
    return KuGetDiskSpace(path, capacity, freeBytes) < 0 ? 0 : freeBytes;
}

HRESULT KuIsVolumeWritable(const _KuString& path, bool& writable)
{
    _KuString root;
    struct statvfs info {};
    if (KuGetRootPath(path, root) < 0 || ::statvfs(ToUtf8(root).c_str(), &info) != 0)
        return KU_E_FAIL;
    writable = (info.f_flag & ST_RDONLY) == 0;
    return KU_S_OK;
}

bool KuGetVolumeFlag(const _KuString& path)
{
    if (const auto provider = KuGetVolumeProvider(path))
        return provider->GetVolumeFlag();
    return true;
}
