// "http:" paths read from nginx on loopback: the bytes equal the local
// file's, a transport stream opens and decodes as it does locally, URLs
// share their connections, the proxy setting routes through a second nginx,
// and a server that stalls or stops mid-body ends the read in an error
// within the deadline.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "IpeByteStream.h"
#include "imaging/ImageBuffers.h"
#include "imaging/Pools.h"
#include "model/tests/ContainerFixtures.h"
#include "streams/IpeHttpSource.h"
#include "streams/M2TSReadFileClass.h"
#include "streams/tests/NginxServer.h"

namespace {

// Loopback servers only: a proxy of the machine's environment must not
// take the requests (the default is read once per process).
const bool g_noEnvironmentProxy = [] {
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        unsetenv(name);
    return true;
}();

_KuString Wide(const std::string& s) { return _KuString(s.begin(), s.end()); }

std::string FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Folder(const std::string& name)
{
    const std::string dir = ::testing::TempDir() + "/" + std::to_string(getpid()) + "-" + name;
    std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str());
    return dir;
}

class HttpSource : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!httptest::NginxPath())
            GTEST_SKIP() << "nginx is not installed (scripts/install-deps installs it)";
        m_site = Folder("site");
        m_fixture = containertest::Make("web.m2ts", "-c:v libx264 -g 12 -bf 2 -pix_fmt yuv420p -c:a pcm_bluray "
                                                     "-f mpegts -mpegts_m2ts_mode 1");
        ASSERT_FALSE(m_fixture.empty()) << "ffmpeg";
        ASSERT_EQ(0, std::system(("cp '" + m_fixture + "' '" + m_site + "/clip.m2ts'").c_str()));
        m_prefix = Folder("nginx");
        m_server = std::make_unique<httptest::Nginx>(m_prefix, "127.0.0.2", m_site);
        ASSERT_TRUE(m_server->Running()) << "nginx did not start";
        IpeHttpSetSession(u"", u"");
    }
    void TearDown() override
    {
        m_server.reset();
        for (const std::string& folder : {m_site, m_prefix, m_proxyPrefix})
            if (!folder.empty())
                std::system(("rm -rf '" + folder + "'").c_str());
    }

    std::string m_site, m_prefix, m_proxyPrefix, m_fixture;
    std::unique_ptr<httptest::Nginx> m_server;
};

// A server on 127.0.0.3 that announces a body and sends only its first
// bytes, then stalls (until released) or closes.
class ShortBodyServer
{
public:
    explicit ShortBodyServer(bool stall) : m_stall(stall)
    {
        m_socket = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        inet_pton(AF_INET, "127.0.0.3", &a.sin_addr);
        socklen_t length = sizeof a;
        bind(m_socket, reinterpret_cast<sockaddr*>(&a), sizeof a);
        getsockname(m_socket, reinterpret_cast<sockaddr*>(&a), &length);
        m_port = ntohs(a.sin_port);
        listen(m_socket, 8);
        m_thread = std::thread([this] { Serve(); });
    }
    ~ShortBodyServer()
    {
        m_stop = true;
        shutdown(m_socket, SHUT_RDWR);
        close(m_socket);
        m_thread.join();
    }
    std::string Url() const { return "http://127.0.0.3:" + std::to_string(m_port) + "/stalls.bin"; }

private:
    void Serve()
    {
        // Bounded: a handful of connections at most.
        for (int served = 0; served < 16 && !m_stop; ++served)
        {
            const int client = accept(m_socket, nullptr, nullptr);
            if (client < 0)
                return;
            char request[4096] = {};
            const ssize_t got = recv(client, request, sizeof request - 1, 0);
            const bool head = got > 4 && std::strncmp(request, "HEAD", 4) == 0;
            std::string answer = head ? "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\nConnection: close\r\n\r\n"
                                      : "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-1023/100000\r\n"
                                        "Content-Length: 1024\r\nConnection: close\r\n\r\n" +
                                            std::string(100, 'x');
            send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
            // Stalling: hold the connection until the client gives up or the
            // test ends (bounded by the test's own deadline).
            for (int i = 0; m_stall && !head && i < 600 && !m_stop; ++i)
            {
                char byte;
                if (recv(client, &byte, 1, MSG_DONTWAIT) == 0)
                    break; // the client closed
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            close(client);
        }
    }

    bool m_stall;
    int m_socket = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace

TEST_F(HttpSource, BytesEqualTheLocalFile)
{
    const std::string local = FileBytes(m_fixture);
    const std::u16string url = Wide(m_server->Url("clip.m2ts"));
    CIpeByteStream stream(url.c_str(), false);
    ASSERT_TRUE(stream.is_open());
    EXPECT_FALSE(stream.IsFileBased());
    ASSERT_EQ(int64_t(local.size()), stream.getStreamSize());
    // Small reads through the cache, a large one straight from the server,
    // and a read across the end.
    std::string through(local.size(), '\0');
    for (size_t at = 0; at < 20000; at += 100)
    {
        stream.seekg(int64_t(at));
        stream.read(reinterpret_cast<uint8_t*>(&through[at]), 100, false);
        ASSERT_EQ(100, stream.gcount()) << at;
    }
    stream.seekg(20000);
    stream.read(reinterpret_cast<uint8_t*>(&through[20000]), int64_t(local.size()) - 20000, false);
    EXPECT_EQ(int64_t(local.size()) - 20000, stream.gcount());
    EXPECT_TRUE(through == local);
    std::vector<uint8_t> tail(4096);
    stream.seekg(int64_t(local.size()) - 10);
    stream.read(tail.data(), 4096, true);
    EXPECT_EQ(10, stream.gcount());
    EXPECT_EQ(0, std::memcmp(tail.data(), local.data() + local.size() - 10, 10));

    // A missing file is an error page, not a source.
    const std::u16string missing = Wide(m_server->Url("missing.m2ts"));
    EXPECT_EQ(nullptr, IpeOpen(missing.c_str(), false));
}

TEST_F(HttpSource, OpenUrlsShareTheirConnections)
{
    const std::u16string url = Wide(m_server->Url("clip.m2ts"));
    const uint64_t before = IpeHttpHeaderRequests();
    IpeFileHandle* first = IpeOpen(url.c_str(), false);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(3u, IpeHttpHeaderRequests() - before); // two in the open, one length query
    IpeFileHandle* second = IpeOpen(url.c_str(), false);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(4u, IpeHttpHeaderRequests() - before); // the length query only
    uint8_t bytes[1024];
    uint32_t got = 0;
    ASSERT_TRUE(IpeRead(second, bytes, 2048, 1024, &got, nullptr));
    EXPECT_EQ(1024u, got);
    EXPECT_EQ(0, std::memcmp(bytes, FileBytes(m_fixture).data() + 2048, 1024));
    EXPECT_TRUE(IpeClose(first));
    EXPECT_FALSE(IpeClose(second)); // its entry went with the first close
    IpeFileHandle* third = IpeOpen(url.c_str(), false);
    ASSERT_NE(nullptr, third);
    EXPECT_EQ(7u, IpeHttpHeaderRequests() - before);
    IpeClose(third);
}

TEST_F(HttpSource, TransportStreamDecodesAsLocally)
{
    auto open = [](const std::string& path, std::shared_ptr<IKuReadFile>& file,
                   std::shared_ptr<M2TSReadFileClass>& readerClass) {
        readerClass = std::make_shared<M2TSReadFileClass>();
        const auto pool = std::shared_ptr<IPEVideoDecoderPool>(reinterpret_cast<IPEVideoDecoderPool*>(1),
                                                               [](IPEVideoDecoderPool*) {});
        if (readerClass->Initialize(pool) < 0)
            return HRESULT(KU_E_FAIL);
        return readerClass->OpenFile(file, Wide(path));
    };
    std::shared_ptr<M2TSReadFileClass> localClass, webClass;
    std::shared_ptr<IKuReadFile> local, web;
    ASSERT_EQ(0, open(m_fixture, local, localClass));
    ASSERT_EQ(0, open(m_server->Url("clip.m2ts"), web, webClass));
    EXPECT_EQ(local->GetDuration(), web->GetDuration());
    std::shared_ptr<IKuReadVideoStream> a, b;
    ASSERT_EQ(0, local->GetVideoStream(a, 0, nullptr, MakeImagePool()));
    ASSERT_EQ(0, web->GetVideoStream(b, 0, nullptr, MakeImagePool()));
    EXPECT_EQ(a->GetFrameCount(), b->GetFrameCount());
    for (int64_t frame : {0, 25, 3, 49})
    {
        std::shared_ptr<IImage> x, y;
        ASSERT_EQ(0, a->GetFrame(frame, &x));
        ASSERT_EQ(0, b->GetFrame(frame, &y)) << frame;
        ImageMapGuard gx(x, kMapRead), gy(y, kMapRead);
        EXPECT_EQ(0, std::memcmp(gx.Data(), gy.Data(), x->GetSize())) << frame;
    }
}

TEST_F(HttpSource, ProxySettingRoutesThroughTheProxy)
{
    m_proxyPrefix = Folder("proxy");
    httptest::Nginx proxy(m_proxyPrefix, "127.0.0.3", "", "127.0.0.2:" + std::to_string(m_server->Port()));
    ASSERT_TRUE(proxy.Running()) << "proxy nginx did not start";
    const std::u16string address = Wide("127.0.0.3:" + std::to_string(proxy.Port()));
    IpeHttpSetSession(address.c_str(), u"localhost");
    EXPECT_EQ(address, std::u16string(IpeHttpGetSessionProxy()));
    EXPECT_EQ(u"localhost", std::u16string(IpeHttpGetSessionProxyBypass()));
    const std::u16string url = Wide(m_server->Url("clip.m2ts"));
    IpeFileHandle* handle = IpeOpen(url.c_str(), false);
    ASSERT_NE(nullptr, handle);
    uint8_t bytes[188];
    uint32_t got = 0;
    ASSERT_TRUE(IpeRead(handle, bytes, 0, 188, &got, nullptr));
    IpeClose(handle);
    EXPECT_NE(std::string::npos, proxy.AccessLog().find("clip.m2ts"));
    // An empty proxy: the machine's default again (none in the tests).
    IpeHttpSetSession(u"", u"");
}

TEST(HttpSourceDeadline, ServerThatStopsMidBodyFailsInTime)
{
    const auto deadline = IpeHttpRequestDeadline();
    IpeHttpSetRequestDeadline(std::chrono::milliseconds(1000));
    for (bool stall : {true, false})
    {
        ShortBodyServer server(stall);
        const std::u16string url = Wide(server.Url());
        IpeFileHandle* handle = IpeOpen(url.c_str(), false);
        ASSERT_NE(nullptr, handle) << stall;
        EXPECT_EQ(100000, IpeGetLength(handle));
        std::vector<uint8_t> bytes(1024);
        uint32_t got = 0;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(IpeRead(handle, bytes.data(), 0, 1024, &got, nullptr)) << stall;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20)) << stall;
        IpeClose(handle);
    }
    IpeHttpSetRequestDeadline(deadline);
}

TEST(HttpSourceText, AUrlOrProxyThatIsNotTextFailsToOpen)
{
    // A lone surrogate: no request is made and nothing throws.
    std::u16string url = u"http://127.0.0.1:9/";
    url.push_back(char16_t(0xD800));
    url += u"x.m2ts";
    EXPECT_EQ(nullptr, IpeOpen(url.c_str(), false));
    std::u16string proxy = u"127.0.0.1:9";
    proxy.push_back(char16_t(0xDC00));
    const std::u16string bypass = IpeHttpGetSessionProxyBypass();
    IpeHttpSetSession(proxy.c_str(), bypass.c_str());
    EXPECT_EQ(nullptr, IpeOpen(u"http://127.0.0.1:9/x.m2ts", false));
    IpeHttpSetSession(u"", bypass.c_str());  // the machine's default again
}
