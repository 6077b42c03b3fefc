#include "fs/MountTable.h"

#include <cstdio>
#include <mutex>
#include <sstream>

namespace {

constexpr std::size_t kMaxMountInfoBytes = 4u << 20;
constexpr std::size_t kMaxMountLines = 100000;
constexpr std::size_t kMaxSmallFile = 64u << 10;

std::mutex g_rootsLock;
std::string g_mountInfoPath;
std::string g_sysfsRoot;

// Decodes the octal escapes the kernel writes for blanks, tabs, line ends
// and backslashes in mount points and sources.
std::string Unescape(const std::string& field)
{
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3' && field[i + 2] >= '0' && field[i + 2] <= '7' &&
            field[i + 3] >= '0' && field[i + 3] <= '7') {
            out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

bool ParseNumber(const std::string& text, uint32_t& value)
{
    if (text.empty() || text.size() > 9)
        return false;
    uint32_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + static_cast<uint32_t>(c - '0');
    }
    value = v;
    return true;
}

bool ParseLine(const std::string& line, KuMountEntry& entry)
{
    std::istringstream in(line);
    std::vector<std::string> fields;
    std::string field;
    while (in >> field)
        fields.push_back(field);
    // id parent major:minor root mountpoint options [optional...] - type source super
    if (fields.size() < 10)
        return false;
    std::size_t dash = 6;
    while (dash < fields.size() && fields[dash] != "-")
        ++dash;
    if (dash + 2 >= fields.size())
        return false;
    const std::string& device = fields[2];
    const std::size_t colon = device.find(':');
    if (colon == std::string::npos || !ParseNumber(device.substr(0, colon), entry.major) ||
        !ParseNumber(device.substr(colon + 1), entry.minor))
        return false;
    entry.mountPoint = Unescape(fields[4]);
    if (entry.mountPoint.empty() || entry.mountPoint[0] != '/')
        return false;
    entry.fsType = Unescape(fields[dash + 1]);
    entry.source = Unescape(fields[dash + 2]);
    return true;
}

std::string TrimmedMountPoint(const std::string& path)
{
    std::string p = path;
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    return p;
}

} // namespace

bool KuParseMountInfo(const std::string& text, std::vector<KuMountEntry>& entries)
{
    entries.clear();
    if (text.size() > kMaxMountInfoBytes)
        return false;
    std::size_t lines = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        if (++lines > kMaxMountLines) {
            entries.clear();
            return false;
        }
        KuMountEntry entry;
        if (ParseLine(text.substr(start, end - start), entry))
            entries.push_back(std::move(entry));
        start = end + 1;
    }
    return true;
}

std::vector<KuMountEntry> KuReadMountTable()
{
    std::vector<KuMountEntry> entries;
    std::FILE* file = std::fopen(KuMountInfoPath().c_str(), "rb");
    if (!file)
        return entries;
    std::string text;
    char buffer[16384];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0 && text.size() <= kMaxMountInfoBytes)
        text.append(buffer, n);
    std::fclose(file);
    KuParseMountInfo(text, entries);
    return entries;
}

bool KuFindMount(const std::vector<KuMountEntry>& table, const std::string& absolutePath, KuMountEntry& entry)
{
    if (absolutePath.empty() || absolutePath[0] != '/')
        return false;
    const KuMountEntry* best = nullptr;
    std::size_t bestLength = 0;
    for (const KuMountEntry& candidate : table) {
        const std::string point = TrimmedMountPoint(candidate.mountPoint);
        bool holds;
        if (point == "/")
            holds = true;
        else
            holds = absolutePath.compare(0, point.size(), point) == 0 &&
                    (absolutePath.size() == point.size() || absolutePath[point.size()] == '/');
        if (holds && (!best || point.size() >= bestLength)) {
            best = &candidate;
            bestLength = point.size();
        }
    }
    if (!best)
        return false;
    entry = *best;
    return true;
}

bool KuFindMountPoint(const std::vector<KuMountEntry>& table, const std::string& mountPoint, KuMountEntry& entry)
{
    const std::string wanted = TrimmedMountPoint(mountPoint);
    const KuMountEntry* found = nullptr;
    for (const KuMountEntry& candidate : table) {
        if (TrimmedMountPoint(candidate.mountPoint) == wanted)
            found = &candidate;
    }
    if (!found)
        return false;
    entry = *found;
    return true;
}

void KuSetSystemRoots(const std::string& mountInfoPath, const std::string& sysfsRoot)
{
    std::lock_guard<std::mutex> hold(g_rootsLock);
    g_mountInfoPath = mountInfoPath;
    g_sysfsRoot = sysfsRoot;
}

std::string KuMountInfoPath()
{
    std::lock_guard<std::mutex> hold(g_rootsLock);
    return g_mountInfoPath.empty() ? std::string("/proc/self/mountinfo") : g_mountInfoPath;
}

std::string KuSysfsRoot()
{
    std::lock_guard<std::mutex> hold(g_rootsLock);
    return g_sysfsRoot.empty() ? std::string("/sys") : g_sysfsRoot;
}

std::string KuReadSmallFile(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return {};
    std::string text(kMaxSmallFile, '\0');
    const std::size_t n = std::fread(text.data(), 1, text.size(), file);
    std::fclose(file);
    text.resize(n);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}
