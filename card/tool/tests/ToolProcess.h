// The card tool run as a program by a test: arguments, environment and
// folder of its own, standard input fed by the test, standard output and
// error collected; every wait has a deadline, and the program is killed
// when the test lets go of it.
#pragma once

#include <chrono>
#include <csignal>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tooltest {

class ToolProcess
{
public:
    ToolProcess(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& folder)
    {
        int in[2], out[2], err[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0 || ::pipe(err) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::dup2(err[1], 2);
            for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
                ::close(fd);
            if (::chdir(folder.c_str()) != 0)
                ::_exit(126);
            for (const std::string& e : env)
                ::putenv(const_cast<char*>(e.c_str()));
            std::vector<char*> argv;
            for (const std::string& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        ::close(err[1]);
        m_in = in[1];
        m_reader = std::thread([this, o = out[0], e = err[0]] { Read(o, e); });
    }
    ~ToolProcess()
    {
        CloseInput();
        if (m_pid > 0 && !m_exited) {
            ::kill(m_pid, SIGKILL);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
        if (m_reader.joinable())
            m_reader.join();
    }

    void Send(const std::string& text)
    {
        if (m_in >= 0 && ::write(m_in, text.data(), text.size()) < 0)
            CloseInput();
    }
    void CloseInput()
    {
        if (m_in >= 0)
            ::close(m_in);
        m_in = -1;
    }
    // True once standard output holds the text (counting from `from`).
    bool WaitForOutput(const std::string& text, int ms = 20000, size_t from = 0)
    {
        return WaitFor([&] { return m_out.find(text, from) != std::string::npos; }, ms);
    }
    bool WaitForError(const std::string& text, int ms = 20000)
    {
        return WaitFor([&] { return m_err.find(text) != std::string::npos; }, ms);
    }
    // The exit status, or -1000 when the program had to be killed.
    int Wait(int ms = 60000)
    {
        CloseInput();
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        int status = 0;
        while (m_pid > 0) {
            const pid_t r = ::waitpid(m_pid, &status, WNOHANG);
            if (r == m_pid) {
                m_exited = true;
                if (m_reader.joinable())
                    m_reader.join();
                return WIFEXITED(status) ? WEXITSTATUS(status) : -2000;
            }
            if (std::chrono::steady_clock::now() > end) {
                ::kill(m_pid, SIGKILL);
                ::waitpid(m_pid, &status, 0);
                m_exited = true;
                return -1000;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return -1;
    }
    std::string Out()
    {
        std::lock_guard<std::mutex> g(m_lock);
        return m_out;
    }
    std::string Err()
    {
        std::lock_guard<std::mutex> g(m_lock);
        return m_err;
    }

private:
    template <typename Pred>
    bool WaitFor(Pred pred, int ms)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            {
                std::lock_guard<std::mutex> g(m_lock);
                if (pred())
                    return true;
            }
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    void Read(int out, int err)
    {
        pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
        int open = 2;
        while (open > 0) {
            if (::poll(fds, 2, 200) <= 0)
                continue;
            for (int k = 0; k < 2; ++k) {
                if (fds[k].fd < 0 || !(fds[k].revents & (POLLIN | POLLHUP)))
                    continue;
                char buffer[4096];
                const ssize_t n = ::read(fds[k].fd, buffer, sizeof buffer);
                if (n <= 0) {
                    ::close(fds[k].fd);
                    fds[k].fd = -1;
                    --open;
                    continue;
                }
                std::lock_guard<std::mutex> g(m_lock);
                (k == 0 ? m_out : m_err).append(buffer, static_cast<size_t>(n));
            }
        }
    }

    pid_t m_pid = -1;
    bool m_exited = false;
    int m_in = -1;
    std::thread m_reader;
    std::mutex m_lock;
    std::string m_out, m_err;
};

// A port nobody listens on at 127.0.0.2 just now.
inline int FreePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(0x7F000002);
    socklen_t length = sizeof a;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

} // namespace tooltest
