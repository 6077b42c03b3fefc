// The provider side of device interfaces: whatever plays a driver (a
// simulated device, a driver built over a simulated bus) registers interfaces
// of a class under a path, and serves the handles opened on them.
//
// Providers are either started in-process (tests) or named in the
// environment variable KUVO_DEVICE_PROVIDERS (shared libraries separated by
// ':'), loaded when the first device call of the process needs them. A loaded
// provider exports
//   extern "C" DWORD KuvoDeviceProviderAttach();   // 0 on success
//   extern "C" void  KuvoDeviceProviderDetach();   // optional, at exit
#pragma once

#include <platform/DeviceIo.h>
#include <platform/ManualResetEvent.h>
#include <platform/AutoResetEvent.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace platform {

constexpr const char* kDeviceProvidersVariable = "KUVO_DEVICE_PROVIDERS";

// An event reachable by handle (CreateEvent), manual or auto reset.
class Event
{
public:
    explicit Event(bool manualReset, bool initiallySet = false);
    void set();
    void reset();
    bool wait(uint32_t timeoutMs);
    Waitable& waitable();

private:
    bool m_manualReset;
    ManualResetEvent m_manual;
    AutoResetEvent m_auto;
};

enum class IoKind { Control, Read, Write };

// One request as a provider sees it. The buffers are the caller's own and
// valid until the request completes. Every request is completed exactly once
// (later calls of complete() are ignored), also when it is cancelled.
class IoRequest
{
public:
    IoKind kind() const { return m_kind; }
    DWORD controlCode() const { return m_code; }
    const void* input() const { return m_input; }     // control input or write data
    DWORD inputLength() const { return m_inputLength; }
    void* output() const { return m_output; }          // control output or read buffer
    DWORD outputLength() const { return m_outputLength; }
    bool caller32Bit() const { return m_caller32Bit; }
    // The 64-bit position of a read or write (from its overlapped record).
    uint64_t offset() const { return m_offset; }
    void setOffset(uint64_t offset) { m_offset = offset; }

    // Ends the request with a system error number (0: success) and the
    // number of bytes transferred. False when it had already ended.
    bool complete(DWORD error, DWORD bytes);
    bool isCompleted() const;
    // Set once cancelling was asked for (the provider may poll it).
    bool cancelRequested() const;

    // Layer side.
    IoRequest(IoKind kind, DWORD code, const void* input, DWORD inputLength, void* output,
              DWORD outputLength, bool caller32Bit, std::shared_ptr<Event> event);
    void markCancelRequested();
    // Waits for the end; false on time-out.
    bool waitCompleted(uint32_t timeoutMs);
    DWORD error() const;
    DWORD bytes() const;
    void setOnCompleted(std::function<void()> onCompleted);

private:
    const IoKind m_kind;
    const DWORD m_code;
    const void* const m_input;
    const DWORD m_inputLength;
    void* const m_output;
    const DWORD m_outputLength;
    const bool m_caller32Bit;
    uint64_t m_offset = 0;
    std::shared_ptr<Event> m_event;
    mutable std::mutex m_lock;
    std::condition_variable m_done;
    bool m_completed = false;
    bool m_cancelRequested = false;
    DWORD m_error = 0;
    DWORD m_bytes = 0;
    std::function<void()> m_onCompleted;
};

// One open handle on an interface, provider side.
class DeviceFile
{
public:
    virtual ~DeviceFile() = default;
    // Serve the request now (complete it before returning) or later.
    virtual void dispatch(const std::shared_ptr<IoRequest>& request) = 0;
    // End a pending request soon, normally with ERROR_OPERATION_ABORTED.
    virtual void cancel(const std::shared_ptr<IoRequest>& request) = 0;
    // The handle was closed (its pending requests were cancelled first).
    virtual void close() {}
};

// One registered interface, provider side.
class DeviceInterface
{
public:
    virtual ~DeviceInterface() = default;
    // name: what followed the interface path when it was opened ("" or for
    // example "\0"). Returns 0 and sets file, or a system error number.
    virtual DWORD open(const std::string& name, std::shared_ptr<DeviceFile>& file) = 0;
};

// Hot plug. Adding a path that is present fails with ERROR_ALREADY_EXISTS.
// Removing cancels every pending request of the interface's handles; later
// requests on them fail at once with ERROR_DEVICE_NOT_CONNECTED.
DWORD AddDeviceInterface(const GUID& interfaceClass, const std::string& path,
                         std::shared_ptr<DeviceInterface> device);
DWORD RemoveDeviceInterface(const std::string& path);

// Loads the providers named in KUVO_DEVICE_PROVIDERS (once per process;
// device calls do it on their own). Returns how many attached.
int LoadDeviceProviders();

} // namespace platform
