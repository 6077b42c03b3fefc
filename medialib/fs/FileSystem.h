// Volumes and files as the readers see them.
#pragma once

#include <cstdint>

#include "fileio/_KuString.h"

// File-system kinds of a volume root. A kind the table does not name is
// left as the caller preset it.
enum KuFileSystemKind : uint32_t {
    kFsFat12 = 0,
    kFsFat16 = 1,
    kFsFat32 = 2,
    kFsExFat = 3,
    kFsNtfs = 4,
    kFsCdfs = 5,
    kFsUdf = 6,
    kFsDeviceVolume = 11,
    kFsQuenmarFS = 14,
    kFsQuenmarVFS = 15,
    kFsPqnUdf = 17,
    kFsDrumaFS = 18,
    kFsRbkUdf = 19,
    kFsVmtUdf = 20,
    kFsUnknown = 255,
};

// The mount point holding the path, with a trailing "/". 0 on success, a
// negative value when the path does not exist.
int32_t KuGetRootPath(const _KuString& path, _KuString& root);
// Stores the kind of the volume at root when its file-system name is one
// of the table's; leaves kind alone otherwise. Non-negative on success.
int32_t KuGetFileSystemKind(const _KuString& root, uint32_t& kind);
// Size of a regular file in bytes; 0 on any failure.
int64_t KuFileSizeOrZero(const _KuString& path);
// Splits the path at its first "?"; without one, before is the whole path
// and after is empty.
void KuStripUrlQuery(const _KuString& path, _KuString& before, _KuString& after);
// True for HTTP and HTTPS addresses and for existing regular files.
bool KuFileExists(const _KuString& path);
// Renames, or copies and deletes the source when the target lies on another
// volume. 0, or the system's error as a negative HRESULT-style code.
int32_t KuMoveFile(const _KuString& source, const _KuString& target);
