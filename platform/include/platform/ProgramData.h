// The program-data folder (C:\ProgramData on the system's home platform).
#pragma once

#include <string>
#include <string_view>

namespace platform {

// $PROGRAMDATA when set and not empty, else $XDG_DATA_HOME, else ~/.local/share.
// No trailing separator.
std::string programDataRoot();

// A path below the program-data root. Takes a relative path in either form
// ("Kuvo\\KDS-QVR9\\Setting.xml", "Kuvo/QVRM") or a Windows path under the
// program-data folder ("C:\\ProgramData\\Kuvo\\KDS-QVR9\\loglevel.txt",
// "\\ProgramData\\Kuvo\\..."); the result uses '/'.
std::string programDataPath(std::string_view path);

} // namespace platform
