// The machine's mounted volumes as the file-system services see them: the
// kernel's mount table (/proc/self/mountinfo) and the block devices of sysfs.
// Both roots can be pointed elsewhere, so that tests present card readers,
// decks and archive volumes as fake trees.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct KuMountEntry
{
    uint32_t major = 0;
    uint32_t minor = 0;
    std::string mountPoint;
    std::string fsType;
    std::string source;
};

// Reads a mount table in the kernel's mountinfo form. Lines that do not
// parse are skipped; escapes (\040 and the like) are decoded. False when the
// text is larger than the cap or holds more lines than it.
bool KuParseMountInfo(const std::string& text, std::vector<KuMountEntry>& entries);

// The current mount table, in mount order; empty when it cannot be read.
std::vector<KuMountEntry> KuReadMountTable();
// The entry whose mount point holds the absolute path (the longest one; the
// later mount of two at one place). False when none does.
bool KuFindMount(const std::vector<KuMountEntry>& table, const std::string& absolutePath, KuMountEntry& entry);
// The entry mounted exactly at mountPoint (a trailing "/" is ignored).
bool KuFindMountPoint(const std::vector<KuMountEntry>& table, const std::string& mountPoint, KuMountEntry& entry);

// Where the mount table and sysfs are read from; an empty text restores the
// machine's own (/proc/self/mountinfo, /sys).
void KuSetSystemRoots(const std::string& mountInfoPath, const std::string& sysfsRoot);
std::string KuMountInfoPath();
std::string KuSysfsRoot();

// A small text file of sysfs or procfs, without its trailing line end;
// empty when it cannot be read. At most 64 KiB are read.
std::string KuReadSmallFile(const std::string& path);
