#include <atomic>
#include <chrono>
#include <future>
#include <set>
#include <string>
#include <thread>

#include <pthread.h>

#include <boost/thread/exceptions.hpp>
#include <gtest/gtest.h>

#include "core/AsyncWorker.h"
#include "core/KuThread.h"
#include "core/ThreadServices.h"
#include "platform/ThreadId.h"

namespace {

using namespace std::chrono_literals;
constexpr auto kSettle = 50ms;

// A thread that ends when told through bit 8 (the runner's stop bit).
void untilStopped(KuThread* thread, void*)
{
    thread->Signal(1);
    thread->WaitAny(8);
}

struct EventCase
{
    const char* what;
    uint32_t signalled;
    uint32_t waitFor;
    uint32_t expectResult;
    uint32_t expectLeft; // probed with WaitAny, which must return at once
};

TEST(KuThread, EventBitsAreStickyAndConsumedPerRequest)
{
    const EventCase cases[] = {
        {"signal before the wait", 2, 2 | 8, 2, 0},
        {"whole word returned, only the asked bit consumed", 4 | 1, 1, 5, 4},
        {"repeated signals stay one bit", 2, 2, 2, 0},
    };
    for (const EventCase& c : cases) {
        SCOPED_TRACE(c.what);
        KuThread thread(&untilStopped, nullptr, 31, "KuAsyncMethod:thread");
        thread.WaitAll(1);
        thread.Signal(c.signalled);
        thread.Signal(c.signalled);
        EXPECT_EQ(thread.WaitAny(c.waitFor), c.expectResult);
        if (c.expectLeft) {
            EXPECT_EQ(thread.WaitAny(c.expectLeft) & c.expectLeft, c.expectLeft);
        }
        thread.Signal(16);
        EXPECT_EQ(thread.WaitAny(16 | 2), 16u) << "a consumed bit must not come back";
        thread.Signal(8);
        thread.Join();
    }
}

TEST(KuThread, WaitAllWaitsForEveryBit)
{
    KuThread thread(&untilStopped, nullptr, 7, "MTSSampleParserThread");
    thread.WaitAll(1);
    thread.Signal(1);
    auto waiter = std::async(std::launch::async, [&] { thread.WaitAll(3); });
    EXPECT_EQ(waiter.wait_for(kSettle), std::future_status::timeout);
    thread.Signal(2);
    EXPECT_EQ(waiter.wait_for(5s), std::future_status::ready);
    waiter.get();
    // Both bits were consumed: a new wait for either blocks until a signal.
    auto again = std::async(std::launch::async, [&] { return thread.WaitAny(3); });
    EXPECT_EQ(again.wait_for(kSettle), std::future_status::timeout);
    thread.Signal(2);
    EXPECT_EQ(again.get(), 2u);
    thread.Signal(8);
    thread.Join();
}

TEST(KuThread, ClearedBitWaitsForNewSignal)
{
    KuThread thread(&untilStopped, nullptr, 31, "KuAsyncMethod:thread");
    thread.WaitAll(1);
    thread.Signal(4);
    thread.Clear(4);
    auto waiter = std::async(std::launch::async, [&] { return thread.WaitAny(4); });
    EXPECT_EQ(waiter.wait_for(kSettle), std::future_status::timeout);
    thread.Signal(4);
    EXPECT_EQ(waiter.get(), 4u);
    thread.Signal(8);
    thread.Join();
}

TEST(KuThread, ManyWaitersForDifferentBitsAllWake)
{
    KuThread thread(&untilStopped, nullptr, 31, "KuAsyncMethod:thread");
    thread.WaitAll(1);
    auto waitsFor2 = std::async(std::launch::async, [&] { return thread.WaitAny(2); });
    auto waitsFor4 = std::async(std::launch::async, [&] { return thread.WaitAny(4); });
    std::this_thread::sleep_for(kSettle);
    thread.Signal(4);
    thread.Signal(2);
    EXPECT_EQ(waitsFor4.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(waitsFor2.wait_for(5s), std::future_status::ready);
    thread.Signal(8);
    thread.Join();
}

TEST(KuThread, MaskZeroMakesEventsNoOps)
{
    KuThread thread(&untilStopped, nullptr, 0, "NoEvents");
    thread.Signal(1);
    thread.WaitAll(1);
    EXPECT_EQ(thread.WaitAny(1), 0u);
    // untilStopped's own WaitAny(8) returns at once too, so the thread ends.
    EXPECT_TRUE(thread.TimedJoin(5000));
}

TEST(KuThread, NullFunctionNamesItselfAndEnds)
{
    KuThread thread(nullptr, nullptr, 1, "KuFileIO:IPEPreReadBufferPool:ReaderThread");
    thread.Join();
    thread.Join(); // a second join returns at once
    EXPECT_TRUE(thread.TimedJoin(0));
}

TEST(KuThread, TimedJoinAndJoinFromItself)
{
    struct Shared
    {
        std::string error;
    } shared;
    KuThread thread(
        [](KuThread* self, void* user) {
            self->Signal(1);
            try {
                self->Join();
            } catch (const boost::thread_resource_error& e) {
                static_cast<Shared*>(user)->error = e.what();
            }
            self->WaitAny(8);
        },
        &shared, 31, "SelfJoin");
    thread.WaitAll(1);
    EXPECT_FALSE(thread.TimedJoin(0));
    thread.Signal(8);
    EXPECT_TRUE(thread.TimedJoin(5000));
    EXPECT_NE(shared.error.find("boost thread: trying joining itself"), std::string::npos) << shared.error;
}

TEST(KuThread, ThreadCarriesItsNameFullAndShort)
{
    struct Seen
    {
        uint32_t id = 0;
        char kernel[32] = {};
    } seen;
    KuThread thread(
        [](KuThread* self, void* user) {
            auto* s = static_cast<Seen*>(user);
            s->id = platform::GetCurrentThreadId();
            pthread_getname_np(pthread_self(), s->kernel, sizeof s->kernel);
            self->Signal(1);
        },
        &seen, 1, "KuFileIO:IPENonStreamingFrameProvider:DecoderThread");
    thread.WaitAll(1);
    thread.Join();
    EXPECT_EQ(ThreadName(seen.id), "KuFileIO:IPENonStreamingFrameProvider:DecoderThread");
    EXPECT_STREQ(seen.kernel, "KFIO:IPENSFP:DT");
}

TEST(ThreadServices, KernelNamesOfTheLibraryThreadsStayDistinct)
{
    const char* names[] = {"KuFileIO:IPEPreReadBufferPool:ReaderThread",
                           "KuvoXAVCEncoder:worker",
                           "KuFileIO::IPEParser:thread",
                           "KuFileIO:IPEStreamingFrameProvider:DecoderThread",
                           "KuFileIO:IPENonStreamingFrameProvider:DecoderThread",
                           "KuFileIO:IPENonStreamingFrameProvider:ReaderThread",
                           "KuAsyncMethod:thread",
                           "MTSSampleParserThread",
                           "kuvo::async"};
    std::set<std::string> shortNames;
    for (const char* name : names) {
        const std::string s = ShortThreadName(name);
        EXPECT_LE(s.size(), 15u) << name;
        EXPECT_FALSE(s.empty()) << name;
        shortNames.insert(s);
    }
    EXPECT_EQ(shortNames.size(), sizeof names / sizeof names[0]);
    EXPECT_EQ(ShortThreadName("kuvo::async"), "kuvo::async"); // fits: kept as it is
}

TEST(ThreadServices, NamingOneThreadLeavesOthersAlone)
{
    SetCurrentThreadName("NamingTest:main");
    std::promise<uint32_t> idPromise;
    std::promise<void> done;
    std::thread other([&] {
        SetCurrentThreadName("NamingTest:other");
        idPromise.set_value(platform::GetCurrentThreadId());
        done.get_future().wait();
    });
    const uint32_t otherId = idPromise.get_future().get();
    EXPECT_EQ(ThreadName(platform::GetCurrentThreadId()), "NamingTest:main");
    EXPECT_EQ(ThreadName(otherId), "NamingTest:other");
    // Naming another thread by its id reaches the kernel too.
    SetThreadName(otherId, "NamingTest:renamed");
    char kernel[32] = {};
    pthread_getname_np(other.native_handle(), kernel, sizeof kernel);
    EXPECT_STREQ(kernel, "NT:r");
    EXPECT_EQ(ThreadName(platform::GetCurrentThreadId()), "NamingTest:main");
    done.set_value();
    other.join();
}

TEST(ThreadServices, MainThreadAndCounts)
{
    EXPECT_TRUE(IsMainThread()); // the test's main thread loaded the code
    EXPECT_EQ(MainThreadId(), CurrentThreadId());
    EXPECT_FALSE(std::async(std::launch::async, [] { return IsMainThread(); }).get());

    const uint32_t before = ProcessThreadCount();
    EXPECT_GE(before, 1u);
    std::promise<void> release;
    std::promise<void> started;
    std::thread extra([&] {
        started.set_value();
        release.get_future().wait();
    });
    started.get_future().wait();
    EXPECT_EQ(ProcessThreadCount(), before + 1);
    release.set_value();
    extra.join();
    EXPECT_GE(PhysicalCoreCount(), 1u);

    const auto start = std::chrono::steady_clock::now();
    SleepMilliseconds(20);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 20ms);
}

TEST(AsyncWorker, EventsAndJoin)
{
    AsyncWorker worker;
    std::promise<bool> joinableFromInside;
    worker.thread = std::thread([&] {
        AsyncWorker::NameCurrentThread("kuvo::async");
        joinableFromInside.set_value(worker.IsJoinable());
        worker.Join(); // on itself: returns without joining
        while ((worker.Wait(1 | 2) & 2) == 0) {
        }
    });
    EXPECT_FALSE(joinableFromInside.get_future().get());
    EXPECT_TRUE(worker.IsJoinable());
    worker.Signal(1);
    worker.SignalAll(2);
    worker.Join();
    EXPECT_FALSE(worker.IsJoinable());
    worker.Join(); // not joinable any more: returns at once

    AsyncWorker events;
    events.Signal(4 | 1);
    EXPECT_EQ(events.Wait(1), 5u);
    events.Signal(2);
    events.WaitAll(4 | 2);
    events.Signal(8);
    EXPECT_EQ(events.Wait(8), 8u);
}

} // namespace
