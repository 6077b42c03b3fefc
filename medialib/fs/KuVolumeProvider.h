// Device volumes: volumes whose files are reached only through a provider
// object registered with the file-system manager under a root path (kind
// 6), not through the file system. Every file and folder operation asks
// KuGetVolumeProvider first.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "fileio/_KuString.h"
#include "platform/WinTypes.h"

class IParameterList;

// The drive kind of a volume served by its provider.
constexpr int32_t kKuDeviceVolumeKind = 6;

// What a registered device volume implements. Paths are full paths as the
// caller gave them; a provider reports a vanished device with
// KU_E_DEVICE_GONE. Handles are the provider's own values, written on open
// and handed back on every later call for that file. Providers are called
// from several threads.
class IKuVolumeProvider
{
public:
    virtual ~IKuVolumeProvider() = default;

    virtual HRESULT Eject() = 0;
    // Local volumes answer true.
    virtual bool GetVolumeFlag() = 0;
    // A parameter list with "NetName" and "NetModel" texts.
    virtual HRESULT GetDeviceInfo(std::shared_ptr<IParameterList>& info) = 0;
    // Names relative to folder (which ends in a separator); pattern is empty.
    virtual HRESULT List(const _KuString& folder, const _KuString& pattern, std::vector<_KuString>& files,
                         std::vector<_KuString>& folders) = 0;
    virtual HRESULT FolderExists(const _KuString& path, bool& exists) = 0;
    virtual HRESULT FileExists(const _KuString& path, bool& exists) = 0;
    virtual HRESULT FindFile(const _KuString& path, bool& found, _KuString& storedName) = 0;
    virtual HRESULT GetFileSize(const _KuString& path, int64_t& size) = 0;
    // Seconds since 1970.
    virtual HRESULT GetLastWriteTime(const _KuString& path, int64_t& time) = 0;
    // Opens for reading at or before offset; actual is where reading starts.
    virtual HRESULT OpenReadAt(int64_t offset, int64_t& actual, const _KuString& path, uint64_t& handle,
                               uint8_t mode) = 0;
    virtual HRESULT OpenRead(const _KuString& path, uint64_t& handle, uint8_t mode) = 0;
    virtual HRESULT Read(uint64_t& handle, void* buffer, uint32_t length, uint32_t& read) = 0;
    virtual void Close(uint64_t& handle, int flag) = 0;
    virtual HRESULT OpenWrite(const _KuString& path, uint64_t& handle, uint8_t mode) = 0;
    virtual HRESULT Write(uint64_t& handle, const void* data, uint32_t length, uint32_t& written) = 0;
    virtual HRESULT Rename(const _KuString& source, const _KuString& target) = 0;
    virtual HRESULT DeleteFile(const _KuString& path) = 0;
    virtual HRESULT RemoveFolder(const _KuString& path) = 0;
    virtual HRESULT CreateFolder(const _KuString& path) = 0;
    virtual HRESULT IsDiscMedia(const _KuString& path, bool& disc) = 0;
    // Roots relative to the volume; "/" stands for the volume root itself.
    virtual HRESULT GetRoots(bool& discMedia, std::vector<_KuString>& roots) = 0;
    virtual HRESULT GetDiskSpace(const _KuString& path, uint64_t& capacity, uint64_t& freeBytes) = 0;
};

// The provider of the device volume that holds the path; empty for every
// other path (and when no manager is there).
std::shared_ptr<IKuVolumeProvider> KuGetVolumeProvider(const _KuString& path);
// The device's "NetName" and "NetModel". E_FAIL (both emptied) unless the
// path lies on a device volume whose provider gives its device information.
HRESULT KuGetDeviceNames(const _KuString& path, _KuString& name, _KuString& model);
