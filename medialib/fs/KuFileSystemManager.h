// The process-wide file-system manager: the table of volumes served by a
// provider object (device volumes), the watch folders shared by every
// subscriber of one folder path, and the announcement of its shut-down.
// Callers use the free functions below; each keeps the manager alive for
// the length of its call.
#pragma once

#include <cstdint>
#include <forward_list>
#include <memory>
#include <unordered_map>

#include "core/KuCriticalSection.h"
#include "core/KuObservable.h"
#include "fs/WatchFolder.h"

class IKuVolumeProvider;

namespace KuFileSystem {

class KuFileSystemManager : public KuObservable<std::shared_ptr<KuFileSystemManager>, bool>
{
public:
    // Empty once the manager has been shut down (or has gone at exit).
    static std::shared_ptr<KuFileSystemManager> Instance();

    KuFileSystemManager();
    ~KuFileSystemManager() override;

    HRESULT RegisterVolume(const _KuString& path, std::shared_ptr<IKuVolumeProvider> provider, int32_t kind,
                           bool replace);
    HRESULT LookupVolume(const _KuString& path, std::shared_ptr<IKuVolumeProvider>& provider, int32_t& kind);
    HRESULT UnregisterVolume(const _KuString& path);
    HRESULT AddWatch(const _KuString& path, IWatchFolder::Callback callback, IWatchFolder::Subscription& handle);
    void RemoveWatch(IWatchFolder::Subscription& handle);
    bool IsWatchActive(const IWatchFolder::Subscription& handle);
    void StopWatchesUnder(const _KuString& path);
    void StopWatchesOnVolume(const _KuString& root);
    void ShutDown();
    bool IsShutDown() const { return m_shutDown; }

    // Folders in the table now (tests and diagnostics).
    std::size_t WatchFolderCount();

private:
    struct VolumeEntry
    {
        std::shared_ptr<IKuVolumeProvider> provider;
        int32_t kind = 0;
    };
    struct WatchRecord
    {
        // Only compared, never followed.
        const void* key = nullptr;
        std::weak_ptr<IWatchFolder> folder;
    };

    static _KuString RootKey(const _KuString& path);
    void PurgeIdleWatchFolders();

    KuCriticalSection m_folderLock;
    KuCriticalSection m_volumeLock;
    std::unordered_map<std::u16string, VolumeEntry> m_volumes;
    std::atomic<bool> m_shutDown{false};
    std::unordered_map<std::u16string, std::shared_ptr<IWatchFolder>> m_folders;
    std::forward_list<WatchRecord> m_records;
};

} // namespace KuFileSystem

HRESULT KuRegisterVolume(const _KuString& path, std::shared_ptr<IKuVolumeProvider> provider, int32_t kind,
                         bool replace);
// The outs are written only on success; KU_E_FS_NOT_FOUND when the path's
// root is not registered.
HRESULT KuLookupVolume(const _KuString& path, std::shared_ptr<IKuVolumeProvider>& provider, int32_t& kind);
HRESULT KuUnregisterVolume(const _KuString& path);
// Empties the handle first. The callback runs on the folder's watch thread
// and must not stop its own folder.
HRESULT KuAddFolderWatch(const _KuString& path, KuFileSystem::IWatchFolder::Callback callback,
                         KuFileSystem::IWatchFolder::Subscription& handle);
void KuRemoveFolderWatch(KuFileSystem::IWatchFolder::Subscription& handle);
bool KuIsFolderWatchActive(const KuFileSystem::IWatchFolder::Subscription& handle);
// Stops the watch folders whose path begins with the path (letter case
// ignored; a plain text prefix).
void KuStopFolderWatchesUnder(const _KuString& path);
void KuStopFolderWatchesOnVolume(const _KuString& root);
bool KuIsFileSystemShutDown();
void KuShutDownFileSystem();
