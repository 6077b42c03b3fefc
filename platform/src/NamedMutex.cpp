#include "platform/NamedMutex.h"

#include "platform/ProgramData.h"

#include <cerrno>
#include <filesystem>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

NamedMutex::~NamedMutex()
{
    close();
}

std::string NamedMutex::lockFilePath(std::string_view name)
{
    // Names may hold characters a file name cannot ("Global\\...").
    std::string file;
    for (char c : name)
        file += (c == '/' || c == '\\' || c == '\0') ? '_' : c;
    return programDataRoot() + "/Mutex/" + file + ".lock";
}

NamedMutex::Result NamedMutex::create(std::string_view name)
{
    close();
    const std::string path = lockFilePath(name);
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return Result::Failed;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd);
        return err == EWOULDBLOCK ? Result::AlreadyExists : Result::Failed;
    }
    m_fd = fd;
    return Result::Created;
}

void NamedMutex::close()
{
    if (m_fd >= 0) {
        ::flock(m_fd, LOCK_UN);
        ::close(m_fd);
        m_fd = -1;
    }
}

} // namespace platform
