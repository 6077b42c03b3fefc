// The handle behind the byte-source functions.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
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

struct IpeCurlHandle;
struct IpeRemoteFile;

// The source of an "ftp:" handle: a seekable input stream of the path from
// the file-system services and its size, fixed at open.
struct LibFtpObject
{
    std::shared_ptr<std::istream> stream;
    _KuString path;
    int64_t size = 0;
};

class IpeFileHandle
{
public:
    _KuString path;
    // Local and archive files.
    int fd = -1;
    std::shared_ptr<IpeCurlHandle> http;
    std::shared_ptr<IpeRemoteFile> remote;
    std::shared_ptr<LibFtpObject> ftp;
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

// Called before (1, medium) and after (0, medium) a read of an archive file
// that moves to another medium. Nothing is installed unless a caller does.
using IpeMediumChangeHook = std::function<void(int32_t flag, int32_t medium)>;
void IpeSetMediumChangeHook(IpeMediumChangeHook hook);
// Archive handles whose file lies on two or more media (tests).
std::size_t IpeArchiveRunEntries();

// How long a length asked of a source stands. Three seconds unless a test
// sets another period.
std::chrono::microseconds IpeLengthCachePeriod();
void IpeSetLengthCachePeriod(std::chrono::microseconds period);
