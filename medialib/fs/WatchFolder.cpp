#include "fs/WatchFolder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/KuThread.h"
#include "core/ThreadServices.h"
#include "core/Utf8Text.h"
#include "fs/KuFsResultCodes.h"
#include "fs/KuPath.h"

namespace KuFileSystem {

namespace {

constexpr std::size_t kReadBufferSize = 65536;
// Names, sizes, attributes, times, creation: what a folder's observers see.
constexpr uint32_t kChangeMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY | IN_ATTRIB |
                                 IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

IWatchFolder::ChangedState StateOf(uint32_t mask)
{
    if (mask & (IN_CREATE | IN_MOVED_TO))
        return IWatchFolder::ChangedState_Added;
    if (mask & (IN_DELETE | IN_MOVED_FROM))
        return IWatchFolder::ChangedState_Removed;
    if (mask & (IN_MODIFY | IN_ATTRIB))
        return IWatchFolder::ChangedState_Modified;
    return IWatchFolder::ChangedState_Unknown;
}

} // namespace

WatchFolder::WatchFolder() : m_lock("WatchFolder") {}

WatchFolder::~WatchFolder()
{
    Notify(nullptr, nullptr);
    m_stop = true;
    if (m_joinable && !OnWatchThread()) {
        WakeThread();
        m_thread->Join();
        m_joinable = false;
    }
    CloseHandles();
}

bool WatchFolder::IsOpen() const
{
    std::lock_guard<std::mutex> hold(m_handleLock);
    return m_changeFd >= 0;
}

bool WatchFolder::OnWatchThread() const
{
    return m_threadId.load() != 0 && m_threadId.load() == CurrentThreadId();
}

HRESULT WatchFolder::Open(const _KuString& path, int32_t intervalMs)
{
    if (IsOpen())
        return KU_E_FS_ALREADY;
    const std::string narrow = ToUtf8(path);
    struct stat st {};
    if (narrow.empty() || ::stat(narrow.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return KU_E_FS_BAD_FOLDER;
    if (intervalMs > 0)
        m_interval = intervalMs;
    m_path = path;
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0)
        return KU_E_FS_BAD_FOLDER;
    if (::inotify_add_watch(fd, narrow.c_str(), kChangeMask) < 0) {
        ::close(fd);
        return KU_E_FS_BAD_FOLDER;
    }
    std::lock_guard<std::mutex> hold(m_handleLock);
    m_changeFd = fd;
    return KU_S_OK;
}

HRESULT WatchFolder::Start()
{
    if (!IsOpen())
        return KU_E_FS_NOT_OPEN;
    if (m_joinable)
        return KU_E_FS_ALREADY;
    // The thread owns a strong reference from its first instruction on.
    auto* self = new std::shared_ptr<WatchFolder>(shared_from_this());
    try {
        m_joinable = true;
        m_thread = std::make_unique<KuThread>(&WatchFolder::WatchThreadEntry, self, 0, "KuFileIO:WatchFolder");
    } catch (...) {
        m_joinable = false;
        delete self;
        return KU_E_FS_NO_THREAD;
    }
    return KU_S_OK;
}

HRESULT WatchFolder::Stop(bool wait)
{
    m_stop = true;
    m_interval = 1;
    if (m_joinable) {
        WakeThread();
        // A callback on the watch thread must not join its own thread.
        if (wait && !OnWatchThread()) {
            m_thread->Join();
            m_joinable = false;
        }
    }
    if (wait)
        CloseHandles();
    return KU_S_OK;
}

HRESULT WatchFolder::Subscribe(Callback callback, Subscription& subscription, bool onlyIfActive)
{
    KuCriticalSectionLock hold(m_lock);
    if (onlyIfActive && (m_stop || !m_joinable || !HasObservers()))
        return KU_E_FAIL;
    Subscription made = Connect(std::move(callback), 0);
    if (!made)
        return KU_E_FAIL;
    subscription = std::move(made);
    return KU_S_OK;
}

void WatchFolder::Unsubscribe(Subscription& subscription)
{
    KuCriticalSectionLock hold(m_lock);
    if (subscription && HasObservers())
        Disconnect(subscription);
    if (!HasObservers()) {
        m_stop = true;
        WakeThread();
    }
}

HRESULT WatchFolder::GetPath(_KuString& path, int32_t& intervalMs)
{
    path = m_path;
    intervalMs = m_interval;
    return KU_S_OK;
}

HRESULT WatchFolder::GetRootPath(_KuString& root)
{
    if (m_path.empty())
        return KU_E_FS_NOT_OPEN;
    HRESULT result = KU_S_OK;
    if (m_root.empty()) {
        result = KuGetRootPath(m_path, m_root);
        if (result < 0)
            m_root.clear();
    }
    root = m_root;
    return result;
}

bool WatchFolder::IsIdle()
{
    KuCriticalSectionLock hold(m_lock);
    if (m_stop || !m_joinable)
        return true;
    return !HasObservers();
}

HRESULT WatchFolder::SetInterval(int32_t intervalMs)
{
    if (intervalMs < 0)
        return KU_E_FS_BAD_FOLDER;
    m_interval = intervalMs;
    return KU_S_OK;
}

void WatchFolder::WakeThread()
{
    std::lock_guard<std::mutex> hold(m_handleLock);
    if (m_eventFd >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_eventFd, &one, sizeof one);
    }
}

void WatchFolder::CloseHandles()
{
    std::lock_guard<std::mutex> hold(m_handleLock);
    if (m_changeFd >= 0)
        ::close(m_changeFd);
    if (m_eventFd >= 0)
        ::close(m_eventFd);
    m_changeFd = -1;
    m_eventFd = -1;
}

void WatchFolder::WatchThreadEntry(KuThread* /*thread*/, void* self)
{
    std::unique_ptr<std::shared_ptr<WatchFolder>> owned(static_cast<std::shared_ptr<WatchFolder>*>(self));
    std::shared_ptr<WatchFolder> folder = std::move(*owned);
    owned.reset();
    WatchFolder* raw = folder.get();
    raw->WatchThread(std::move(folder));
}

IWatchFolder::BatchPtr WatchFolder::BuildBatch(const uint8_t* data, std::size_t length, bool& folderGone)
{
    auto batch = std::make_shared<Batch>();
    bool lost = false;
    std::size_t at = 0;
    while (at + sizeof(inotify_event) <= length) {
        inotify_event event;
        std::memcpy(&event, data + at, sizeof event);
        const std::size_t next = at + sizeof(inotify_event) + event.len;
        if (next > length)
            break;
        if (event.mask & IN_Q_OVERFLOW)
            lost = true;
        if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT))
            folderGone = true;
        if (event.len > 0 && batch->size() < kMaxBatchEntries) {
            const char* name = reinterpret_cast<const char*>(data + at + sizeof(inotify_event));
            batch->emplace_back(FromUtf8(std::string(name, ::strnlen(name, event.len))), StateOf(event.mask));
        }
        at = next;
    }
    if (lost) {
        // The kernel dropped changes: one entry tells the observers to rescan.
        batch->clear();
        batch->emplace_back(_KuString(), ChangedState_Unknown);
    }
    return batch;
}

void WatchFolder::WatchThread(std::shared_ptr<WatchFolder> self)
{
    m_threadId = CurrentThreadId();
    const int event = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (event < 0) {
        Notify(self, nullptr);
        KuCriticalSectionLock hold(m_lock);
        m_stop = true;
    } else {
        {
            std::lock_guard<std::mutex> hold(m_handleLock);
            m_eventFd = event;
        }
        std::vector<uint8_t> buffer(kReadBufferSize);
        std::size_t largest = 0;
        while (!m_stop) {
            pollfd fds[2];
            {
                std::lock_guard<std::mutex> hold(m_handleLock);
                fds[0] = pollfd{m_changeFd, POLLIN, 0};
                fds[1] = pollfd{m_eventFd, POLLIN, 0};
            }
            const int ready = ::poll(fds, 2, m_interval.load());
            if (ready < 0) {
                if (errno == EINTR)
                    continue;
                KuCriticalSectionLock hold(m_lock);
                m_stop = true;
                break;
            }
            if (ready == 0) {
                // The periodic check: a folder nobody observes any more ends.
                KuCriticalSectionLock hold(m_lock);
                if (!HasObservers())
                    m_stop = true;
                continue;
            }
            if (fds[1].revents & POLLIN) {
                uint64_t count;
                [[maybe_unused]] const ssize_t drained = ::read(fds[1].fd, &count, sizeof count);
            }
            if (m_stop || !(fds[0].revents & (POLLIN | POLLERR | POLLHUP)))
                continue;
            const ssize_t n = ::read(fds[0].fd, buffer.data(), buffer.size());
            if (n < 0) {
                if (errno == EAGAIN || errno == EINTR)
                    continue;
                KuCriticalSectionLock hold(m_lock);
                m_stop = true;
                break;
            }
            bool folderGone = false;
            const BatchPtr batch = BuildBatch(buffer.data(), static_cast<std::size_t>(n), folderGone);
            largest = std::max(largest, static_cast<std::size_t>(n));
            if (batch->size() == 1 && batch->front().first.empty() && 4 * largest > buffer.size())
                buffer.resize(4 * largest);
            if (!batch->empty())
                Notify(self, batch);
            if (folderGone) {
                KuCriticalSectionLock hold(m_lock);
                m_stop = true;
            }
        }
    }
    m_stop = true;
    Notify(self, nullptr);
    CloseHandles();
    if (self.use_count() == 1 && m_joinable) {
        // The last owner: the folder goes on this thread, which cannot join
        // itself, so it lets its thread go.
        m_joinable = false;
    }
}

} // namespace KuFileSystem
