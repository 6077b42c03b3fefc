// File and folder operations of the media library: existence, kinds,
// attributes, sizes, times, copy, move, rename, delete, folders and streams.
// Each asks KuGetVolumeProvider first and lets a device volume's provider
// answer; every other path goes to the file system. URLs count as existing
// files of size 0 and time 0 for the existence, size and time queries.
//
// On this machine the read-only attribute is the owner's write permission
// (cleared: read-only) and hidden files are those whose name begins with a dot.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>

#include "fileio/_KuString.h"
#include "platform/WinTypes.h"

struct KuFileInfo
{
    int64_t size = 0;
    // Seconds since 1970.
    int64_t modified = 0;
    bool hidden = false;
    bool isFolder = false;
};

bool KuFileExists(const _KuString& path);
bool KuPathExists(const _KuString& path);
bool KuIsFolder(const _KuString& path);
bool KuIsDeviceFile(const _KuString& path);
bool KuIsFolderEmpty(const _KuString& folder);

bool KuIsFileReadOnly(const _KuString& path);
bool KuIsPathReadOnly(const _KuString& path);
bool KuHasReadOnlyAttribute(const _KuString& path);
bool KuIsHidden(const _KuString& path);
bool KuSetReadOnly(const _KuString& path, bool readOnly);
bool KuSetFileReadOnly(const _KuString& path, bool readOnly);

HRESULT KuGetFileSize(const _KuString& path, int64_t& size);
int64_t KuFileSizeOrZero(const _KuString& path);
HRESULT KuGetLastWriteTime(const _KuString& path, int64_t& time);
int64_t KuLastWriteTimeOrZero(const _KuString& path);
int64_t KuGetCreationTime(const _KuString& path);
HRESULT KuGetFileInfo(const _KuString& path, KuFileInfo& info);
HRESULT KuTouchFile(const _KuString& path);
bool KuFindFileName(const _KuString& path, _KuString& name);

// A failed copy leaves no partial target behind.
HRESULT KuCopyFile(const _KuString& source, const _KuString& target, bool failIfExists);
HRESULT KuCopyNewFile(const _KuString& source, const _KuString& target, bool overwrite);
// Across volumes the source is deleted only after the copy reached the disk
// with the source's size.
HRESULT KuMoveFile(const _KuString& source, const _KuString& target);
// Without replacing, an existing target gives KU_E_FS_EXISTS atomically.
HRESULT KuRenameFile(const _KuString& source, const _KuString& target, bool failIfExists);
HRESULT KuDeleteFile(const _KuString& path);
// Into the user's trash folder (the freedesktop.org trash).
HRESULT KuMoveToRecycleBin(const _KuString& path);
HRESULT KuCreateFolder(const _KuString& path);
HRESULT KuRemoveFolder(const _KuString& folder, bool onlyIfEmpty);
// mode 1 forbids replacing.
HRESULT KuCopyFolder(const _KuString& source, const _KuString& target, int mode);

// The caller tests the stream's state to learn whether it opened.
std::shared_ptr<std::istream> KuOpenInputStream(const _KuString& path);
std::shared_ptr<std::ostream> KuOpenOutputStream(const _KuString& path);
