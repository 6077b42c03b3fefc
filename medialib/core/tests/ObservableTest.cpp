#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/KuObservable.h"

namespace {

struct Subject;
using SubjectObservable = KuObservable<std::shared_ptr<Subject>, std::string>;
struct Subject : SubjectObservable
{
};

TEST(KuObservable, GroupsThenConnectionOrder)
{
    auto subject = std::make_shared<Subject>();
    EXPECT_FALSE(subject->HasObservers());
    subject->Notify(subject, "nobody listens"); // does nothing

    std::vector<std::string> calls;
    auto a = subject->Connect([&](std::shared_ptr<Subject>, std::string m) { calls.push_back("1a:" + m); }, 1);
    auto b = subject->Connect([&](std::shared_ptr<Subject>, std::string m) { calls.push_back("1b:" + m); }, 1);
    auto c = subject->Connect([&](std::shared_ptr<Subject> s, std::string m) {
        EXPECT_EQ(s, subject);
        calls.push_back("0:" + m);
    }, 0);
    EXPECT_TRUE(subject->HasObservers());
    subject->Notify(subject, "x");
    EXPECT_EQ(calls, (std::vector<std::string>{"0:x", "1a:x", "1b:x"}));
}

TEST(KuObservable, HandlesOwnTheirConnections)
{
    auto subject = std::make_shared<Subject>();
    int calls = 0;
    auto handle = subject->Connect([&](std::shared_ptr<Subject>, std::string) { ++calls; }, 0);
    EXPECT_TRUE(subject->HasObservers());
    handle.reset(); // the last copy released: disconnected
    EXPECT_FALSE(subject->HasObservers());

    handle = subject->Connect([&](std::shared_ptr<Subject>, std::string) { ++calls; }, 0);
    auto copy = handle;
    subject->Disconnect(handle);
    EXPECT_EQ(handle, nullptr);
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(copy->connected());
    EXPECT_FALSE(subject->HasObservers());
    SubjectObservable::Connection empty;
    subject->Disconnect(empty); // an empty handle changes nothing
    subject->Notify(subject, "x");
    EXPECT_EQ(calls, 0);

    auto kept = subject->Connect([&](std::shared_ptr<Subject>, std::string) { ++calls; }, 0);
    subject.reset(); // destroying the observable disconnects every observer
    EXPECT_FALSE(kept->connected());
}

TEST(KuObservable, ChangesDuringANotificationTakeEffectAsTheyShould)
{
    auto subject = std::make_shared<Subject>();
    std::vector<std::string> calls;
    SubjectObservable::Connection late, second;
    auto first = subject->Connect([&](std::shared_ptr<Subject> s, std::string m) {
        calls.push_back("first:" + m);
        if (!late)
            late = s->Connect([&](std::shared_ptr<Subject>, std::string n) { calls.push_back("late:" + n); }, 0);
        if (second)
            s->Disconnect(second);
        if (m == "outer")
            s->Notify(s, "inner"); // the same thread notifies again
    }, 0);
    second = subject->Connect([&](std::shared_ptr<Subject>, std::string m) { calls.push_back("second:" + m); }, 0);
    subject->Notify(subject, "outer");
    // The late observer joins from the next notification on; the
    // disconnected one is not called after its disconnection.
    EXPECT_EQ(calls, (std::vector<std::string>{"first:outer", "first:inner", "late:inner"}));
    calls.clear();
    subject->Notify(subject, "again");
    EXPECT_EQ(calls, (std::vector<std::string>{"first:again", "late:again"}));
}

TEST(KuObservable, NotificationsOfOneObservableNeverOverlap)
{
    auto subject = std::make_shared<Subject>();
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    auto handle = subject->Connect([&](std::shared_ptr<Subject>, std::string) {
        if (++inside > 1)
            ++overlaps;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        --inside;
    }, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20; ++i)
                subject->Notify(subject, "x");
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(overlaps, 0);
}

} // namespace
