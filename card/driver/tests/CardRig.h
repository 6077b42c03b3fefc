// A simulated card on the simulated bus with the driver loaded, reached
// through the device layer as user mode reaches it.
#pragma once

#include <platform/DeviceIo.h>
#include <platform/DeviceProvider.h>
#include <platform/WaitScale.h>
#include <simcard/SimPciBus.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace cardtest {

using namespace platform;

constexpr DWORD ctl(DWORD function) { return CtlCode(0x22, function, METHOD_BUFFERED, FILE_ANY_ACCESS); }

struct Io
{
    bool ok;
    DWORD error;
    DWORD bytes;
};

// One control code, waited for; on plain and overlapped handles alike.
inline Io ioctl(HANDLE h, DWORD function, const void* in, DWORD inLength, void* out, DWORD outLength)
{
    Overlapped ov;
    ov.hEvent = CreateEvent(true, false);
    DWORD bytes = 0;
    bool ok = DeviceIoControl(h, ctl(function), in, inLength, out, outLength, &bytes, &ov);
    if (!ok && GetLastError() == ERROR_IO_PENDING)
        ok = GetOverlappedResult(h, &ov, &bytes, true);
    Io io{ok, ok ? 0 : GetLastError(), bytes};
    CloseHandle(ov.hEvent);
    return io;
}

inline Io ioctlU32(HANDLE h, DWORD function, uint32_t value, uint32_t* out = nullptr)
{
    // The interrupt-bit codes answer with the mask before.
    uint32_t o = 0;
    bool answers = function == 0xA50 || function == 0xA51;
    return ioctl(h, function, &value, 4, out ? out : &o, answers ? 4 : 0);
}

// An overlapped request in flight.
struct Pending
{
    HANDLE device;
    Overlapped ov;
    Pending(HANDLE d) : device(d) { ov.hEvent = CreateEvent(true, false); }
    ~Pending() { CloseHandle(ov.hEvent); }
    bool done(DWORD ms) { return WaitForSingleObject(ov.hEvent, ms) == WAIT_OBJECT_0; }
    Io result()
    {
        DWORD bytes = 0;
        bool ok = GetOverlappedResult(device, &ov, &bytes, true);
        return {ok, ok ? 0 : GetLastError(), bytes};
    }
};

inline bool startIoctl(Pending& p, DWORD function, const void* in, DWORD inLength, void* out, DWORD outLength)
{
    return DeviceIoControl(p.device, ctl(function), in, inLength, out, outLength, nullptr, &p.ov) ||
           GetLastError() == ERROR_IO_PENDING;
}

inline uint64_t dmaOffset(uint32_t cardAddress, uint32_t mode, uint32_t packing)
{
    return uint64_t(cardAddress) | (uint64_t(mode & 0xF) << 56) | (uint64_t(packing & 0xF) << 60);
}

inline bool startTransfer(Pending& p, bool read, void* buffer, DWORD length, uint64_t offset)
{
    p.ov.Offset = static_cast<DWORD>(offset);
    p.ov.OffsetHigh = static_cast<DWORD>(offset >> 32);
    bool ok = read ? ReadFile(p.device, buffer, length, nullptr, &p.ov)
                   : WriteFile(p.device, buffer, length, nullptr, &p.ov);
    return ok || GetLastError() == ERROR_IO_PENDING;
}

// Waits (bounded) until pred holds. The bound only matters when the test is
// failing, so it is generous: a loaded machine can starve the card threads
// for seconds.
template <typename Pred>
bool eventually(Pred pred, int ms = 10000)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class CardRig
{
public:
    explicit CardRig(uint16_t deviceId = 0x90C0) : card(std::make_shared<simcard::SimCard>(deviceId))
    {
        // Driver waits (reset polls, watchdog, shutdown) at a fifth.
        SetWaitScale(0.2);
        kf::NTSTATUS status = 0;
        slot = bus.addCard(card, &status);
        EXPECT_EQ(status, 0);
    }
    CardRig(std::shared_ptr<simcard::SimCard> c, const kf::DeviceProperties& p) : card(std::move(c))
    {
        SetWaitScale(0.2);
        slot = bus.addCard(card, p, &addStatus);
    }
    ~CardRig()
    {
        for (HANDLE h : handles)
            CloseHandle(h);
    }

    std::string path() const { return bus.device(slot) ? bus.device(slot)->interfacePath() : std::string(); }

    HANDLE open(bool overlapped = false, bool caller32Bit = false)
    {
        HANDLE h = CreateFile(path(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              overlapped ? FILE_FLAG_OVERLAPPED : 0);
        EXPECT_NE(h, INVALID_HANDLE_VALUE);
        if (caller32Bit)
            SetHandleCaller32Bit(h, true);
        handles.push_back(h);
        return h;
    }
    void close(HANDLE h)
    {
        CloseHandle(h);
        handles.erase(std::remove(handles.begin(), handles.end(), h), handles.end());
    }

    // The client number the driver gave a handle (-1: none).
    static int32_t client(HANDLE h)
    {
        uint32_t info[2] = {};
        Io io = ioctl(h, 0xA12, nullptr, 0, info, 8);
        EXPECT_TRUE(io.ok);
        return static_cast<int32_t>(info[1]);
    }

    // Register writes of the card since the last clear, as offsets.
    std::vector<uint32_t> writtenOffsets() const
    {
        std::vector<uint32_t> offsets;
        for (const auto& w : card->registerWrites())
            offsets.push_back(w.offset);
        return offsets;
    }

    simcard::SimPciBus bus;
    std::shared_ptr<simcard::SimCard> card;
    int slot = -1;
    kf::NTSTATUS addStatus = 0;
    std::vector<HANDLE> handles;
};

} // namespace cardtest
