#include <platform/NativePath.h>
#include <platform/ProgramData.h>

namespace platform {

namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

bool isProgramDataPath(std::string_view p)
{
    constexpr std::string_view kFolder = "ProgramData";
    if (p.size() < 1 + kFolder.size() || !isSeparator(p[0]))
        return false;
    for (size_t i = 0; i < kFolder.size(); ++i) {
        char c = p[1 + i];
        char k = kFolder[i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (k >= 'A' && k <= 'Z') k = char(k - 'A' + 'a');
        if (c != k)
            return false;
    }
    return p.size() == 1 + kFolder.size() || isSeparator(p[1 + kFolder.size()]);
}

} // namespace

std::string nativePath(std::string_view p)
{
    const bool drive = p.size() >= 2 && p[1] == ':'
                       && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'));
    if (drive)
        p.remove_prefix(2);
    if (isProgramDataPath(p))
        return programDataPath(p);
    std::string out;
    out.reserve(p.size() + 1);
    if (drive && (p.empty() || !isSeparator(p[0])))
        out += '/';
    for (char c : p)
        out += (c == '\\') ? '/' : c;
    return out;
}

} // namespace platform
