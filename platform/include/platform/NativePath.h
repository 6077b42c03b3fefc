// Windows path texts as paths of this machine.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Backslashes become '/'; a drive letter ("C:") is dropped, so "C:\\a\\b" is
// "/a/b"; a path in the program-data folder ("C:\\ProgramData\\x",
// "\\ProgramData\\x") lands under programDataRoot(). Relative paths stay relative.
std::string nativePath(std::string_view windowsPath);

} // namespace platform
