// Volumes, drives and system folders: the program's own folder and its
// "Resources" folder, the known folders, the drives of the machine, a
// volume's display name and space, and whether it can be written.
//
// On this machine the known folders are the freedesktop.org folders under
// HOME, the program-data folder is the program-data root of the platform
// layer, and drives are the mounted volumes of the kernel's mount table.
#pragma once

#include <cstdint>
#include <vector>

#include "fileio/_KuString.h"
#include "platform/WinTypes.h"

enum KuKnownFolder : uint32_t {
    kKnownLocalAppData = 1,
    kKnownProgramData = 2,
    kKnownRoamingAppData = 3,
    kKnownPublic = 4,
    kKnownDocuments = 5,
    kKnownPublicDocuments = 6,
    kKnownProgramFiles = 7,
    kKnownProgramFilesX86 = 8,
    kKnownProgramFilesX64 = 9,
    kKnownProgramFilesCommon = 10,
    kKnownVideos = 18,
    kKnownPictures = 19,
};

// Flags of KuListDrives.
constexpr uint32_t kKuDrivesFixed = 1;
constexpr uint32_t kKuDrivesNetwork = 2;
constexpr uint32_t kKuDrivesRemovable = 8;

// The folder of the running program, up to and including its last
// separator. 0, or the system's error number (folder then empty).
int32_t GetExecutableFolder(_KuString& folder);

int32_t KuGetModulePath(_KuString& path);
int32_t KuGetModuleFolder(_KuString& folder);
int32_t KuGetModuleFileName(_KuString& name);
// The program's folder joined with "Resources"; 1 when the name had to be
// shortened.
int32_t KuGetResourcesFolder(_KuString& folder);
// The folder of the type, with a trailing separator, created when missing.
// E_INVALIDARG outside 1 to 19; S_FALSE (output untouched) for 11 to 17.
HRESULT KuGetKnownFolder(_KuString& folder, uint32_t type);
bool KuIsApplicationFolderType(uint32_t type);
HRESULT KuListDrives(std::vector<_KuString>& roots, uint32_t flags);
HRESULT KuGetVolumeDisplayName(const _KuString& root, _KuString& name);
// Capacity and free bytes (not those left to the caller).
HRESULT KuGetDiskSpace(const _KuString& path, uint64_t& capacity, uint64_t& freeBytes);
uint64_t KuGetFreeDiskSpace(const _KuString& path);
HRESULT KuIsVolumeWritable(const _KuString& path, bool& writable);
bool KuGetVolumeFlag(const _KuString& path);
