// Watch folders and the file-system manager: change batches, sharing,
// purging, shut-down.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <thread>

#include "core/ThreadServices.h"
#include "fs/KuFileSystemManager.h"
#include "fs/KuFsResultCodes.h"
#include "fs/KuPath.h"
#include "fs/WatchFolder.h"
#include "FsTestSupport.h"

namespace fsys = std::filesystem;
using KuFileSystem::IWatchFolder;
using KuFileSystem::KuFileSystemManager;
using KuFileSystem::WatchFolder;
using fstest::W;

namespace {

using Entry = std::pair<_KuString, IWatchFolder::ChangedState>;

// Collects what a folder tells its observers.
struct Collector
{
    std::mutex lock;
    std::condition_variable changed;
    std::vector<Entry> entries;
    int batches = 0;
    int ends = 0;
    int destroyed = 0;
    // While set, the callback holds the watch thread.
    bool hold = false;

    IWatchFolder::Callback Callback()
    {
        return [this](std::shared_ptr<IWatchFolder> folder, IWatchFolder::BatchPtr batch) {
            std::unique_lock<std::mutex> guard(lock);
            if (!folder)
                ++destroyed;
            else if (!batch)
                ++ends;
            else {
                ++batches;
                entries.insert(entries.end(), batch->begin(), batch->end());
            }
            changed.notify_all();
            changed.wait_for(guard, std::chrono::seconds(20), [this] { return !hold; });
        };
    }

    template <typename Predicate>
    bool WaitFor(Predicate predicate, int milliseconds = 5000)
    {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::milliseconds(milliseconds), [&] { return predicate(); });
    }

    bool Saw(const _KuString& name, IWatchFolder::ChangedState state)
    {
        return WaitFor([&] { return std::find(entries.begin(), entries.end(), Entry(name, state)) != entries.end(); });
    }

    std::size_t IndexOf(const _KuString& name, IWatchFolder::ChangedState state)
    {
        std::lock_guard<std::mutex> guard(lock);
        return std::find(entries.begin(), entries.end(), Entry(name, state)) - entries.begin();
    }

    void Release()
    {
        std::lock_guard<std::mutex> guard(lock);
        hold = false;
        changed.notify_all();
    }
};

std::shared_ptr<WatchFolder> OpenedFolder(const fsys::path& path, int32_t interval = 2000)
{
    auto folder = std::make_shared<WatchFolder>();
    EXPECT_EQ(folder->Open(W(path.string()), interval), 0);
    return folder;
}

} // namespace

TEST(WatchFolder, OpenStartStopRules)
{
    const fsys::path folder = fstest::FreshFolder("rules");
    fstest::WriteFile(folder / "file", "x");
    auto watch = std::make_shared<WatchFolder>();
    EXPECT_EQ(watch->Start(), KU_E_FS_NOT_OPEN);
    EXPECT_EQ(watch->Open(W((folder / "file").string()), 0), KU_E_FS_BAD_FOLDER);
    EXPECT_EQ(watch->Open(W((folder / "none").string()), 0), KU_E_FS_BAD_FOLDER);
    _KuString root;
    EXPECT_EQ(std::make_shared<WatchFolder>()->GetRootPath(root), KU_E_FS_NOT_OPEN);
    EXPECT_EQ(watch->Open(W(folder.string()), -5), 0);
    EXPECT_EQ(watch->Open(W(folder.string()), 0), KU_E_FS_ALREADY);
    _KuString path;
    int32_t interval = 0;
    watch->GetPath(path, interval);
    EXPECT_EQ(interval, 2000);
    EXPECT_EQ(watch->SetInterval(-1), KU_E_FS_BAD_FOLDER);
    EXPECT_EQ(watch->SetInterval(0), 0);
    EXPECT_EQ(watch->GetRootPath(root), 0);
    EXPECT_EQ(root, u"/");
    Collector seen;
    IWatchFolder::Subscription handle;
    EXPECT_EQ(watch->Subscribe(seen.Callback(), handle, true), KU_E_FAIL);
    ASSERT_EQ(watch->Subscribe(seen.Callback(), handle, false), 0);
    EXPECT_TRUE(watch->IsIdle());
    ASSERT_EQ(watch->Start(), 0);
    EXPECT_EQ(watch->Start(), KU_E_FS_ALREADY);
    EXPECT_FALSE(watch->IsIdle());
    EXPECT_EQ(watch->Stop(true), 0);
    watch->GetPath(path, interval);
    EXPECT_EQ(interval, 1);
    EXPECT_TRUE(watch->IsIdle());
    EXPECT_EQ(seen.ends, 1);
    IWatchFolder::Subscription late;
    EXPECT_EQ(watch->Subscribe(seen.Callback(), late, true), KU_E_FAIL);
    watch.reset();
    EXPECT_EQ(seen.destroyed, 1);
    EXPECT_EQ(seen.ends, 1);
}

TEST(WatchFolder, ChangesArriveAsBatches)
{
    const fsys::path folder = fstest::FreshFolder("changes");
    fsys::create_directories(folder / "sub");
    auto watch = OpenedFolder(folder);
    Collector seen;
    IWatchFolder::Subscription handle;
    ASSERT_EQ(watch->Subscribe(seen.Callback(), handle, false), 0);
    ASSERT_EQ(watch->Start(), 0);

    fstest::WriteFile(folder / "a.txt", "");
    EXPECT_TRUE(seen.Saw(u"a.txt", IWatchFolder::ChangedState_Added));
    fstest::WriteFile(folder / "a.txt", "content");
    EXPECT_TRUE(seen.Saw(u"a.txt", IWatchFolder::ChangedState_Modified));
    fsys::rename(folder / "a.txt", folder / "b.txt");
    ASSERT_TRUE(seen.Saw(u"b.txt", IWatchFolder::ChangedState_Added));
    EXPECT_LT(seen.IndexOf(u"a.txt", IWatchFolder::ChangedState_Removed),
              seen.IndexOf(u"b.txt", IWatchFolder::ChangedState_Added));
    const std::string longName(130, 'n');
    fstest::WriteFile(folder / longName, "");
    EXPECT_TRUE(seen.Saw(W(longName), IWatchFolder::ChangedState_Added));
    fstest::WriteFile(folder / "sub/inner.txt", "x");
    fsys::remove(folder / "b.txt");
    EXPECT_TRUE(seen.Saw(u"b.txt", IWatchFolder::ChangedState_Removed));
    // Changes inside a sub-folder are not this folder's.
    EXPECT_EQ(seen.IndexOf(u"inner.txt", IWatchFolder::ChangedState_Added), seen.entries.size());

    // The last observer's leave ends the watch at once.
    const uint32_t threads = ProcessThreadCount();
    watch->Unsubscribe(handle);
    EXPECT_FALSE(handle);
    EXPECT_TRUE(watch->IsIdle());
    for (int i = 0; i < 200 && ProcessThreadCount() >= threads; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(ProcessThreadCount(), threads - 1);
    EXPECT_EQ(seen.ends, 0);
    watch->Stop(true);
}

TEST(WatchFolder, LostChangesBecomeOneRescanBatch)
{
    const int limit = std::atoi(fstest::ReadFile("/proc/sys/fs/inotify/max_queued_events").c_str());
    if (limit <= 0 || limit > 200000)
        GTEST_SKIP() << "queue limit " << limit;
    const fsys::path folder = fstest::FreshFolder("overflow");
    auto watch = OpenedFolder(folder);
    Collector seen;
    IWatchFolder::Subscription handle;
    ASSERT_EQ(watch->Subscribe(seen.Callback(), handle, false), 0);
    ASSERT_EQ(watch->Start(), 0);
    {
        std::lock_guard<std::mutex> guard(seen.lock);
        seen.hold = true;
    }
    fstest::WriteFile(folder / "first", "");
    ASSERT_TRUE(seen.WaitFor([&] { return seen.batches >= 1; }));
    // The watch thread is held in the callback while the kernel's queue fills.
    for (int i = 0; i < limit + 100; ++i)
        std::fclose(std::fopen((folder / ("f" + std::to_string(i))).c_str(), "w"));
    seen.Release();
    EXPECT_TRUE(seen.Saw(u"", IWatchFolder::ChangedState_Unknown));
    watch->Stop(true);
}

TEST(WatchFolder, UnownedFolderEndsAtItsNextCheck)
{
    const fsys::path folder = fstest::FreshFolder("unowned");
    auto watch = OpenedFolder(folder, 50);
    Collector seen;
    {
        IWatchFolder::Subscription handle;
        ASSERT_EQ(watch->Subscribe(seen.Callback(), handle, false), 0);
        ASSERT_EQ(watch->Start(), 0);
    }
    // Only the watch thread holds the folder now; it ends at its next check
    // and the folder goes on that thread.
    std::weak_ptr<WatchFolder> left = watch;
    watch.reset();
    for (int i = 0; i < 300 && !left.expired(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(left.expired());
    EXPECT_EQ(seen.ends, 0);
}

TEST(FileSystemManager, SharesFoldersBetweenSubscribers)
{
    const auto manager = KuFileSystemManager::Instance();
    ASSERT_TRUE(manager);
    const fsys::path folder = fstest::FreshFolder("shared");
    Collector first, second, third;
    IWatchFolder::Subscription a, b, c;
    ASSERT_EQ(KuAddFolderWatch(W(folder.string()), first.Callback(), a), 0);
    ASSERT_EQ(KuAddFolderWatch(W(folder.string()), second.Callback(), b), 0);
    EXPECT_EQ(manager->WatchFolderCount(), 1u);
    ASSERT_EQ(KuAddFolderWatch(W(folder.string()) + u"/", third.Callback(), c), 0);
    EXPECT_EQ(manager->WatchFolderCount(), 2u);
    const std::size_t threads = ProcessThreadCount();
    fstest::WriteFile(folder / "x.mxf", "");
    EXPECT_TRUE(first.Saw(u"x.mxf", IWatchFolder::ChangedState_Added));
    EXPECT_TRUE(second.Saw(u"x.mxf", IWatchFolder::ChangedState_Added));
    EXPECT_TRUE(third.Saw(u"x.mxf", IWatchFolder::ChangedState_Added));
    EXPECT_TRUE(KuIsFolderWatchActive(a));

    KuRemoveFolderWatch(c);
    EXPECT_EQ(manager->WatchFolderCount(), 1u);
    EXPECT_EQ(ProcessThreadCount(), threads - 1);
    IWatchFolder::Subscription copy = b;
    KuRemoveFolderWatch(b);
    EXPECT_TRUE(KuIsFolderWatchActive(a));
    EXPECT_FALSE(KuIsFolderWatchActive(copy));
    KuRemoveFolderWatch(a);
    EXPECT_EQ(manager->WatchFolderCount(), 0u);
    EXPECT_FALSE(KuIsFolderWatchActive(a));

    fstest::WriteFile(folder / "file", "");
    IWatchFolder::Subscription refused;
    EXPECT_EQ(KuAddFolderWatch(W((folder / "file").string()), first.Callback(), refused), KU_E_FAIL);
    EXPECT_EQ(KuAddFolderWatch(W((folder / "none").string()), first.Callback(), refused), KU_E_FAIL);
    EXPECT_FALSE(refused);
    EXPECT_EQ(manager->WatchFolderCount(), 0u);
}

TEST(FileSystemManager, StopsFoldersUnderAPathOrOnAVolume)
{
    const auto manager = KuFileSystemManager::Instance();
    const fsys::path folder = fstest::FreshFolder("under");
    for (const char* name : {"Media/In", "Media2", "Med"})
        fsys::create_directories(folder / name);
    Collector seen;
    IWatchFolder::Subscription in, two, med;
    ASSERT_EQ(KuAddFolderWatch(W((folder / "Media/In").string()), seen.Callback(), in), 0);
    ASSERT_EQ(KuAddFolderWatch(W((folder / "Media2").string()), seen.Callback(), two), 0);
    ASSERT_EQ(KuAddFolderWatch(W((folder / "Med").string()), seen.Callback(), med), 0);
    KuStopFolderWatchesUnder(KuToUpperPath(W((folder / "media").string())));
    EXPECT_EQ(manager->WatchFolderCount(), 1u);
    EXPECT_FALSE(KuIsFolderWatchActive(in));
    EXPECT_TRUE(KuIsFolderWatchActive(med));
    // A folder that is stopping is replaced by a new one on the next add.
    IWatchFolder::Subscription again;
    ASSERT_EQ(KuAddFolderWatch(W((folder / "Media2").string()), seen.Callback(), again), 0);
    EXPECT_TRUE(KuIsFolderWatchActive(again));
    EXPECT_EQ(manager->WatchFolderCount(), 2u);

    KuStopFolderWatchesOnVolume(u"/ ");
    EXPECT_EQ(manager->WatchFolderCount(), 2u);
    KuStopFolderWatchesOnVolume(u"/");
    EXPECT_EQ(manager->WatchFolderCount(), 0u);
    KuRemoveFolderWatch(in);
    KuRemoveFolderWatch(two);
    KuRemoveFolderWatch(med);
    KuRemoveFolderWatch(again);
}

TEST(FileSystemManager, VolumeTableKeysByRoot)
{
    const fsys::path folder = fstest::FreshFolder("volumes");
    fstest::FakeSystem system(folder / "system");
    system.Mount(folder / "e", "exfat", "/dev/sdq1");
    auto one = std::make_shared<fstest::MemoryVolume>();
    auto two = std::make_shared<fstest::MemoryVolume>();
    const _KuString e = W((folder / "e").string());
    ASSERT_EQ(KuRegisterVolume(e + u"/clips/a.mxf", one, 6, false), 0);
    std::shared_ptr<IKuVolumeProvider> found;
    int32_t kind = 0;
    ASSERT_EQ(KuLookupVolume(e + u"/other.wav", found, kind), 0);
    EXPECT_EQ(found, one);
    EXPECT_EQ(kind, 6);
    EXPECT_EQ(KuRegisterVolume(e, two, 3, false), KU_E_FS_EXISTS);
    EXPECT_EQ(KuLookupVolume(e, found, kind), 0);
    EXPECT_EQ(found, one);
    EXPECT_EQ(KuRegisterVolume(e, two, 3, true), 0);
    EXPECT_EQ(KuLookupVolume(e, found, kind), 0);
    EXPECT_EQ(found, two);
    EXPECT_EQ(kind, 3);
    // Another kind than a device volume is no provider of the file operations.
    EXPECT_FALSE(KuGetVolumeProvider(e + u"/x"));
    EXPECT_EQ(KuUnregisterVolume(e + u"/"), 0);
    EXPECT_EQ(KuUnregisterVolume(e), KU_E_FS_NOT_FOUND);
    found.reset();
    kind = 9;
    EXPECT_EQ(KuLookupVolume(e, found, kind), KU_E_FS_NOT_FOUND);
    EXPECT_EQ(kind, 9);
}

TEST(FileSystemManagerDeathTest, ShutDownTellsSubscribersOnceAndRefusesEverything)
{
    const fsys::path folder = fstest::FreshFolder("shutdown");
    EXPECT_EXIT(
        {
            auto manager = KuFileSystemManager::Instance();
            int told = 0;
            bool withManager = false;
            auto connection = manager->Connect(
                [&](std::shared_ptr<KuFileSystemManager> who, bool going) {
                    ++told;
                    withManager = who == manager && going;
                },
                0);
            Collector seen;
            IWatchFolder::Subscription handle;
            if (KuAddFolderWatch(W(folder.string()), seen.Callback(), handle) != 0)
                std::exit(10);
            KuShutDownFileSystem();
            KuShutDownFileSystem();
            if (told != 1 || !withManager)
                std::exit(11);
            if (KuFileSystemManager::Instance() || !KuIsFileSystemShutDown())
                std::exit(12);
            IWatchFolder::Subscription other;
            if (KuAddFolderWatch(W(folder.string()), seen.Callback(), other) != KU_E_FAIL || other)
                std::exit(13);
            if (KuRegisterVolume(u"/x", nullptr, 6, false) != KU_E_FAIL || KuIsFolderWatchActive(handle))
                std::exit(14);
            KuRemoveFolderWatch(handle);
            if (handle)
                std::exit(15);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
