// A watch folder reports the changes of the entries of one folder (not of
// its sub-folders) to its observers, in batches, from a watch thread of its
// own. The file-system manager creates, shares and drops them.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <memory>
#include <utility>

#include "core/KuCriticalSection.h"
#include "core/KuObservable.h"
#include "fileio/_KuString.h"
#include "platform/WinTypes.h"

class KuThread;

namespace KuFileSystem {

class IWatchFolder
{
public:
    enum ChangedState : int32_t {
        // Any other change; also the single entry, with an empty name, of a
        // batch that says changes were lost (rescan the folder).
        ChangedState_Unknown = 0,
        ChangedState_Modified = 1,
        // Removed, or renamed away (the old name).
        ChangedState_Removed = 2,
        // Added, or renamed into place (the new name).
        ChangedState_Added = 5,
    };
    using Batch = std::deque<std::pair<_KuString, ChangedState>>;
    using BatchPtr = std::shared_ptr<Batch>;
    // (folder, batch) after each change; (folder, no batch) once when the
    // watch ends; (no folder, no batch) when the folder is destroyed.
    using Callback = std::function<void(std::shared_ptr<IWatchFolder>, BatchPtr)>;
    using Subscription = std::shared_ptr<boost::signals2::scoped_connection>;

    // A positive interval replaces the check interval (ms).
    virtual HRESULT Open(const _KuString& path, int32_t intervalMs) = 0;
    virtual HRESULT Start() = 0;
    // Always 0. With wait the thread is joined and the handles closed.
    virtual HRESULT Stop(bool wait) = 0;
    // onlyIfActive refuses (E_FAIL) unless the folder runs, is not stopping
    // and already has an observer.
    virtual HRESULT Subscribe(Callback callback, Subscription& subscription, bool onlyIfActive) = 0;
    // The last observer's leave stops the folder.
    virtual void Unsubscribe(Subscription& subscription) = 0;
    virtual HRESULT GetPath(_KuString& path, int32_t& intervalMs) = 0;
    virtual HRESULT GetRootPath(_KuString& root) = 0;
    virtual bool IsIdle() = 0;
    virtual HRESULT SetInterval(int32_t intervalMs) = 0;

protected:
    // Destroyed only through the shared pointer it was made in.
    ~IWatchFolder() = default;
};

using WatchFolderObservable = KuObservable<std::shared_ptr<IWatchFolder>, IWatchFolder::BatchPtr>;

class WatchFolder : public IWatchFolder, public WatchFolderObservable, public std::enable_shared_from_this<WatchFolder>
{
public:
    WatchFolder();
    WatchFolder(const WatchFolder&) = delete;
    WatchFolder& operator=(const WatchFolder&) = delete;
    ~WatchFolder() override;

    HRESULT Open(const _KuString& path, int32_t intervalMs) override;
    HRESULT Start() override;
    HRESULT Stop(bool wait) override;
    HRESULT Subscribe(Callback callback, Subscription& subscription, bool onlyIfActive) override;
    void Unsubscribe(Subscription& subscription) override;
    HRESULT GetPath(_KuString& path, int32_t& intervalMs) override;
    HRESULT GetRootPath(_KuString& root) override;
    bool IsIdle() override;
    HRESULT SetInterval(int32_t intervalMs) override;

    // Entries of one batch at most: one read of the change buffer.
    static constexpr std::size_t kMaxBatchEntries = 65536 / 16;

private:
    static void WatchThreadEntry(KuThread* thread, void* self);
    void WatchThread(std::shared_ptr<WatchFolder> self);
    BatchPtr BuildBatch(const uint8_t* data, std::size_t length, bool& folderGone);
    void WakeThread();
    void CloseHandles();
    bool IsOpen() const;
    bool OnWatchThread() const;

    _KuString m_path;
    _KuString m_root;
    std::atomic<int32_t> m_interval{2000};
    // The folder's change handle and the wake-up event; -1 while absent.
    // Changed and used for waking under m_handleLock, so a wake never
    // reaches a descriptor number that was closed and reused.
    int m_changeFd = -1;
    int m_eventFd = -1;
    mutable std::mutex m_handleLock;
    std::unique_ptr<KuThread> m_thread;
    std::atomic<bool> m_joinable{false};
    std::atomic<uint32_t> m_threadId{0};
    std::atomic<bool> m_stop{false};
    KuCriticalSection m_lock;
};

} // namespace KuFileSystem
