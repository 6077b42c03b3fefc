#include <platform/DeviceProvider.h>
#include <platform/FileVersion.h>
#include <platform/WaitScale.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>

using namespace platform;

namespace {

const GUID kClassA = {0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};
const GUID kClassB = {0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 9}};

// A device whose control codes answer at once (the output is the input
// reversed) and whose reads wait until the test serves them.
struct TestDevice : DeviceInterface
{
    struct File : DeviceFile
    {
        TestDevice& device;
        std::string name;
        explicit File(TestDevice& d, std::string n) : device(d), name(std::move(n)) {}
        void dispatch(const std::shared_ptr<IoRequest>& r) override
        {
            device.lastCaller32Bit = r->caller32Bit();
            if (r->kind() == IoKind::Control) {
                if (r->controlCode() == 0xBAD) {
                    r->complete(ERROR_INVALID_FUNCTION, 0);
                    return;
                }
                const DWORD n = std::min(r->inputLength(), r->outputLength());
                for (DWORD i = 0; i < n; ++i)
                    static_cast<uint8_t*>(r->output())[i] = static_cast<const uint8_t*>(r->input())[n - 1 - i];
                r->complete(ERROR_SUCCESS, n);
                return;
            }
            std::lock_guard<std::mutex> g(device.lock);
            device.reads.push_back(r);
        }
        void cancel(const std::shared_ptr<IoRequest>& r) override
        {
            ++device.cancels;
            r->complete(ERROR_OPERATION_ABORTED, 0);
        }
        void close() override { ++device.closes; }
    };

    DWORD open(const std::string& name, std::shared_ptr<DeviceFile>& file) override
    {
        if (name == "\\nope")
            return ERROR_FILE_NOT_FOUND;
        openedNames.push_back(name);
        file = std::make_shared<File>(*this, name);
        return ERROR_SUCCESS;
    }

    // Serves the oldest waiting read with the given bytes.
    bool serveRead(const std::string& data)
    {
        std::shared_ptr<IoRequest> r;
        {
            std::lock_guard<std::mutex> g(lock);
            if (reads.empty())
                return false;
            r = reads.front();
            reads.erase(reads.begin());
        }
        const DWORD n = std::min<DWORD>(DWORD(data.size()), r->outputLength());
        std::memcpy(r->output(), data.data(), n);
        return r->complete(ERROR_SUCCESS, n);
    }

    std::mutex lock;
    std::vector<std::shared_ptr<IoRequest>> reads;
    std::vector<std::string> openedNames;
    std::atomic<int> cancels{0};
    std::atomic<int> closes{0};
    std::atomic<bool> lastCaller32Bit{false};
};

struct Registered
{
    std::shared_ptr<TestDevice> device = std::make_shared<TestDevice>();
    std::string path;
    Registered(const GUID& cls, std::string p) : path(std::move(p))
    {
        EXPECT_EQ(ERROR_SUCCESS, AddDeviceInterface(cls, path, device));
    }
    ~Registered() { RemoveDeviceInterface(path); }
};

} // namespace

TEST(DeviceLayer, InterfacesAreListedByClassInArrivalOrderAndLeaveOnRemoval)
{
    Registered a1(kClassA, "\\\\?\\test#a1");
    Registered b(kClassB, "\\\\?\\test#b");
    Registered a2(kClassA, "\\\\?\\test#a2");
    EXPECT_EQ((std::vector<std::string>{a1.path, a2.path}), PresentDeviceInterfaces(kClassA));
    EXPECT_EQ(ERROR_ALREADY_EXISTS, AddDeviceInterface(kClassA, a1.path, a1.device));

    EXPECT_EQ(ERROR_SUCCESS, RemoveDeviceInterface(a1.path));
    EXPECT_EQ((std::vector<std::string>{a2.path}), PresentDeviceInterfaces(kClassA));
    EXPECT_EQ(ERROR_NOT_FOUND, RemoveDeviceInterface(a1.path));
    EXPECT_EQ((std::vector<std::string>{b.path}), PresentDeviceInterfaces(kClassB));
}

TEST(DeviceLayer, OpeningPassesThePipeNameAndRefusesUnknownPaths)
{
    Registered a(kClassA, "\\\\?\\test#a");
    const struct { std::string path; DWORD error; std::string name; } cases[] = {
        {a.path, ERROR_SUCCESS, ""},
        {a.path + "\\0", ERROR_SUCCESS, "\\0"},
        {a.path + "\\2", ERROR_SUCCESS, "\\2"},
        {a.path + "\\nope", ERROR_FILE_NOT_FOUND, ""},
        {"\\\\?\\test#other", ERROR_FILE_NOT_FOUND, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const size_t before = a.device->openedNames.size();
        HANDLE h = CreateFile(c.path, GENERIC_READ | GENERIC_WRITE, 0, FILE_FLAG_OVERLAPPED);
        if (c.error == ERROR_SUCCESS) {
            ASSERT_NE(INVALID_HANDLE_VALUE, h);
            ASSERT_EQ(before + 1, a.device->openedNames.size());
            EXPECT_EQ(c.name, a.device->openedNames.back());
            EXPECT_TRUE(CloseHandle(h));
            EXPECT_FALSE(CloseHandle(h));
            EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
        } else {
            EXPECT_EQ(INVALID_HANDLE_VALUE, h);
            EXPECT_EQ(c.error, GetLastError());
        }
    }
}

TEST(DeviceLayer, RequestsCompleteAtOnceOrThroughTheirEvent)
{
    Registered a(kClassA, "\\\\?\\test#a");
    HANDLE h = CreateFile(a.path, GENERIC_READ | GENERIC_WRITE, 0, FILE_FLAG_OVERLAPPED);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    EXPECT_TRUE(SetHandleCaller32Bit(h, true));

    // At once: true, bytes and the event set.
    Overlapped ov;
    ov.hEvent = CreateEvent(true, false);
    const uint8_t in[3] = {1, 2, 3};
    uint8_t out[3] = {};
    DWORD done = 0;
    EXPECT_TRUE(DeviceIoControl(h, 0x222000, in, 3, out, 3, &done, &ov));
    EXPECT_EQ(3u, done);
    EXPECT_EQ(3, out[0]);
    EXPECT_EQ(1, out[2]);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(ov.hEvent, 0));
    EXPECT_TRUE(a.device->lastCaller32Bit);

    // A failure the provider reports is the last error.
    EXPECT_FALSE(DeviceIoControl(h, 0xBAD, nullptr, 0, nullptr, 0, &done, &ov));
    EXPECT_EQ(ERROR_INVALID_FUNCTION, GetLastError());

    // Pending: the event is cleared when the read starts and set when it ends.
    char buffer[8] = {};
    EXPECT_FALSE(ReadFile(h, buffer, sizeof buffer, &done, &ov));
    EXPECT_EQ(ERROR_IO_PENDING, GetLastError());
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(ov.hEvent, 10));
    EXPECT_FALSE(GetOverlappedResult(h, &ov, &done, false));
    EXPECT_EQ(ERROR_IO_INCOMPLETE, GetLastError());

    std::thread server([&] { a.device->serveRead("abc"); });
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(ov.hEvent, 5000));
    server.join();
    EXPECT_TRUE(GetOverlappedResult(h, &ov, &done, false));
    EXPECT_EQ(3u, done);
    EXPECT_STREQ("abc", buffer);

    // An overlapped handle needs a record.
    EXPECT_FALSE(ReadFile(h, buffer, sizeof buffer, &done, nullptr));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
    CloseHandle(ov.hEvent);
    CloseHandle(h);
}

TEST(DeviceLayer, CancelEndsOneRequestAndCloseEndsTheRest)
{
    Registered a(kClassA, "\\\\?\\test#a");
    HANDLE h = CreateFile(a.path + "\\1", GENERIC_READ, 0, FILE_FLAG_OVERLAPPED);
    Overlapped first, second;
    first.hEvent = CreateEvent(true, false);
    second.hEvent = CreateEvent(true, false);
    char b1[4], b2[4];
    EXPECT_FALSE(ReadFile(h, b1, 4, nullptr, &first));
    EXPECT_FALSE(ReadFile(h, b2, 4, nullptr, &second));

    EXPECT_TRUE(CancelIoEx(h, &first));
    DWORD done = 7;
    EXPECT_FALSE(GetOverlappedResult(h, &first, &done, true));
    EXPECT_EQ(ERROR_OPERATION_ABORTED, GetLastError());
    EXPECT_EQ(0u, done);
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(second.hEvent, 0));
    EXPECT_FALSE(CancelIoEx(h, &first));
    EXPECT_EQ(ERROR_NOT_FOUND, GetLastError());

    EXPECT_TRUE(CloseHandle(h));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(second.hEvent, 0));
    EXPECT_FALSE(GetOverlappedResult(h, &second, &done, true));
    EXPECT_EQ(ERROR_OPERATION_ABORTED, GetLastError());
    EXPECT_EQ(2, a.device->cancels);
    EXPECT_EQ(1, a.device->closes);
    // A late answer of the provider changes nothing.
    EXPECT_FALSE(second.request->complete(ERROR_SUCCESS, 4));
}

TEST(DeviceLayer, RemovalCancelsPendingRequestsAndLaterOnesFailAtOnce)
{
    Registered a(kClassA, "\\\\?\\test#a");
    HANDLE h = CreateFile(a.path + "\\2", GENERIC_READ, 0, FILE_FLAG_OVERLAPPED);
    Overlapped ov;
    ov.hEvent = CreateEvent(true, false);
    char buffer[48];
    EXPECT_FALSE(ReadFile(h, buffer, sizeof buffer, nullptr, &ov));
    EXPECT_EQ(ERROR_IO_PENDING, GetLastError());

    EXPECT_EQ(ERROR_SUCCESS, RemoveDeviceInterface(a.path));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(ov.hEvent, 0));
    EXPECT_FALSE(GetOverlappedResult(h, &ov, nullptr, true));
    EXPECT_EQ(ERROR_OPERATION_ABORTED, GetLastError());

    EXPECT_FALSE(ReadFile(h, buffer, sizeof buffer, nullptr, &ov));
    EXPECT_EQ(ERROR_DEVICE_NOT_CONNECTED, GetLastError());
    EXPECT_FALSE(DeviceIoControl(h, 0x222000, nullptr, 0, buffer, 18, nullptr, &ov));
    EXPECT_EQ(ERROR_DEVICE_NOT_CONNECTED, GetLastError());
    EXPECT_EQ(INVALID_HANDLE_VALUE, CreateFile(a.path, GENERIC_READ, 0, FILE_FLAG_OVERLAPPED));
    EXPECT_TRUE(CloseHandle(h));
    CloseHandle(ov.hEvent);
}

TEST(DeviceLayer, RequestsOnAPlainHandleWaitForTheirEnd)
{
    Registered a(kClassA, "\\\\?\\test#a");
    HANDLE h = CreateFile(a.path, GENERIC_READ, 0, 0);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    std::thread server([&] {
        for (int i = 0; i < 500 && !a.device->serveRead("xyz"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    });
    char buffer[4] = {};
    DWORD done = 0;
    EXPECT_TRUE(ReadFile(h, buffer, 3, &done, nullptr));
    server.join();
    EXPECT_EQ(3u, done);
    EXPECT_STREQ("xyz", buffer);
    CloseHandle(h);
}

TEST(DeviceLayer, EventsByHandle)
{
    HANDLE manual = CreateEvent(true, true);
    HANDLE automatic = CreateEvent(false, false);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(manual, 0));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(manual, 0));
    EXPECT_TRUE(ResetEvent(manual));
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(manual, 1));

    EXPECT_TRUE(SetEvent(automatic));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(automatic, 0));
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(automatic, 0));

    // A referenced event outlives its handle.
    std::shared_ptr<Event> kept = ReferenceEvent(automatic);
    ASSERT_TRUE(kept);
    EXPECT_TRUE(CloseHandle(automatic));
    EXPECT_FALSE(SetEvent(automatic));
    EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
    EXPECT_EQ(WAIT_FAILED, WaitForSingleObject(automatic, 0));
    kept->set();
    EXPECT_TRUE(kept->wait(0));
    EXPECT_EQ(nullptr, ReferenceEvent(reinterpret_cast<HANDLE>(uintptr_t(0x7777))));
    CloseHandle(manual);
}

// Providers are looked for at the first device call of a process; CTest runs
// every test case in a process of its own.
TEST(DeviceLayer, ProvidersNamedInTheEnvironmentAttachOnce)
{
    setenv(kDeviceProvidersVariable, ("libnot-there.so:" + std::string(KUVO_TEST_PROVIDER)).c_str(), 1);
    EXPECT_EQ(1, LoadDeviceProviders());
    EXPECT_EQ(1, LoadDeviceProviders());
    const auto paths = PresentDeviceInterfaces(kClassB);
    ASSERT_EQ(1u, paths.size());
    EXPECT_EQ("\\\\?\\loaded#provider", paths[0]);
}

TEST(DeviceLayer, WaitScaleShortensFixedWaits)
{
    const struct { double scale; uint32_t ms; uint32_t expected; } cases[] = {
        {1.0, 10000, 10000}, {0.01, 10000, 100}, {0.01, 20, 1}, {0.001, 1, 1},
        {0.01, 0, 0}, {0.01, INFINITE, INFINITE}, {2.0, 1000, 2000},
    };
    for (const auto& c : cases) {
        SetWaitScale(c.scale);
        EXPECT_EQ(c.expected, ScaledWait(c.ms)) << c.scale << " " << c.ms;
    }
    SetWaitScale(-1);   // refused
    EXPECT_EQ(2.0, WaitScale());
}

TEST(DeviceLayer, FileVersionsOfRegisteredDriverFiles)
{
    const std::string file = GetSystemDirectory() + "\\Drivers\\Test.sys";
    DWORD ms = 0, ls = 0;
    EXPECT_FALSE(GetFileVersion(file, ms, ls));
    EXPECT_EQ(ERROR_RESOURCE_TYPE_NOT_FOUND, GetLastError());
    RegisterFileVersion(file, 0x00010021, 0x00010007);
    std::string other = file;
    for (char& c : other)
        c = c == '\\' ? '/' : char(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(GetFileVersion(other, ms, ls));
    EXPECT_EQ(0x00010021u, ms);
    EXPECT_EQ(0x00010007u, ls);
    UnregisterFileVersion(file);
    EXPECT_FALSE(GetFileVersion(file, ms, ls));
}
