#include "fs/ExecutableFolder.h"

#include <cerrno>
#include <climits>
#include <string>

#include <unistd.h>

#include "core/Utf8Text.h"

int32_t GetExecutableFolder(_KuString& folder)
{
    folder.clear();
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return errno;
    const std::string full(path, static_cast<std::size_t>(length));
    const std::size_t cut = full.find_last_of("/\\");
    if (cut != std::string::npos)
        AssignWideFromNarrow(folder, full.substr(0, cut + 1).c_str());
    return 0;
}
