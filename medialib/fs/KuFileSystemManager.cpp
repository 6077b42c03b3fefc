#include "fs/KuFileSystemManager.h"

#include <atomic>
#include <deque>
#include <mutex>

#include "fs/KuFsResultCodes.h"
#include "fs/KuPath.h"
#include "fs/KuTextCase.h"

namespace KuFileSystem {

namespace {

std::atomic<bool> g_gone{false};

std::shared_ptr<KuFileSystemManager>& InstanceSlot()
{
    // Made on the first call, released at process exit.
    static std::shared_ptr<KuFileSystemManager> instance = std::make_shared<KuFileSystemManager>();
    return instance;
}

} // namespace

std::shared_ptr<KuFileSystemManager> KuFileSystemManager::Instance()
{
    std::shared_ptr<KuFileSystemManager>& slot = InstanceSlot();
    if (!g_gone) {
        std::shared_ptr<KuFileSystemManager> copy = std::atomic_load(&slot);
        if (copy && !copy->m_shutDown)
            return copy;
        g_gone = true;
    }
    return nullptr;
}

KuFileSystemManager::KuFileSystemManager() : m_folderLock("WatchFolder") {}

KuFileSystemManager::~KuFileSystemManager()
{
    m_shutDown = true;
    g_gone = true;
    Notify(nullptr, true);
    KuCriticalSectionLock hold(m_folderLock);
    while (!m_folders.empty()) {
        auto first = m_folders.begin();
        std::shared_ptr<IWatchFolder> folder = first->second;
        m_folders.erase(first);
        folder->Stop(true);
    }
    m_records.clear();
}

_KuString KuFileSystemManager::RootKey(const _KuString& path)
{
    _KuString root;
    if (KuGetRootPath(path, root) >= 0)
        return root;
    return KuNormalizeSeparators(path);
}

HRESULT KuFileSystemManager::RegisterVolume(const _KuString& path, std::shared_ptr<IKuVolumeProvider> provider,
                                            int32_t kind, bool replace)
{
    if (m_shutDown)
        return KU_E_FAIL;
    const _KuString key = RootKey(path);
    KuCriticalSectionLock hold(m_volumeLock);
    auto found = m_volumes.find(key);
    if (found != m_volumes.end()) {
        if (!replace)
            return KU_E_FS_EXISTS;
        m_volumes.erase(found);
    }
    m_volumes.emplace(key, VolumeEntry{std::move(provider), kind});
    return KU_S_OK;
}

HRESULT KuFileSystemManager::LookupVolume(const _KuString& path, std::shared_ptr<IKuVolumeProvider>& provider,
                                          int32_t& kind)
{
    if (m_shutDown)
        return KU_E_FAIL;
    const _KuString key = RootKey(path);
    KuCriticalSectionLock hold(m_volumeLock);
    auto found = m_volumes.find(key);
    if (found == m_volumes.end())
        return KU_E_FS_NOT_FOUND;
    provider = found->second.provider;
    kind = found->second.kind;
    return KU_S_OK;
}

HRESULT KuFileSystemManager::UnregisterVolume(const _KuString& path)
{
    if (m_shutDown)
        return KU_E_FAIL;
    const _KuString key = RootKey(path);
    KuCriticalSectionLock hold(m_volumeLock);
    return m_volumes.erase(key) ? KU_S_OK : KU_E_FS_NOT_FOUND;
}

HRESULT KuFileSystemManager::AddWatch(const _KuString& path, IWatchFolder::Callback callback,
                                      IWatchFolder::Subscription& handle)
{
    if (m_shutDown)
        return KU_E_FAIL;
    HRESULT result = KU_E_FAIL;
    // A folder replaced in the table goes after the lock is released.
    std::shared_ptr<IWatchFolder> replaced;
    {
        KuCriticalSectionLock hold(m_folderLock);
        auto found = m_folders.find(path);
        if (found != m_folders.end() && found->second->Subscribe(callback, handle, true) == KU_S_OK) {
            m_records.push_front(WatchRecord{handle.get(), found->second});
            return KU_S_OK;
        }
        auto folder = std::make_shared<WatchFolder>();
        if (folder->Open(path, 2000) == KU_S_OK && folder->Subscribe(std::move(callback), handle, false) == KU_S_OK &&
            handle && folder->Start() == KU_S_OK) {
            std::shared_ptr<IWatchFolder>& slot = m_folders[path];
            replaced = std::move(slot);
            slot = folder;
            m_records.push_front(WatchRecord{handle.get(), folder});
            result = KU_S_OK;
        } else {
            handle.reset();
        }
    }
    replaced.reset();
    PurgeIdleWatchFolders();
    return result;
}

void KuFileSystemManager::RemoveWatch(IWatchFolder::Subscription& handle)
{
    if (!m_shutDown) {
        KuCriticalSectionLock hold(m_folderLock);
        m_records.remove_if([&handle](WatchRecord& record) {
            std::shared_ptr<IWatchFolder> folder = record.folder.lock();
            if (!folder)
                return true;
            if (handle && record.key == handle.get()) {
                folder->Unsubscribe(handle);
                return true;
            }
            return false;
        });
    }
    handle.reset();
    PurgeIdleWatchFolders();
}

bool KuFileSystemManager::IsWatchActive(const IWatchFolder::Subscription& handle)
{
    if (m_shutDown)
        return false;
    bool active = false;
    KuCriticalSectionLock hold(m_folderLock);
    m_records.remove_if([&handle, &active](WatchRecord& record) {
        std::shared_ptr<IWatchFolder> folder = record.folder.lock();
        if (!folder)
            return true;
        if (handle && record.key == handle.get())
            active = !folder->IsIdle();
        return false;
    });
    return active;
}

void KuFileSystemManager::StopWatchesUnder(const _KuString& path)
{
    const _KuString upper = KuToUpperPath(path);
    if (!m_shutDown) {
        KuCriticalSectionLock hold(m_folderLock);
        for (auto& entry : m_folders) {
            if (entry.first.size() < upper.size())
                continue;
            if (KuToUpperPath(entry.first).compare(0, upper.size(), upper) == 0)
                entry.second->Stop(false);
        }
    }
    PurgeIdleWatchFolders();
}

void KuFileSystemManager::StopWatchesOnVolume(const _KuString& root)
{
    if (!m_shutDown) {
        KuCriticalSectionLock hold(m_folderLock);
        for (auto& entry : m_folders) {
            _KuString folderRoot;
            if (entry.second->GetRootPath(folderRoot) >= 0 && folderRoot == root)
                entry.second->Stop(false);
        }
    }
    PurgeIdleWatchFolders();
}

void KuFileSystemManager::PurgeIdleWatchFolders()
{
    if (m_shutDown)
        return;
    std::deque<std::shared_ptr<IWatchFolder>> idle;
    {
        KuCriticalSectionLock hold(m_folderLock);
        for (auto it = m_folders.begin(); it != m_folders.end();) {
            if (it->second->IsIdle()) {
                it->second->Stop(false);
                idle.push_back(it->second);
                it = m_folders.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Joined outside the lock: a watch thread may be delivering a batch to
    // a callback that asks the manager something.
    for (const std::shared_ptr<IWatchFolder>& folder : idle)
        folder->Stop(true);
}

void KuFileSystemManager::ShutDown()
{
    if (m_shutDown)
        return;
    std::shared_ptr<KuFileSystemManager> self = Instance();
    m_shutDown = true;
    Notify(self, true);
    Instance();
}

std::size_t KuFileSystemManager::WatchFolderCount()
{
    KuCriticalSectionLock hold(m_folderLock);
    return m_folders.size();
}

} // namespace KuFileSystem

using KuFileSystem::KuFileSystemManager;

HRESULT KuRegisterVolume(const _KuString& path, std::shared_ptr<IKuVolumeProvider> provider, int32_t kind,
                         bool replace)
{
    const auto manager = KuFileSystemManager::Instance();
    return manager ? manager->RegisterVolume(path, std::move(provider), kind, replace) : KU_E_FAIL;
}

HRESULT KuLookupVolume(const _KuString& path, std::shared_ptr<IKuVolumeProvider>& provider, int32_t& kind)
{
    const auto manager = KuFileSystemManager::Instance();
    return manager ? manager->LookupVolume(path, provider, kind) : KU_E_FAIL;
}

HRESULT KuUnregisterVolume(const _KuString& path)
{
    const auto manager = KuFileSystemManager::Instance();
    return manager ? manager->UnregisterVolume(path) : KU_E_FAIL;
}

HRESULT KuAddFolderWatch(const _KuString& path, KuFileSystem::IWatchFolder::Callback callback,
                         KuFileSystem::IWatchFolder::Subscription& handle)
{
    handle.reset();
    const auto manager = KuFileSystemManager::Instance();
    return manager ? manager->AddWatch(path, std::move(callback), handle) : KU_E_FAIL;
}

void KuRemoveFolderWatch(KuFileSystem::IWatchFolder::Subscription& handle)
{
    if (const auto manager = KuFileSystemManager::Instance())
        manager->RemoveWatch(handle);
    handle.reset();
}

bool KuIsFolderWatchActive(const KuFileSystem::IWatchFolder::Subscription& handle)
{
    const auto manager = KuFileSystemManager::Instance();
    return manager && manager->IsWatchActive(handle);
}

void KuStopFolderWatchesUnder(const _KuString& path)
{
    if (const auto manager = KuFileSystemManager::Instance())
        manager->StopWatchesUnder(path);
}

void KuStopFolderWatchesOnVolume(const _KuString& root)
{
    if (const auto manager = KuFileSystemManager::Instance())
        manager->StopWatchesOnVolume(root);
}

bool KuIsFileSystemShutDown()
{
    const auto manager = KuFileSystemManager::Instance();
    return !manager || manager->IsShutDown();
}

void KuShutDownFileSystem()
{
    if (const auto manager = KuFileSystemManager::Instance())
        manager->ShutDown();
}
