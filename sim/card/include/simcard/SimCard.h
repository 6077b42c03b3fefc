// Simulated codec card: register window, command and result FIFOs, interrupt
// status, a DMA engine that reaches the host only through bus addresses the
// framework handed out, card memory held sparsely, flash areas, reset with a
// boot time and PCI configuration space. Tests drive and inspect it.
#pragma once

#include <platform/kernel/KernelFramework.h>
#include <simcard/SimFirmware.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

namespace simcard {

struct RegisterWrite
{
    uint32_t offset;
    unsigned width;
    uint32_t value;
};

enum class ResetBehaviour {
    Normal,          // leaves the running state at once, back after the boot time
    NeverLeaves,     // the state register keeps reading 1
    NeverReturns,    // reads 0 and stays there
};

class SimCard : public kf::CardHardware
{
public:
    // deviceId 0x9091 (512 MiB) or 0x90C0 (1 GiB); any other id gets 512 MiB.
    explicit SimCard(uint16_t deviceId);
    ~SimCard() override;

    uint16_t deviceId() const { return m_deviceId; }
    uint64_t memorySize() const { return m_memorySize; }

    // kf::CardHardware
    uint32_t registerWindowLength() const override { return 0x1000; }
    uint32_t readRegister(uint32_t offset, unsigned width) override;
    void writeRegister(uint32_t offset, unsigned width, uint32_t value) override;
    size_t readConfig(uint32_t offset, void* buffer, size_t length) override;
    void attach(kf::InterruptLine* line, kf::HostMemory* memory) override;

    // ---- test controls
    void setBootTimeMs(uint32_t ms) { m_bootMs = ms; }
    void setResetBehaviour(ResetBehaviour b);
    // Free space that register 0x440 reports (none: the FIFO's real room).
    void setCommandFifoFreeSpace(std::optional<uint32_t> bytes);
    // The firmware answers every command with a 16-byte acknowledgement
    // and echoes debug text; off: commands are only recorded.
    void setAutoAnswer(bool on);
    // Runs the firmware: commands it knows are answered as the firmware
    // answers them, others are not answered (the acknowledgement of
    // setAutoAnswer is off while it runs).
    SimFirmware& startFirmware();
    SimFirmware* firmware() { return m_firmware.get(); }
    // Steps the firmware's frame engine by n frame periods, each ending
    // with the frame-sync interrupt (bit 5).
    void advanceFrames(uint32_t n);
    // Runs the frame engine on its own at a rate until stopped (0 stops).
    void runFrames(double framesPerSecond);
    // Paced: a frame period also lasts until the host has read the last
    // input frame (or its resized picture), at most maxWaitMs longer; the
    // rate is then as fast as the host takes frames, never above the clock.
    // 0 turns pacing off. Takes effect at the next runFrames.
    void setPacedClock(uint32_t maxWaitMs) { m_pacedMs = maxWaitMs; }
    // A result packet as the firmware sends it (the length word in front is
    // added: the packet's own first word).
    void injectResult(const std::vector<uint32_t>& packet);
    // Raw words into the result FIFO, for broken framing.
    void injectResultWords(const std::vector<uint32_t>& words);
    // Raises interrupt status bits (3, 4 card events; 5 frame sync).
    void raiseStatus(uint32_t bits);
    // DMA transfers are accepted but never finish.
    void setDmaStalled(bool stalled);
    // The next DMA transfer is dropped: it never finishes (the driver's
    // watchdog ends it).
    void failNextDma();
    // Byte n of the next transfer to the host arrives inverted.
    void corruptNextRead(uint32_t byteOffset);
    // Link status word of the PCI Express capability (configuration offset
    // 0x92): speed in bits 0-3, width in bits 4-9.
    void setLinkStatus(uint16_t value);
    // Flash operations run but never report their end (bits 3 and 4).
    void setFlashSilent(bool silent);
    // A failing flash block: programming a range that holds the address
    // leaves the flash as it was (none: every block programs).
    void failFlashAt(std::optional<uint32_t> address);
    // A faulty memory cell: the byte at the address reaches the host with
    // its bits inverted (none: memory is sound).
    void setMemoryFault(std::optional<uint64_t> address);
    void setRegister(uint32_t offset, uint32_t value);
    // Holds every access to one register until released, to keep a driver
    // path busy at a known point.
    void holdRegister(uint32_t offset);
    void releaseRegister();
    // True once an access waits at the held register.
    bool waitForHeldAccess(uint32_t timeoutMs);

    std::vector<RegisterWrite> registerWrites() const;
    void clearLog();
    // Words that reached the command FIFO, in order (length words included).
    std::vector<uint32_t> commandFifoWords() const;
    // Whole command packets taken by the firmware.
    std::vector<std::vector<uint32_t>> commandPackets() const;
    uint32_t resultFifoWords() const;
    uint32_t dmaFaults() const { return m_dmaFaults; }
    uint32_t abortStrobes() const { return m_abortStrobes; }
    uint32_t dmaBlocksDone() const { return m_dmaBlocks; }
    uint32_t enableMask() const;
    uint32_t statusBits() const;
    uint32_t resetCount() const { return m_resets; }

    void readMemory(uint64_t address, void* buffer, size_t length) const;
    void writeMemory(uint64_t address, const void* buffer, size_t length);
    void readFlash(unsigned area, uint32_t address, void* buffer, size_t length) const;
    void writeFlash(unsigned area, uint32_t address, const void* buffer, size_t length);

    // Waits (bounded) until the DMA engine has nothing queued.
    bool waitDmaIdle(uint32_t timeoutMs);

private:
    struct DmaJob
    {
        bool toHost;          // card to host
        bool descriptors;
        uint64_t hostAddress; // block address, or list address
        uint32_t cardAddress;
        uint32_t length;      // bytes, or descriptor count
        uint64_t generation;  // jobs of an earlier generation were aborted
    };
    struct Sparse
    {
        uint64_t size = 0;
        uint8_t fill = 0;
        mutable std::mutex mutex;
        std::unordered_map<uint64_t, std::unique_ptr<uint8_t[]>> pages;
        // Whole pages written with one byte value are kept as that value, so
        // a memory test over the whole card stays small.
        std::unordered_map<uint64_t, uint8_t> uniform;
        void read(uint64_t address, void* buffer, size_t length) const;
        void write(uint64_t address, const void* buffer, size_t length);
    };
    static constexpr uint64_t kPage = 0x10000;

    uint32_t readLocked(uint32_t offset);
    void writeLocked(uint32_t offset, uint32_t value);
    void commandWord(uint32_t word);
    void firmwareCommand(const std::vector<uint32_t>& packet);
    void pushResultLocked(const std::vector<uint32_t>& packet);
    void setStatusLocked(uint32_t bits);
    void updateLineLocked();
    uint32_t boardStateLocked() const;
    void startFlashLocked(uint32_t command);
    void engine();
    bool runJob(const DmaJob& job, std::optional<uint32_t> corrupt);

    const uint16_t m_deviceId;
    const uint64_t m_memorySize;
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    kf::InterruptLine* m_line = nullptr;
    kf::HostMemory* m_host = nullptr;
    std::unordered_map<uint32_t, uint32_t> m_regs;
    uint32_t m_status = 0;
    uint32_t m_enable = 0;
    uint32_t m_resultSource = 0;
    std::optional<uint32_t> m_freeOverride;
    bool m_autoAnswer = true;
    std::unique_ptr<SimFirmware> m_firmware;
    struct Memory;
    std::unique_ptr<Memory> m_firmwareMemory;
    std::thread m_frameClock;
    std::atomic<bool> m_clockRunning{false};
    std::atomic<uint32_t> m_pacedMs{0};
    std::mutex m_clockMutex;
    std::condition_variable m_clockCv;
    std::vector<uint32_t> m_pendingCommand;
    std::vector<uint32_t> m_commandWords;
    std::vector<std::vector<uint32_t>> m_commandPackets;
    std::deque<uint32_t> m_resultFifo;
    std::vector<RegisterWrite> m_writes;
    ResetBehaviour m_resetBehaviour = ResetBehaviour::Normal;
    std::atomic<uint32_t> m_bootMs{50};
    bool m_inReset = false;
    bool m_resetSeen = false;
    std::chrono::steady_clock::time_point m_resetAt;
    std::atomic<uint32_t> m_resets{0};

    Sparse m_memory;
    Sparse m_flash[3];

    std::deque<DmaJob> m_jobs;
    bool m_jobRunning = false;
    std::atomic<uint64_t> m_generation{0};
    bool m_stalled = false;
    bool m_failNext = false;
    std::optional<uint32_t> m_corruptNext;
    uint16_t m_linkStatus = 0x0042;   // 5.0 Gbit/s, four lanes
    bool m_flashSilent = false;
    std::optional<uint32_t> m_flashFault;
    std::atomic<uint64_t> m_memoryFault{~0ull};
    bool m_quit = false;
    std::atomic<uint32_t> m_dmaFaults{0};
    std::atomic<uint32_t> m_abortStrobes{0};
    std::atomic<uint32_t> m_dmaBlocks{0};
    std::thread m_engine;

    std::mutex m_gateMutex;
    std::condition_variable m_gateCv;
    std::optional<uint32_t> m_gate;
    int m_gateWaiting = 0;
    void passGate(uint32_t offset);
};

} // namespace simcard
