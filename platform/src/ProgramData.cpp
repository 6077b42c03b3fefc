#include <platform/ProgramData.h>

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace platform {

namespace {

std::string fromEnv(const char* name)
{
    const char* v = std::getenv(name);
    return (v && *v) ? std::string(v) : std::string();
}

std::string stripTrailingSeparators(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char a = text[i], b = prefix[i];
        if (a >= 'A' && a <= 'Z') a = char(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z') b = char(b - 'A' + 'a');
        if (a != b)
            return false;
    }
    return true;
}

bool isSeparator(char c) { return c == '\\' || c == '/'; }

} // namespace

std::string programDataRoot()
{
    std::string root = fromEnv("PROGRAMDATA");
    if (root.empty())
        root = fromEnv("XDG_DATA_HOME");
    if (root.empty()) {
        std::string home = fromEnv("HOME");
        if (home.empty()) {
            if (const passwd* pw = getpwuid(getuid()))
                home = pw->pw_dir ? pw->pw_dir : "";
        }
        root = (home.empty() ? std::string(".") : home) + "/.local/share";
    }
    return stripTrailingSeparators(root);
}

std::string programDataPath(std::string_view path)
{
    // Drop "C:" and "\ProgramData" so that only the part below the folder remains.
    if (path.size() >= 2 && path[1] == ':')
        path.remove_prefix(2);
    while (!path.empty() && isSeparator(path.front()))
        path.remove_prefix(1);
    constexpr std::string_view kFolder = "ProgramData";
    if (startsWithNoCase(path, kFolder) && (path.size() == kFolder.size() || isSeparator(path[kFolder.size()])))
        path.remove_prefix(kFolder.size());
    while (!path.empty() && isSeparator(path.front()))
        path.remove_prefix(1);

    std::string result = programDataRoot();
    if (!path.empty()) {
        result += '/';
        for (char c : path)
            result += (c == '\\') ? '/' : c;
    }
    return result;
}

} // namespace platform
