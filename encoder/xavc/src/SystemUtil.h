// Paths, environment and shared-library calls of the XAVC encoder library.
// Texts are UTF-8; each call checks its outcome and throws
// util::assertion_failure naming what should have held.
#pragma once

#include <memory>
#include <ostream>
#include <string>

#include "platform/SharedLibrary.h"

namespace util {

using module_handle = std::unique_ptr<platform::SharedLibrary>;

bool path_exists(const std::string& path);
std::string combine_path(const std::string& folder, const std::string& name);

module_handle load_library(const std::string& path);
void unload_library(module_handle& module);
void* get_symbol(platform::SharedLibrary& module, const std::string& name);
std::string get_environment_variable(const std::string& name);
// Full path of lib<name>.so in the folder of the module holding this code.
std::string find_library(const std::string& name, std::ostream& log);
std::u16string utf8_to_wide(const std::string& text);
std::string wide_to_utf8(const std::u16string& text);
std::string directory_of(const std::string& path);

} // namespace util
