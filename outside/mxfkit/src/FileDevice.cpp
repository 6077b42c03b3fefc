#include "ZarkitFileDevice.h"
#include "ZarkitTypes.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zarkit {

struct file_device::Handle {
    int fd = -1;
    int64_t position = 0;
    ~Handle()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

file_device::file_device(const std::string &path) : m_handle(std::make_shared<Handle>())
{
    m_handle->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_handle->fd < 0)
        throw Error("cannot open " + path + ": " + std::strerror(errno));
    struct stat st {};
    if (::fstat(m_handle->fd, &st) != 0 || !S_ISREG(st.st_mode))
        throw Error("not a regular file: " + path);
}

std::streamsize file_device::read(char *s, std::streamsize n)
{
    if (m_handle->fd < 0)
        throw Error("read from a closed file");
    std::streamsize done = 0;
    while (done < n) {
        const ssize_t got = ::pread(m_handle->fd, s + done, static_cast<size_t>(n - done), m_handle->position);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw Error(std::string("read error: ") + std::strerror(errno));
        }
        if (got == 0)
            break;
        done += got;
        m_handle->position += got;
    }
    return done == 0 && n > 0 ? -1 : done;
}

std::streampos file_device::seek(boost::iostreams::stream_offset off, std::ios_base::seekdir way)
{
    if (m_handle->fd < 0)
        throw Error("seek in a closed file");
    int64_t base = 0;
    if (way == std::ios_base::cur) {
        base = m_handle->position;
    } else if (way == std::ios_base::end) {
        struct stat st {};
        if (::fstat(m_handle->fd, &st) != 0)
            throw Error(std::string("cannot size the file: ") + std::strerror(errno));
        base = st.st_size;
    }
    if (off < 0 && base < -off)
        throw Error("seek before the start of the file");
    if (off > 0 && base > INT64_MAX - off)
        throw Error("seek past the largest offset");
    m_handle->position = base + off;
    return std::streampos(static_cast<std::streamoff>(m_handle->position));
}

void file_device::close()
{
    if (m_handle->fd >= 0) {
        ::close(m_handle->fd);
        m_handle->fd = -1;
    }
}

} // namespace zarkit

namespace borlix {

fam_source::fam_source(const std::string &path, int mode, int access) : zarkit::file_source(path)
{
    (void)mode, (void)access;
}

} // namespace borlix
