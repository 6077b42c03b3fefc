// Device interfaces as user-mode code sees them: listing the present
// interfaces of a class, opening an interface path (optionally followed by a
// name such as "\0" for one of its pipes), control codes, reads and writes,
// overlapped completion through manual-reset events, cancelling.
//
// Handles (events and open devices) live in one table per process, kept by
// the shared device library; requests reach the provider that registered the
// interface (see platform/DeviceProvider.h). Failures leave the reason in
// GetLastError() (platform/Win32Error.h).
#pragma once

#include <platform/Win32Error.h>
#include <platform/WinTypes.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class IoRequest;
class Event;

// ---- control codes -------------------------------------------------------
constexpr DWORD METHOD_BUFFERED = 0;
constexpr DWORD METHOD_IN_DIRECT = 1;
constexpr DWORD METHOD_OUT_DIRECT = 2;
constexpr DWORD METHOD_NEITHER = 3;
constexpr DWORD FILE_ANY_ACCESS = 0;
constexpr DWORD FILE_READ_ACCESS = 1;
constexpr DWORD FILE_WRITE_ACCESS = 2;

constexpr DWORD CtlCode(DWORD deviceType, DWORD function, DWORD method, DWORD access)
{
    return (deviceType << 16) | (access << 14) | (function << 2) | method;
}
constexpr DWORD CtlCodeMethod(DWORD code) { return code & 3; }
constexpr DWORD CtlCodeFunction(DWORD code) { return (code >> 2) & 0xFFF; }

// ---- opening -------------------------------------------------------------
constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD GENERIC_WRITE = 0x40000000u;
constexpr DWORD FILE_SHARE_READ = 1;
constexpr DWORD FILE_SHARE_WRITE = 2;
constexpr DWORD FILE_FLAG_OVERLAPPED = 0x40000000u;

// Paths of the present interfaces of a class, in the order they arrived.
std::vector<std::string> PresentDeviceInterfaces(const GUID& interfaceClass);

// Opens an interface path, or the path followed by a name its provider knows.
// Without FILE_FLAG_OVERLAPPED every request on the handle waits for its end.
// INVALID_HANDLE_VALUE on failure (ERROR_FILE_NOT_FOUND: no such interface).
HANDLE CreateFile(const std::string& path, DWORD access, DWORD shareMode, DWORD flags);

// Closes an event or a device handle. Requests still pending on a device
// handle are cancelled; they complete through their own records.
bool CloseHandle(HANDLE handle);

// Marks the requests of a handle as coming from a 32-bit caller (providers
// that lay out records by the caller's word size look at it).
bool SetHandleCaller32Bit(HANDLE handle, bool caller32Bit);

// ---- events --------------------------------------------------------------
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;
constexpr DWORD INFINITE = 0xFFFFFFFFu;

HANDLE CreateEvent(bool manualReset, bool initiallySet);
bool SetEvent(HANDLE event);
bool ResetEvent(HANDLE event);
DWORD WaitForSingleObject(HANDLE event, DWORD timeoutMs);
// The event behind a handle; it stays alive while referenced, also after the
// handle was closed. Null (ERROR_INVALID_HANDLE) for anything else.
std::shared_ptr<Event> ReferenceEvent(HANDLE event);

// ---- requests ------------------------------------------------------------
// One overlapped request. The event (manual reset, optional) is cleared when
// a request starts and set when it ends. The record, the event and the
// caller's buffers must stay valid until the request has completed: after a
// time-out, cancel it and wait for the result before letting them go.
struct Overlapped
{
    // Position of a read or write; devices may give it their own meaning.
    DWORD Offset = 0;
    DWORD OffsetHigh = 0;
    HANDLE hEvent = nullptr;
    std::shared_ptr<IoRequest> request;   // the request started with this record
};

// With an overlapped record on an overlapped handle these return false with
// ERROR_IO_PENDING while the request is still running. bytesDone may be null.
bool DeviceIoControl(HANDLE device, DWORD code, const void* input, DWORD inputLength,
                     void* output, DWORD outputLength, DWORD* bytesDone, Overlapped* overlapped);
bool ReadFile(HANDLE device, void* buffer, DWORD length, DWORD* bytesDone, Overlapped* overlapped);
bool WriteFile(HANDLE device, const void* buffer, DWORD length, DWORD* bytesDone, Overlapped* overlapped);

// The outcome of an overlapped request: waits for its end when wait is true,
// else fails with ERROR_IO_INCOMPLETE while it runs.
bool GetOverlappedResult(HANDLE device, Overlapped* overlapped, DWORD* bytesDone, bool wait);

// Asks the provider to end one request (or every request of the handle when
// overlapped is null); the request completes with ERROR_OPERATION_ABORTED
// unless it finished first. ERROR_NOT_FOUND when nothing was pending.
bool CancelIoEx(HANDLE device, Overlapped* overlapped);

} // namespace platform
