// The handle behind the byte-source functions.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>

#include "IpeByteStream.h"
#include "fileio/_KuString.h"

enum IpeHandleKind : int32_t {
    kIpeLocalFile = 0,
    kIpeHttp = 1,
    kIpeRemote = 2,
    kIpeFtp = 3,
    kIpeArchiveFile = 4,
};

class IpeFileHandle
{
public:
    _KuString path;
    int fd = -1;
    // Bytes per block of the file's volume: the unit unbuffered reads keep.
    int32_t alignment = 1;
    std::atomic<int64_t> length{-1};
    int32_t kind = kIpeLocalFile;
    bool overlapped = false;
    // Length queries and reads take the mutex (network kinds).
    bool locked = false;
    // Microseconds since the epoch of the last length query; 0 before it.
    std::atomic<int64_t> lengthTime{0};
    std::mutex mutex;
};

// How long a length asked of a source stands. Three seconds unless a test
// sets another period.
std::chrono::microseconds IpeLengthCachePeriod();
void IpeSetLengthCachePeriod(std::chrono::microseconds period);
