#include "platform/SharePath.h"

#include <vector>

namespace platform {

std::string sharePath(std::string_view uncPath, std::string_view shareRoot)
{
    auto isSlash = [](char c) { return c == '\\' || c == '/'; };
    if (shareRoot.empty() || uncPath.size() < 3 || !isSlash(uncPath[0]) || !isSlash(uncPath[1]))
        return {};
    std::vector<std::string_view> parts;
    std::string_view rest = uncPath.substr(2);
    bool trailing = false;
    while (!rest.empty()) {
        std::size_t n = 0;
        while (n < rest.size() && !isSlash(rest[n]))
            ++n;
        const std::string_view part = rest.substr(0, n);
        if (part.empty() || part == "." || part == "..")
            return {};
        parts.push_back(part);
        if (n == rest.size())
            break;
        rest = rest.substr(n + 1);
        trailing = rest.empty();
    }
    if (parts.size() < 2)
        return {};
    std::string out(shareRoot);
    while (out.size() > 1 && out.back() == '/')
        out.pop_back();
    for (const std::string_view part : parts) {
        out += '/';
        out += part;
    }
    if (trailing)
        out += '/';
    return out;
}

} // namespace platform
