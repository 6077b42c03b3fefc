// Where a file lies on its media: the extent table that the file system of
// the maker's media volumes answers, turned into segments (runs of one unit
// of the medium with their byte counts) for the streams that read those
// files by segment.
//
// On this machine the extent table comes from the file system's own map of
// the file (FIEMAP): one unit, the extents in file order, holes included as
// extents without a place on the disk.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fileio/_KuString.h"
#include "platform/WinTypes.h"

constexpr uint32_t kKuExtentSectorSize = 2048;
// The second value of an extent that has no place on the disk (a hole).
constexpr uint32_t kKuExtentNoPlace = 0xFFFFFFFF;

struct KuFileExtent
{
    uint32_t unit = 0;
    // The extent's first sector on the disk (low 32 bits).
    uint32_t second = 0;
    uint32_t sectors = 0;
};

struct KuFileSegment
{
    uint32_t unit = 0;
    uint64_t bytes = 0;
};

struct KuFileMediumRun
{
    int32_t medium = 0;
    int64_t length = 0;
};

// One mapped range of a file as the file system reports it, in bytes.
struct KuFileMapExtent
{
    uint64_t logical = 0;
    uint64_t physical = 0;
    uint64_t length = 0;
    uint32_t flags = 0;
};

// The file system's map of the file; false when it keeps none (or the file
// cannot be opened).
bool KuQueryFileMap(const std::string& path, std::vector<KuFileMapExtent>& extents);

// The device control that answers the extent query: fills reply with at
// most size bytes and sets returned; false when the control fails.
using KuExtentControl = std::function<bool(const std::string& path, uint8_t* reply, uint32_t size, uint32_t& returned)>;
// Replaces the control (tests); an empty one restores the file map's.
void KuSetExtentControl(KuExtentControl control);

// The extents in the reply's order. Throws std::logic_error with "failed to
// ::DeviceIoControl()" or "integrity violation".
void KuGetFileExtents(const _KuString& path, std::vector<KuFileExtent>& extents);
// S_OK with the segments, or KU_E_EXTENT_QUERY (no segments) when the query
// failed. Byte counts stop at the file's size.
HRESULT KuGetFileSegments(const _KuString& path, std::vector<KuFileSegment>& segments);
// The same runs as medium numbers and byte lengths.
HRESULT KuGetFileMediumRuns(const _KuString& path, std::vector<KuFileMediumRun>& runs);
