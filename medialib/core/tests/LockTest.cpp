#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "core/KuCriticalSection.h"
#include "core/KuMutex.h"
#include "core/KuSharedMutex.h"
#include "platform/ThreadId.h"

namespace {

using namespace std::chrono_literals;

// Long enough for a blocked thread to have got as far as it can.
constexpr auto kSettle = 50ms;

TEST(KuCriticalSection, NestingKeepsOwnershipUntilLastUnlock)
{
    for (const char* name : {"Parameter", static_cast<const char*>(nullptr)}) {
        KuCriticalSection section(name);
        EXPECT_EQ(section.GetOwnerThreadId(), 0u);
        EXPECT_EQ(section.GetLockCount(), 0);

        section.Lock();
        section.Lock();
        section.Lock();
        section.Unlock();
        section.Unlock();
        EXPECT_EQ(section.GetLockCount(), 1);
        EXPECT_EQ(section.GetOwnerThreadId(), platform::GetCurrentThreadId());

        std::atomic<bool> entered{false};
        std::thread other([&] {
            section.Lock();
            entered = true;
            EXPECT_EQ(section.GetOwnerThreadId(), platform::GetCurrentThreadId());
            section.Unlock();
        });
        std::this_thread::sleep_for(kSettle);
        EXPECT_FALSE(entered);
        section.Unlock();
        other.join();
        EXPECT_TRUE(entered);
        EXPECT_EQ(section.GetOwnerThreadId(), 0u);
        EXPECT_EQ(section.GetLockCount(), 0);
    }
}

TEST(KuCriticalSection, GuardHoldsForScope)
{
    KuCriticalSection section("Guarded");
    {
        KuCriticalSectionLock guard(section);
        KuCriticalSectionLock nested(section);
        EXPECT_EQ(section.GetLockCount(), 2);
    }
    EXPECT_EQ(section.GetLockCount(), 0);
    EXPECT_EQ(section.GetOwnerThreadId(), 0u);
}

TEST(KuMutex, TryLockFailsWhileAnyoneHoldsIt)
{
    KuMutex mutex("Image::clCreateImage");
    mutex.Lock();
    EXPECT_FALSE(mutex.TryLock()); // the holder itself
    std::async(std::launch::async, [&] { EXPECT_FALSE(mutex.TryLock()); }).get();
    mutex.Unlock();
    EXPECT_TRUE(mutex.TryLock());
    mutex.Unlock();
}

TEST(KuSharedMutex, UpgradeHolderWritesAfterLastReaderLeaves)
{
    KuSharedMutex mutex("Buffer::SharedLock");
    std::promise<void> readerIn, readerRelease;
    std::thread reader([&] {
        mutex.LockShared();
        readerIn.set_value();
        readerRelease.get_future().wait();
        mutex.UnlockShared();
    });
    readerIn.get_future().wait();

    mutex.LockUpgrade();
    EXPECT_EQ(mutex.UpgradeHolder(), platform::GetCurrentThreadId());
    EXPECT_FALSE(mutex.TryLock()); // the upgrade holder never tries

    std::atomic<bool> writing{false};
    std::thread releaser([&] {
        std::this_thread::sleep_for(kSettle);
        EXPECT_FALSE(writing);
        readerRelease.set_value();
    });
    mutex.Lock(); // converts: returns once the reader has left
    writing = true;
    releaser.join();
    reader.join();

    // Another reader cannot enter while the holder writes ...
    EXPECT_FALSE(std::async(std::launch::async, [&] {
                     const bool in = mutex.TryLockShared();
                     if (in)
                         mutex.UnlockShared();
                     return in;
                 }).get());
    mutex.Unlock(); // ... and enters again once it converted back, upgrade still held
    EXPECT_EQ(mutex.UpgradeHolder(), platform::GetCurrentThreadId());
    EXPECT_TRUE(std::async(std::launch::async, [&] {
                    const bool in = mutex.TryLockShared();
                    if (in)
                        mutex.UnlockShared();
                    return in;
                }).get());
    // A second upgrade is refused while this one is held.
    EXPECT_FALSE(std::async(std::launch::async, [&] { return mutex.TryLockUpgrade(); }).get());

    mutex.UnlockUpgrade();
    EXPECT_EQ(mutex.UpgradeHolder(), 0u);
    EXPECT_TRUE(mutex.TryLock());
    mutex.Unlock();
}

TEST(KuSharedMutex, ExclusiveAndSharedExcludeEachOther)
{
    KuSharedMutex mutex(nullptr);
    mutex.LockShared();
    EXPECT_FALSE(std::async(std::launch::async, [&] { return mutex.TryLock(); }).get());
    mutex.UnlockShared();
    {
        KuExclusiveLock writer(mutex);
        EXPECT_FALSE(std::async(std::launch::async, [&] { return mutex.TryLockShared(); }).get());
    }
    {
        KuSharedLock readerA(mutex);
        EXPECT_TRUE(std::async(std::launch::async, [&] {
                        const bool in = mutex.TryLockShared();
                        if (in)
                            mutex.UnlockShared();
                        return in;
                    }).get());
    }
    EXPECT_TRUE(mutex.TryLock());
    mutex.Unlock();
}

} // namespace
