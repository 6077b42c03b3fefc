#include "serial/KuSerializer.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "core/Utf8Text.h"
#include "params/ParametricCurve.h"

namespace {

// Reports of a serializer; the first result can hold the worker busy.
struct Reports
{
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::pair<HRESULT, std::string>> seen;
    bool holdFirst = false;
    bool released = false;

    KuSerializer::SavedCallback Callback()
    {
        return [this](HRESULT result, const _KuString& path) {
            std::unique_lock<std::mutex> hold(lock);
            seen.emplace_back(result, ToUtf8(path));
            changed.notify_all();
            if (holdFirst && seen.size() == 1)
                changed.wait_for(hold, std::chrono::seconds(60), [this] { return released; });
        };
    }
    bool WaitFor(std::size_t count)
    {
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, std::chrono::seconds(30), [&] { return seen.size() >= count; });
    }
    void Release()
    {
        std::lock_guard<std::mutex> hold(lock);
        released = true;
        changed.notify_all();
    }
};

std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string WithCrLf(const std::string& text)
{
    std::string out;
    for (char c : text)
        out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

struct Folder
{
    Folder()
    {
        char name[] = "/tmp/kuasyncXXXXXX";
        path = mkdtemp(name);
    }
    ~Folder() { std::filesystem::remove_all(path); }
    _KuString File(const char* name) const { return FromUtf8(path + "/" + name); }
    std::string path;
};

std::shared_ptr<ParametricCurveSet> Curves(double y)
{
    auto set = std::make_shared<ParametricCurveSet>();
    CurvePoint p;
    p.ptControlPoint = double2(0, y);
    set->GetCurve(0)->AddPoint(p);
    return set;
}

std::string DocumentOf(const std::shared_ptr<KuSerializable>& object)
{
    KuSerializer serializer;
    std::ostringstream out;
    serializer.SaveObjectToStream(object, out);
    return out.str();
}

} // namespace

TEST(AsyncSerializer, SavesTheStateOfTheCallOnTheWorker)
{
    Folder folder;
    Reports reports;
    KuSerializer serializer(reports.Callback());
    auto set = Curves(1);
    const std::string expected = WithCrLf(DocumentOf(set));
    ASSERT_EQ(serializer.SaveObject(set, folder.File("a.doc")), KU_S_OK);
    set->GetCurve(0)->GetPoint(0).ptControlPoint.y = 99; // after the call: not saved
    ASSERT_TRUE(reports.WaitFor(1));
    EXPECT_EQ(reports.seen[0], std::make_pair(KU_S_OK, ToUtf8(folder.File("a.doc"))));
    EXPECT_EQ(Read(ToUtf8(folder.File("a.doc"))), expected);

    // Synchronous saves report nothing; a missing folder fails.
    EXPECT_EQ(serializer.SaveObjects({set}, folder.File("b.doc"), false), KU_S_OK);
    EXPECT_EQ(Read(ToUtf8(folder.File("b.doc"))), WithCrLf(DocumentOf(set)));
    EXPECT_EQ(serializer.SaveObjects({set}, folder.File("none/c.doc"), false), KU_E_FAIL);
    ASSERT_EQ(serializer.SaveObject(set, folder.File("none/d.doc")), KU_S_OK);
    ASSERT_TRUE(reports.WaitFor(2));
    EXPECT_EQ(reports.seen[1].first, KU_E_FAIL);
    EXPECT_EQ(reports.seen.size(), 2u);
}

TEST(AsyncSerializer, ABurstWhileBusyWritesOnlyTheLast)
{
    Folder folder;
    Reports reports;
    reports.holdFirst = true;
    auto serializer = std::make_unique<KuSerializer>(reports.Callback());
    ASSERT_EQ(serializer->SaveObject(Curves(0), folder.File("busy.doc")), KU_S_OK);
    ASSERT_TRUE(reports.WaitFor(1)); // the worker now sits in the report
    EXPECT_TRUE(serializer->IsQueueEmpty());
    serializer->SaveObject(Curves(1), folder.File("s1.doc"));
    serializer->SaveObject(Curves(2), folder.File("s2.doc"));
    serializer->SaveObject(Curves(3), folder.File("s3.doc"));
    EXPECT_FALSE(serializer->IsQueueEmpty());
    ASSERT_TRUE(reports.WaitFor(3));
    EXPECT_EQ(reports.seen[1], std::make_pair(KU_E_SAVE_DISCARDED, ToUtf8(folder.File("s1.doc"))));
    EXPECT_EQ(reports.seen[2], std::make_pair(KU_E_SAVE_DISCARDED, ToUtf8(folder.File("s2.doc"))));
    reports.Release();
    ASSERT_TRUE(reports.WaitFor(4));
    EXPECT_EQ(reports.seen[3], std::make_pair(KU_S_OK, ToUtf8(folder.File("s3.doc"))));
    EXPECT_FALSE(std::filesystem::exists(ToUtf8(folder.File("s1.doc"))));

    // Stopping with a save queued behind a busy worker: the worker is
    // joined, the queued save reported discarded.
    reports.seen.clear();
    reports.released = false;
    serializer->SaveObject(Curves(4), folder.File("t1.doc"));
    ASSERT_TRUE(reports.WaitFor(1));
    serializer->SaveObject(Curves(5), folder.File("t2.doc"));
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        reports.Release();
    });
    serializer.reset();
    release.join();
    ASSERT_EQ(reports.seen.size(), 2u);
    EXPECT_EQ(reports.seen[1], std::make_pair(KU_E_SAVE_DISCARDED, ToUtf8(folder.File("t2.doc"))));
}
