// "ipe:" files through the simulated remote file server: bytes equal the
// local file's, files of one server share a connection, and every fault of
// the server ends in an error within the deadline.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "IpeByteStream.h"
#include "IpeFileServer.h"
#include "core/Utf8Text.h"
#include "streams/IpeFileHandle.h"
#include "streams/IpeRemoteFile.h"

namespace fsys = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

class RemoteFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_folder = fsys::current_path() / "served";
        fsys::create_directories(m_folder / "sub");
        std::mt19937 random(7);
        m_bytes.resize(700000);
        for (char& c : m_bytes)
            c = static_cast<char>(random());
        std::ofstream(m_folder / "clip.mxf", std::ios::binary) << m_bytes;
        std::ofstream(m_folder / "sub/other.wav", std::ios::binary) << "other";
        std::ofstream(fsys::current_path() / "secret.txt") << "outside";
        m_server = std::make_unique<simipe::IpeFileServer>(m_folder.string());
        ASSERT_TRUE(m_server->Start("127.0.0.2"));
        IpeSetRemoteDeadline(std::chrono::milliseconds(1500));
    }
    void TearDown() override
    {
        m_server->Stop();
        IpeSetRemoteDeadline(std::chrono::milliseconds(15000));
        IpeHttpCloseSession();
    }
    std::u16string Url(const std::string& path) const
    {
        return FromUtf8("ipe://127.0.0.2:" + std::to_string(m_server->Port()) + path);
    }

    fsys::path m_folder;
    std::string m_bytes;
    std::unique_ptr<simipe::IpeFileServer> m_server;
};

} // namespace

TEST_F(RemoteFiles, ReadsEqualTheLocalFile)
{
    CIpeByteStream remote(Url("/clip.mxf").c_str(), false);
    const std::u16string local = FromUtf8((m_folder / "clip.mxf").string());
    CIpeByteStream file(local.c_str(), false);
    ASSERT_TRUE(remote.is_open());
    EXPECT_TRUE(remote.IsIpeMS());
    EXPECT_FALSE(remote.IsFileBased());
    EXPECT_EQ(remote.getStreamSize(), static_cast<int64_t>(m_bytes.size()));
    std::mt19937 random(3);
    for (int i = 0; i < 200; ++i) {
        const int64_t at = random() % m_bytes.size();
        const int64_t count = 1 + random() % (i % 10 == 0 ? 200000 : 300);
        std::vector<uint8_t> a(count), b(count);
        remote.seekg(at);
        remote.read(a.data(), count, false);
        file.seekg(at);
        file.read(b.data(), count, false);
        ASSERT_EQ(remote.gcount(), file.gcount()) << at << " " << count;
        ASSERT_EQ(a, b) << at << " " << count;
    }
    // The last block ends at the end of the file.
    remote.seekg(static_cast<int64_t>(m_bytes.size()) - 5);
    uint8_t tail[10];
    remote.read(tail, 10, false);
    EXPECT_EQ(remote.gcount(), 5);
    EXPECT_FALSE(remote.fail());
    remote.read(tail, 1, false);
    EXPECT_TRUE(remote.fail());
}

TEST_F(RemoteFiles, OneConnectionPerServer)
{
    IpeFileHandle* first = IpeOpen(Url("/clip.mxf").c_str(), false);
    IpeFileHandle* second = IpeOpen(Url("/sub/other.wav").c_str(), false);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->kind, kIpeRemote);
    EXPECT_EQ(m_server->Connections(), 1);
    EXPECT_EQ(IpeGetLength(second), 5);
    char text[5];
    uint32_t delivered = 0;
    EXPECT_TRUE(IpeRead(second, text, 0, 5, &delivered, nullptr));
    EXPECT_EQ(std::string(text, 5), "other");
    // A read that gets fewer bytes than asked is false with the smaller count.
    EXPECT_FALSE(IpeRead(second, text, 2, 5, &delivered, nullptr));
    EXPECT_EQ(delivered, 3u);
    EXPECT_TRUE(IpeClose(first));
    EXPECT_EQ(m_server->Disconnects(), 0);
    EXPECT_TRUE(IpeClose(second));
    for (int i = 0; i < 100 && m_server->Disconnects() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(m_server->Closes(), 2);
    EXPECT_EQ(m_server->Disconnects(), 1);
    EXPECT_EQ(IpeRemoteConnectionCount(), 0u);
}

TEST_F(RemoteFiles, RefusedPathsLeaveNoUse)
{
    for (const char* path : {"/missing.mxf", "/../secret.txt", "/sub", "/sub/../../secret.txt"})
        EXPECT_EQ(IpeOpen(Url(path).c_str(), false), nullptr) << path;
    EXPECT_EQ(IpeRemoteConnectionCount(), 0u);
    testing::internal::CaptureStderr();
    EXPECT_EQ(IpeOpen(u"ipe://127.0.0.2/no-port.mxf", false), nullptr);
    // Nothing listens there: the connect fails and says so.
    const uint16_t closed = m_server->Port();
    m_server->Stop();
    EXPECT_EQ(IpeOpen(Url("/clip.mxf").c_str(), false), nullptr);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("malformed"), std::string::npos);
    EXPECT_NE(errors.find("127.0.0.2:" + std::to_string(closed) + ": connect"), std::string::npos) << errors;
}

TEST_F(RemoteFiles, FaultsEndInAnErrorWithinTheDeadline)
{
    struct Case
    {
        simipe::Fault fault;
        const char* name;
    };
    const Case cases[] = {{simipe::Fault::CloseMidReply, "close mid reply"},
                          {simipe::Fault::Stall, "stall"},
                          {simipe::Fault::WrongLength, "wrong length"},
                          {simipe::Fault::UnknownFileId, "unknown file id"}};
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        // The open and its length query are answered; reads meet the fault.
        m_server->SetFault(c.fault, 2);
        IpeFileHandle* handle = IpeOpen(Url("/clip.mxf").c_str(), false);
        ASSERT_NE(handle, nullptr) << c.name;
        std::vector<uint8_t> buffer(4096, 0xEE);
        uint32_t delivered = 99;
        const auto start = Clock::now();
        EXPECT_FALSE(IpeRead(handle, buffer.data(), 0, 4000, &delivered, nullptr)) << c.name;
        EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(3000)) << c.name;
        // Nothing was written past what was asked.
        EXPECT_EQ(buffer[4000], 0xEE) << c.name;
        if (c.fault != simipe::Fault::UnknownFileId) {
            EXPECT_EQ(delivered, 0u) << c.name;
        }
        // The files of a failed connection fail at once from then on.
        const auto again = Clock::now();
        EXPECT_FALSE(IpeRead(handle, buffer.data(), 0, 10, &delivered, nullptr)) << c.name;
        if (c.fault != simipe::Fault::UnknownFileId) {
            EXPECT_LT(Clock::now() - again, std::chrono::milliseconds(100)) << c.name;
        }
        EXPECT_TRUE(IpeClose(handle));
        testing::internal::GetCapturedStderr();
        // The next open connects afresh and works.
        m_server->SetFault(simipe::Fault::None);
        IpeFileHandle* fresh = IpeOpen(Url("/clip.mxf").c_str(), false);
        ASSERT_NE(fresh, nullptr) << c.name;
        EXPECT_TRUE(IpeRead(fresh, buffer.data(), 100, 10, &delivered, nullptr)) << c.name;
        EXPECT_EQ(std::memcmp(buffer.data(), m_bytes.data() + 100, 10), 0);
        EXPECT_TRUE(IpeClose(fresh));
    }
}

TEST_F(RemoteFiles, StalledOpenEndsAtTheDeadline)
{
    m_server->SetFault(simipe::Fault::Stall, 0);
    testing::internal::CaptureStderr();
    const auto start = Clock::now();
    EXPECT_EQ(IpeOpen(Url("/clip.mxf").c_str(), false), nullptr);
    const auto took = Clock::now() - start;
    testing::internal::GetCapturedStderr();
    EXPECT_GE(took, std::chrono::milliseconds(1400));
    EXPECT_LT(took, std::chrono::milliseconds(3000));
}

TEST_F(RemoteFiles, StopWakesAWaitingRead)
{
    IpeSetRemoteDeadline(std::chrono::milliseconds(20000));
    m_server->SetFault(simipe::Fault::Stall, 2);
    IpeFileHandle* handle = IpeOpen(Url("/clip.mxf").c_str(), false);
    ASSERT_NE(handle, nullptr);
    std::thread stopper([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        IpeRemoteStopAll();
    });
    testing::internal::CaptureStderr();
    const auto start = Clock::now();
    uint8_t byte;
    uint32_t delivered = 0;
    EXPECT_FALSE(IpeRead(handle, &byte, 0, 1, &delivered, nullptr));
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(2000));
    stopper.join();
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(IpeClose(handle));
}

TEST(RemoteUrl, Splits)
{
    std::string host, port, path;
    ASSERT_TRUE(IpeSplitRemoteUrl("ipe://host:9000/a/b.mxf", host, port, path));
    EXPECT_EQ(host, "host");
    EXPECT_EQ(port, "9000");
    EXPECT_EQ(path, "/a/b.mxf");
    for (const char* bad : {"ipe://host/a.mxf", "ipe://host:9000", "ipe:/host:1/a", "ipe://:1/a", "ipe://h:/a"})
        EXPECT_FALSE(IpeSplitRemoteUrl(bad, host, port, path)) << bad;
}
