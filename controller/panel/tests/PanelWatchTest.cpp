// panel-watch and sim-panel-ctl as an operator would use them: the simulated
// panel loaded by name into panel-watch, driven over its script port.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

int freeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(0x7F000002);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    ::close(fd);
    return ntohs(a.sin_port);
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool waitForText(const std::string& path, const std::string& text, int ms = 10000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (readFile(path).find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

int ctl(int port, const std::string& line)
{
    const std::string cmd = std::string(KUVO_SIM_PANEL_CTL) + " --port " + std::to_string(port) + " '" + line + "' > /dev/null";
    return std::system(cmd.c_str());
}

} // namespace

TEST(PanelWatch, PrintsKeysPressedWithTheScriptClientAndAnUnplug)
{
    const int port = freeLoopbackPort();
    const std::string out = "watch.out";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setenv("KUVO_DEVICE_PROVIDERS", KUVO_SIM_PANEL_PROVIDER, 1);
        setenv("KUVO_SIM_PANEL_PORT", std::to_string(port).c_str(), 1);
        std::freopen(out.c_str(), "w", stdout);
        ::execl(KUVO_PANEL_WATCH, "panel-watch", "--seconds", "60", static_cast<char*>(nullptr));
        _exit(127);
    }
    EXPECT_TRUE(waitForText(out, "connected 1"));
    EXPECT_EQ(0, ctl(port, "press PLAY"));
    EXPECT_EQ(0, ctl(port, "release PLAY"));
    EXPECT_EQ(0, ctl(port, "tap IN"));
    EXPECT_TRUE(waitForText(out, "key PLAY 5 panel 1"));
    EXPECT_TRUE(waitForText(out, "key IN 20 panel 1"));
    EXPECT_NE(0, ctl(port, "press NOSUCHKEY"));
    EXPECT_EQ(0, ctl(port, "unplug"));
    EXPECT_TRUE(waitForText(out, "removed 1"));

    ::kill(child, SIGTERM);
    int status = 0;
    for (int i = 0; i < 1000 && ::waitpid(child, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readFile(out);
}
