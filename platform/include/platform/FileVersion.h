// File versions of driver and library files. There are no version resources
// here: whatever plays a driver registers the version of its file.
#pragma once

#include <platform/WinTypes.h>

#include <string>

namespace platform {

// The system folder that driver files are named under ("<dir>\Drivers\x.sys").
std::string GetSystemDirectory();

// The 64-bit file version as its most and least significant words. False with
// ERROR_RESOURCE_TYPE_NOT_FOUND when the file has no version information.
bool GetFileVersion(const std::string& path, DWORD& mostSignificant, DWORD& leastSignificant);

// Paths are compared without regard to case or to '/' against '\'.
void RegisterFileVersion(const std::string& path, DWORD mostSignificant, DWORD leastSignificant);
void UnregisterFileVersion(const std::string& path);

} // namespace platform
