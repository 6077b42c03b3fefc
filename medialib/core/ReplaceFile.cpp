#include "core/ReplaceFile.h"

#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

#include "fileio/KuResultCodes.h"

HRESULT ReplaceFileContents(const std::string& path, const void* data, std::size_t size)
{
    if (path.empty())
        return KU_E_INVALIDARG;
    std::string temp = path + ".XXXXXX";
    const int fd = ::mkstemp(&temp[0]);
    if (fd < 0)
        return KU_E_FAIL;
    const char* bytes = static_cast<const char*>(data);
    bool ok = true;
    for (std::size_t done = 0; ok && done < size;) {
        const ssize_t n = ::write(fd, bytes + done, size - done);
        ok = n > 0;
        done += ok ? std::size_t(n) : 0;
    }
    ok = ::fchmod(fd, 0644) == 0 && ok;
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return KU_E_FAIL;
    }
    return KU_S_OK;
}
