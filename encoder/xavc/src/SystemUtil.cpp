#include "SystemUtil.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <iterator>

#include <dlfcn.h>
#include <sys/stat.h>
#include <utf8.h>

#include "util/Assert.h"

namespace util {

bool path_exists(const std::string& path)
{
    const std::string native = wide_to_utf8(utf8_to_wide(path));
    struct stat st;
    if (::stat(native.c_str(), &st) == 0)
        return true;
    switch (errno) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case EINVAL:
    case ELOOP:
        return false; // the name does not exist
    default:
        Assert(false, "GetFileAttributesW() succeeded");
        return false;
    }
}

std::string combine_path(const std::string& folder, const std::string& name)
{
    const std::u16string wideFolder = utf8_to_wide(folder);
    const std::u16string wideName = utf8_to_wide(name);
    Assert(!wideFolder.empty() && wideFolder[0] == u'/', "is absolute");
    std::u16string combined = wideFolder;
    if (combined.back() != u'/')
        combined += u'/';
    combined += wideName;
    Assert(combined.size() < PATH_MAX, "PathCombineW() succeeded");
    return wide_to_utf8(combined);
}

module_handle load_library(const std::string& path)
{
    auto module = std::make_unique<platform::SharedLibrary>();
    const bool loaded = module->load(wide_to_utf8(utf8_to_wide(path)));
    Assert(loaded, "Dynamic Library file loaded from: " + path);
    return module;
}

void unload_library(module_handle& module)
{
    Assert(module != nullptr, "Dynamic Library file unloaded");
    module->unload();
    module.reset();
}

void* get_symbol(platform::SharedLibrary& module, const std::string& name)
{
    void* address = module.symbol(name.c_str());
    Assert(address != nullptr, "Dynamic Library contains: " + name);
    return address;
}

std::string get_environment_variable(const std::string& name)
{
    const char* value = std::getenv(wide_to_utf8(utf8_to_wide(name)).c_str());
    if (!value)
        return std::string();
    return wide_to_utf8(utf8_to_wide(value));
}

std::string find_library(const std::string& name, std::ostream& log)
{
    Dl_info info{};
    const int found = ::dladdr(reinterpret_cast<void*>(&find_library), &info);
    Assert(found != 0 && info.dli_fname && *info.dli_fname, "GetModuleFileNameW succeeded");
    // A program started by a relative name reports that name; its file is
    // known to the kernel whatever the current folder is now.
    std::error_code error;
    const std::filesystem::path own = info.dli_fname[0] == '/'
                                          ? std::filesystem::path(info.dli_fname)
                                          : std::filesystem::read_symlink("/proc/self/exe", error);
    Assert(!error && own.is_absolute(), "GetModuleFileNameW succeeded");
    const std::string ownPath = wide_to_utf8(utf8_to_wide(own.string()));
    log << "found own path: " << ownPath << "\n";
    return combine_path(directory_of(ownPath), "lib" + name + ".so");
}

std::u16string utf8_to_wide(const std::string& text)
{
    std::u16string out;
    utf8::utf8to16(text.begin(), text.end(), std::back_inserter(out));
    return out;
}

std::string wide_to_utf8(const std::u16string& text)
{
    std::string out;
    utf8::utf16to8(text.begin(), text.end(), std::back_inserter(out));
    return out;
}

std::string directory_of(const std::string& path)
{
    if (path.size() < 2)
        return std::string();
    const size_t at = path.find_last_of("\\/", path.size() - 2);
    if (at == std::string::npos)
        return std::string();
    return path.substr(0, at + 1);
}

} // namespace util
