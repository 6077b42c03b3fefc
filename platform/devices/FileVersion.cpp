#include <platform/FileVersion.h>
#include <platform/Win32Error.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <mutex>

namespace platform {

namespace {

struct Versions
{
    std::mutex lock;
    std::map<std::string, std::pair<DWORD, DWORD>> byPath;
};

Versions& versions()
{
    static Versions v;
    return v;
}

std::string key(const std::string& path)
{
    std::string k = path;
    std::transform(k.begin(), k.end(), k.begin(), [](unsigned char c) {
        return c == '/' ? '\\' : char(std::tolower(c));
    });
    return k;
}

} // namespace

std::string GetSystemDirectory()
{
    const char* dir = std::getenv("KUVO_SYSTEM_DIR");
    return dir && *dir ? dir : "C:\\Windows\\system32";
}

bool GetFileVersion(const std::string& path, DWORD& mostSignificant, DWORD& leastSignificant)
{
    Versions& v = versions();
    std::lock_guard<std::mutex> g(v.lock);
    const auto it = v.byPath.find(key(path));
    if (it == v.byPath.end()) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return false;
    }
    mostSignificant = it->second.first;
    leastSignificant = it->second.second;
    return true;
}

void RegisterFileVersion(const std::string& path, DWORD mostSignificant, DWORD leastSignificant)
{
    Versions& v = versions();
    std::lock_guard<std::mutex> g(v.lock);
    v.byPath[key(path)] = {mostSignificant, leastSignificant};
}

void UnregisterFileVersion(const std::string& path)
{
    Versions& v = versions();
    std::lock_guard<std::mutex> g(v.lock);
    v.byPath.erase(key(path));
}

} // namespace platform
