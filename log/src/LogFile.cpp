#include "LogFile.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int LogFile::open(const char* path, int disposition, bool append)
{
    close();
    {
        std::lock_guard<std::mutex> g(m_pathLock);
        m_path = path ? path : "";
    }
    if (!path || !*path)
        return -1;
    int flags = O_RDWR | O_CLOEXEC;
    if (disposition == kOpenAlways)
        flags |= O_CREAT;
    if (append)
        flags |= O_APPEND;
    int fd;
    do {
        fd = ::open(path, flags, 0644);
    } while (fd < 0 && errno == EINTR);
    m_fd = fd;
    return fd;
}

void LogFile::close()
{
    const int fd = m_fd.exchange(-1);
    m_aheadPos = m_aheadCount = 0;
    if (fd < 0)
        return;
    struct stat st{};
    const bool empty = ::fstat(fd, &st) == 0 && st.st_size == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    if (empty) {
        std::lock_guard<std::mutex> g(m_pathLock);
        ::unlink(m_path.c_str());
    }
}

int64_t LogFile::size() const
{
    const int fd = m_fd.load();
    if (fd < 0)
        return -1;
    struct stat st{};
    if (::fstat(fd, &st) != 0)
        return -1;
    return st.st_size;
}

int64_t LogFile::seek(int64_t position, int whence)
{
    const int fd = m_fd.load();
    if (fd < 0)
        return -1;
    m_aheadPos = m_aheadCount = 0;
    return ::lseek(fd, off_t(position), whence);
}

int LogFile::read(void* out, int n)
{
    const int fd = m_fd.load();
    if (fd < 0 || n < 0)
        return -1;
    ssize_t r;
    do {
        r = ::read(fd, out, size_t(n));
    } while (r < 0 && errno == EINTR);
    return r < 0 ? -1 : int(r);
}

int LogFile::write(const void* data, int n)
{
    const int fd = m_fd.load();
    if (fd < 0 || n < 0)
        return -1;
    const char* p = static_cast<const char*>(data);
    int done = 0;
    while (done < n) {
        const ssize_t w = ::write(fd, p + done, size_t(n - done));
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        done += int(w);
    }
    return done;
}

int LogFile::readLine(char* out, int n)
{
    if (n <= 0)
        return 0;
    int count = 0;
    while (count < n - 1) {
        if (m_aheadPos >= m_aheadCount) {
            const int r = read(m_ahead, int(sizeof(m_ahead)));
            if (r < 0) {
                out[count] = '\0';
                return -1;
            }
            m_aheadPos = 0;
            m_aheadCount = r;
            if (r == 0)
                break;
        }
        const char c = m_ahead[m_aheadPos++];
        out[count++] = c;
        if (c == '\n')
            break;
    }
    out[count] = '\0';
    return count;
}

int LogFile::print(const char* format, ...)
{
    char text[5120];
    va_list ap;
    va_start(ap, format);
    int n = std::vsnprintf(text, sizeof(text), format, ap);
    va_end(ap);
    if (n < 0)
        return -1;
    if (n >= int(sizeof(text)))
        n = int(sizeof(text)) - 1;
    char out[2 * sizeof(text) + 2];
    int m = 0;
    for (int i = 0; i < n; ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            out[m++] = '\r';
        out[m++] = text[i];
    }
    if (m == 0 || out[m - 1] != '\n') {
        out[m++] = '\r';
        out[m++] = '\n';
    }
    return write(out, m);
}

std::string LogFile::path() const
{
    std::lock_guard<std::mutex> g(m_pathLock);
    return m_path;
}
