// Helpers of the card tool's tests: standard output captured to a text,
// files read whole, bounded waits.
#pragma once

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace tooltest {

// Captures what the process writes to standard output (file descriptor 1,
// or 2 for standard error) between construction and text().
class StdoutCapture
{
public:
    explicit StdoutCapture(int fd = 1) : m_fd(fd)
    {
        std::fflush(stdout);
        std::fflush(stderr);
        m_saved = ::dup(fd);
        m_file = std::tmpfile();
        ::dup2(::fileno(m_file), fd);
    }
    ~StdoutCapture() { restore(); }
    std::string text()
    {
        restore();
        std::string out;
        std::rewind(m_file);
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, m_file)) > 0;)
            out.append(buffer, n);
        return out;
    }

private:
    void restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(stdout);
        std::fflush(stderr);
        ::dup2(m_saved, m_fd);
        ::close(m_saved);
        m_saved = -1;
    }
    int m_fd;
    int m_saved = -1;
    FILE* m_file = nullptr;
};

inline std::string ReadFileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteFileText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

template <typename Pred>
bool Eventually(Pred pred, int ms = 10000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

inline int CountOf(const std::string& text, const std::string& piece)
{
    int n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++n;
    return n;
}

} // namespace tooltest
