#include <simcard/SimCard.h>

#include <algorithm>
#include <cstring>

namespace simcard {

namespace {

// Register offsets the card implements.
enum : uint32_t {
    kC2hControl = 0x000, kC2hHostLow = 0x008, kC2hHostHigh = 0x00C, kC2hCard = 0x010, kC2hLength = 0x018,
    kH2cControl = 0x020, kH2cHostLow = 0x028, kH2cHostHigh = 0x02C, kH2cCard = 0x030, kH2cLength = 0x038,
    kC2hListLow = 0x040, kC2hListHigh = 0x044, kC2hListCount = 0x048,
    kH2cListLow = 0x060, kH2cListHigh = 0x064, kH2cListCount = 0x068,
    kChannelInit = 0x080,
    kReset = 0x420, kBoardState = 0x424, kEnable = 0x430, kAcknowledge = 0x434, kStatus = 0x438,
    kResultSource = 0x43C, kCommandFree = 0x440, kResultLevel = 0x444, kResultFlush = 0x448,
    kAbort = 0x45C, kFlashCommand = 0x460, kFlashStart = 0x464, kFlashAddress = 0x468, kFlashLength = 0x46C,
    kCommandWindow = 0x500, kCommandWindowEnd = 0x580, kResultPort = 0x580,
};

constexpr uint32_t kCommandFifoBytes = 4096;
constexpr uint32_t kDebugText = 0xFF004000u;

uint64_t memoryFor(uint16_t id) { return id == 0x90C0 ? 0x40000000ull : 0x20000000ull; }

} // namespace

void SimCard::Sparse::read(uint64_t address, void* buffer, size_t length) const
{
    std::lock_guard<std::mutex> lock(mutex);
    auto* out = static_cast<uint8_t*>(buffer);
    while (length > 0) {
        uint64_t page = address / kPage;
        size_t offset = address % kPage;
        size_t n = std::min<size_t>(length, kPage - offset);
        auto it = pages.find(page);
        if (it != pages.end()) {
            std::memcpy(out, it->second.get() + offset, n);
        } else {
            auto u = uniform.find(page);
            std::memset(out, u == uniform.end() ? fill : u->second, n);
        }
        out += n;
        address += n;
        length -= n;
    }
}

void SimCard::Sparse::write(uint64_t address, const void* buffer, size_t length)
{
    std::lock_guard<std::mutex> lock(mutex);
    auto* in = static_cast<const uint8_t*>(buffer);
    while (length > 0) {
        uint64_t page = address / kPage;
        size_t offset = address % kPage;
        size_t n = std::min<size_t>(length, kPage - offset);
        if (n == kPage && std::memcmp(in, in + 1, n - 1) == 0) {
            pages.erase(page);
            uniform[page] = in[0];
        } else {
            auto& p = pages[page];
            if (!p) {
                p.reset(new uint8_t[kPage]);
                auto u = uniform.find(page);
                std::memset(p.get(), u == uniform.end() ? fill : u->second, kPage);
                if (u != uniform.end())
                    uniform.erase(u);
            }
            std::memcpy(p.get() + offset, in, n);
        }
        in += n;
        address += n;
        length -= n;
    }
}

SimCard::SimCard(uint16_t deviceId) : m_deviceId(deviceId), m_memorySize(memoryFor(deviceId))
{
    m_memory.size = m_memorySize;
    for (auto& f : m_flash) {
        f.size = 0x4000000;
        f.fill = 0xFF;
    }
    m_regs[kBoardState] = 1;
    m_engine = std::thread([this] { engine(); });
}

SimCard::~SimCard()
{
    runFrames(0);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = true;
        ++m_generation;
    }
    m_cv.notify_all();
    m_engine.join();
}

void SimCard::attach(kf::InterruptLine* line, kf::HostMemory* memory)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_line = line;
    m_host = memory;
    updateLineLocked();
}

void SimCard::passGate(uint32_t offset)
{
    std::unique_lock<std::mutex> lock(m_gateMutex);
    if (!m_gate || *m_gate != offset)
        return;
    ++m_gateWaiting;
    m_gateCv.notify_all();
    m_gateCv.wait(lock, [&] { return !m_gate || *m_gate != offset; });
    --m_gateWaiting;
}

void SimCard::holdRegister(uint32_t offset)
{
    std::lock_guard<std::mutex> lock(m_gateMutex);
    m_gate = offset;
}

void SimCard::releaseRegister()
{
    std::lock_guard<std::mutex> lock(m_gateMutex);
    m_gate.reset();
    m_gateCv.notify_all();
}

bool SimCard::waitForHeldAccess(uint32_t timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_gateMutex);
    return m_gateCv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_gateWaiting > 0; });
}

uint32_t SimCard::readRegister(uint32_t offset, unsigned width)
{
    passGate(offset);
    std::lock_guard<std::mutex> lock(m_mutex);
    uint32_t aligned = offset & ~3u;
    uint32_t value = readLocked(aligned);
    if (width == 4)
        return value;
    value >>= 8 * (offset & 3);
    return width == 1 ? (value & 0xFF) : (value & 0xFFFF);
}

void SimCard::writeRegister(uint32_t offset, unsigned width, uint32_t value)
{
    passGate(offset);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_writes.push_back({offset, width, value});
    if (width != 4) {
        // Narrow writes merge into the plain register they land in.
        uint32_t aligned = offset & ~3u;
        uint32_t shift = 8 * (offset & 3);
        uint32_t mask = (width == 1 ? 0xFFu : 0xFFFFu) << shift;
        m_regs[aligned] = (m_regs[aligned] & ~mask) | ((value << shift) & mask);
        return;
    }
    writeLocked(offset, value);
}

uint32_t SimCard::boardStateLocked() const
{
    switch (m_resetBehaviour) {
    case ResetBehaviour::NeverLeaves: return 1;
    case ResetBehaviour::NeverReturns: return m_inReset ? 0 : 1;
    case ResetBehaviour::Normal: break;
    }
    if (!m_inReset)
        return 1;
    auto boot = std::chrono::nanoseconds(static_cast<int64_t>(m_bootMs * 1e6 * kf::timeScale()));
    return std::chrono::steady_clock::now() - m_resetAt >= boot ? 1 : 0;
}

uint32_t SimCard::readLocked(uint32_t offset)
{
    switch (offset) {
    case kBoardState:
        if (m_inReset && !m_resetSeen && m_resetBehaviour == ResetBehaviour::Normal) {
            // The card is seen down once, however late the driver looks; its
            // boot time runs from there.
            m_resetSeen = true;
            m_resetAt = std::chrono::steady_clock::now();
            return 0;
        }
        return boardStateLocked();
    case kEnable: return m_enable;
    case kStatus: return m_status;
    case kCommandFree: return m_freeOverride ? *m_freeOverride : kCommandFifoBytes;
    case kResultLevel: return static_cast<uint32_t>(m_resultFifo.size() * 4);
    case 0x4A0: case 0x4A8: case 0x4B0: case 0x4B8:
        if (m_firmware)
            return m_firmware->usedCount(static_cast<int>((offset - 0x4A0) / 8));
        return m_regs.count(offset) ? m_regs[offset] : 0;
    case kResultPort: {
        if (m_resultFifo.empty())
            return 0;
        uint32_t w = m_resultFifo.front();
        m_resultFifo.pop_front();
        return w;
    }
    default: {
        auto it = m_regs.find(offset);
        return it == m_regs.end() ? 0 : it->second;
    }
    }
}

void SimCard::writeLocked(uint32_t offset, uint32_t value)
{
    if (offset >= kCommandWindow && offset < kCommandWindowEnd) {
        commandWord(value);
        return;
    }
    switch (offset) {
    case kC2hControl:
    case kH2cControl: {
        bool toHost = offset == kC2hControl;
        DmaJob job{};
        job.toHost = toHost;
        if (value == 1) {
            job.hostAddress = (uint64_t(m_regs[toHost ? kC2hHostHigh : kH2cHostHigh]) << 32) |
                              m_regs[toHost ? kC2hHostLow : kH2cHostLow];
            job.length = m_regs[toHost ? kC2hLength : kH2cLength];
        } else if (value == 4) {
            job.descriptors = true;
            job.hostAddress = (uint64_t(m_regs[toHost ? kC2hListHigh : kH2cListHigh]) << 32) |
                              m_regs[toHost ? kC2hListLow : kH2cListLow];
            job.length = m_regs[toHost ? kC2hListCount : kH2cListCount];
        } else {
            return;
        }
        job.cardAddress = m_regs[toHost ? kC2hCard : kH2cCard];
        job.generation = m_generation;
        m_jobs.push_back(job);
        m_cv.notify_all();
        return;
    }
    case kReset:
        if (value & 1) {
            m_inReset = true;
            m_resetSeen = false;
            m_resetAt = std::chrono::steady_clock::now();
            ++m_resets;
            m_status = 0;
            m_resultFifo.clear();
            m_pendingCommand.clear();
            ++m_generation;
            m_jobs.clear();
            updateLineLocked();
        }
        return;
    case kEnable:
        m_enable = value;
        updateLineLocked();
        return;
    case kAcknowledge:
        m_status &= ~value;
        // Result data still waiting raises its bit again.
        if ((value & 1) && !m_resultFifo.empty() && m_resultSource)
            m_status |= 1;
        updateLineLocked();
        return;
    case kResultSource:
        m_resultSource = value;
        if (value && !m_resultFifo.empty())
            setStatusLocked(1);
        return;
    case kResultFlush:
        if (value & 1)
            m_resultFifo.clear();
        return;
    case kAbort:
        if (value & 1) {
            ++m_abortStrobes;
            // Stops the running transfer at once and drops queued ones.
            ++m_generation;
            m_jobs.clear();
        }
        return;
    case kFlashStart:
        m_regs[offset] = value;
        startFlashLocked(value);
        return;
    case 0x4A4: case 0x4AC: case 0x4B4: case 0x4BC:
        m_regs[offset] = value;
        if (m_firmware && value)
            m_firmware->resetOutput(static_cast<int>((offset - 0x4A4) / 8));
        return;
    case kChannelInit:
        m_regs[offset] = value;
        if (m_inReset && m_resetBehaviour == ResetBehaviour::Normal && boardStateLocked() == 1)
            m_inReset = false;
        return;
    default:
        m_regs[offset] = value;
        return;
    }
}

void SimCard::commandWord(uint32_t word)
{
    m_commandWords.push_back(word);
    m_pendingCommand.push_back(word);
    // Framing: one length word, then the packet whose first word repeats it.
    uint32_t framed = m_pendingCommand.front();
    size_t words = 1 + (framed + 3) / 4;
    if (framed < 8 || framed > 256) {
        // Broken framing: the firmware drops what it has.
        m_pendingCommand.clear();
        return;
    }
    if (m_pendingCommand.size() < words)
        return;
    std::vector<uint32_t> packet(m_pendingCommand.begin() + 1, m_pendingCommand.end());
    m_pendingCommand.clear();
    m_commandPackets.push_back(packet);
    firmwareCommand(packet);
}

void SimCard::firmwareCommand(const std::vector<uint32_t>& packet)
{
    if (m_firmware) {
        for (const auto& answer : m_firmware->command(packet))
            pushResultLocked(answer);
        return;
    }
    if (!m_autoAnswer || packet.size() < 2)
        return;
    if ((packet[1] & 0x00FFFFFFu) == (kDebugText & 0x00FFFFFFu)) {
        // Debug text comes back as it went out, to its sender.
        pushResultLocked(packet);
        return;
    }
    pushResultLocked({16, packet[1], 0, packet.size() > 2 ? packet[2] : 0});
}

void SimCard::pushResultLocked(const std::vector<uint32_t>& packet)
{
    m_resultFifo.push_back(packet.empty() ? 0 : packet[0]);
    m_resultFifo.insert(m_resultFifo.end(), packet.begin(), packet.end());
    if (m_resultSource)
        setStatusLocked(1);
}

void SimCard::setStatusLocked(uint32_t bits)
{
    m_status |= bits;
    updateLineLocked();
}

void SimCard::updateLineLocked()
{
    if (m_line)
        m_line->setLevel((m_status & m_enable & 0x3F) != 0);
}

void SimCard::startFlashLocked(uint32_t command)
{
    uint32_t where = m_regs[kFlashAddress];
    unsigned area = (where >> 28) & 3;
    uint32_t address = where & 0x0FFFFFFF;
    uint32_t length = m_regs[kFlashLength];
    if (area > 2 || address + uint64_t(length) > m_flash[0].size)
        return;
    std::vector<uint8_t> data(length);
    if (command == 1 || command == 4) {
        m_memory.read(0, data.data(), length);
        // A failing block stays as it was; the driver's verify finds it.
        if (!m_flashFault || *m_flashFault < address || *m_flashFault - address >= length)
            m_flash[area].write(address, data.data(), length);
        if (!m_flashSilent)
            setStatusLocked(0x08);
    } else if (command == 2 || command == 8) {
        m_flash[area].read(address, data.data(), length);
        m_memory.write(0, data.data(), length);
        if (!m_flashSilent)
            setStatusLocked(0x10);
    }
}

void SimCard::engine()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_cv.wait(lock, [this] { return m_quit || (!m_jobs.empty() && !m_stalled); });
        if (m_quit)
            return;
        DmaJob job = m_jobs.front();
        m_jobs.pop_front();
        if (m_failNext) {
            // Dropped: no completion, as a transfer the card lost.
            m_failNext = false;
            ++m_dmaFaults;
            m_cv.notify_all();
            continue;
        }
        std::optional<uint32_t> corrupt;
        if (job.toHost)
            corrupt.swap(m_corruptNext);
        m_jobRunning = true;
        lock.unlock();
        const auto started = std::chrono::steady_clock::now();
        bool ok = runJob(job, corrupt);
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() -
                                                                             started).count();
        lock.lock();
        m_jobRunning = false;
        if (ok && job.generation == m_generation) {
            ++m_dmaBlocks;
            // The card's own transfer-time counters, in clock units (8 ns on
            // the QTX-60, 16 ns on the KVB-810).
            const int64_t unit = m_deviceId == 0x90C0 ? 8 : 16;
            m_regs[job.toHost ? 0xB0u : 0xB4u] = static_cast<uint32_t>(std::min<int64_t>(ns / unit, 0xFFFFFFFF));
            setStatusLocked(job.toHost ? 0x04 : 0x02);
        }
        m_cv.notify_all();
    }
}

bool SimCard::runJob(const DmaJob& job, std::optional<uint32_t> corrupt)
{
    kf::HostMemory* host;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        host = m_host;
    }
    if (!host) {
        ++m_dmaFaults;
        return false;
    }
    std::vector<std::pair<uint64_t, uint64_t>> pieces;  // host address, length
    if (job.descriptors) {
        for (uint32_t i = 0; i < job.length; ++i) {
            uint8_t d[16];
            if (!host->dmaRead(job.hostAddress + 16ull * i, d, sizeof d)) {
                ++m_dmaFaults;
                return false;
            }
            uint64_t a, n;
            std::memcpy(&a, d, 8);
            std::memcpy(&n, d + 8, 8);
            pieces.emplace_back(a, n);
        }
    } else {
        pieces.emplace_back(job.hostAddress, job.length);
    }
    uint64_t card = job.cardAddress;
    uint64_t done = 0;   // bytes of the job so far
    std::vector<uint8_t> chunk(kPage);
    for (auto [address, length] : pieces) {
        while (length > 0) {
            if (job.generation != m_generation)
                return false;
            size_t n = static_cast<size_t>(std::min<uint64_t>(length, kPage));
            if (card + n > m_memorySize) {
                ++m_dmaFaults;
                return false;
            }
            bool ok;
            if (job.toHost) {
                m_memory.read(card, chunk.data(), n);
                if (corrupt && *corrupt >= done && *corrupt < done + n)
                    chunk[*corrupt - done] ^= 0xFF;
                const uint64_t fault = m_memoryFault;
                if (fault >= card && fault < card + n)
                    chunk[fault - card] ^= 0xFF;
                ok = host->dmaWrite(address, chunk.data(), n);
            } else {
                ok = host->dmaRead(address, chunk.data(), n);
                if (ok)
                    m_memory.write(card, chunk.data(), n);
            }
            if (!ok) {
                ++m_dmaFaults;
                return false;
            }
            card += n;
            address += n;
            length -= n;
            done += n;
        }
    }
    if (job.toHost && m_firmware)
        m_firmware->noteHostRead(job.cardAddress, done);
    return true;
}

bool SimCard::waitDmaIdle(uint32_t timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                         [this] { return (m_jobs.empty() || m_stalled) && !m_jobRunning; });
}

size_t SimCard::readConfig(uint32_t offset, void* buffer, size_t length)
{
    uint8_t space[256] = {};
    auto put16 = [&](size_t at, uint16_t v) { space[at] = v & 0xFF; space[at + 1] = v >> 8; };
    auto put32 = [&](size_t at, uint32_t v) { put16(at, v & 0xFFFF); put16(at + 2, v >> 16); };
    put16(0x00, 0x1D3C);          // vendor
    put16(0x02, m_deviceId);
    put16(0x04, 0x0006);          // memory and bus master enabled
    put16(0x06, 0x0010);          // capabilities list
    space[0x08] = 0x01;           // revision
    space[0x0A] = 0x00;           // subclass: video device
    space[0x0B] = 0x04;           // class: multimedia
    space[0x10] = 0x00;           // BAR0, memory
    space[0x13] = 0xF0;
    put16(0x2C, 0x1D3C);
    put16(0x2E, m_deviceId);
    space[0x34] = 0x40;           // first capability
    space[0x3C] = 0x0B;
    space[0x3D] = 0x01;           // INTA
    // Power management (version 3, D3 cold wake-up), then MSI (64-bit
    // addresses, one message), then PCI Express.
    space[0x40] = 0x01;
    space[0x41] = 0x50;
    put16(0x42, 0xC003);
    put16(0x44, 0x0008);
    space[0x50] = 0x05;
    space[0x51] = 0x80;
    put16(0x52, 0x0080);
    put32(0x54, 0xFEE00000);
    put16(0x5C, 0x4021);
    space[0x80] = 0x10;
    space[0x81] = 0x00;
    put16(0x82, 0x0002);          // version 2, endpoint
    put32(0x84, 0x00008FC1);      // 256-byte payloads, extended tags, latencies
    put16(0x88, 0x2810);          // 256-byte payloads, 512-byte reads, relaxed order
    put32(0x8C, 0x0003F442);      // 5.0 Gbit/s, four lanes, L0s and L1
    put16(0x90, 0x0040);          // common clock
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        put16(0x92, m_linkStatus);
    }
    if (offset >= sizeof space)
        return 0;
    size_t n = std::min(length, sizeof space - offset);
    std::memcpy(buffer, space + offset, n);
    return n;
}

void SimCard::setResetBehaviour(ResetBehaviour b)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_resetBehaviour = b;
}

void SimCard::setCommandFifoFreeSpace(std::optional<uint32_t> bytes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_freeOverride = bytes;
}

void SimCard::setAutoAnswer(bool on)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_autoAnswer = on;
}

struct SimCard::Memory : CardMemory
{
    explicit Memory(SimCard& c) : card(c) {}
    void read(uint64_t address, void* buffer, size_t length) const override { card.m_memory.read(address, buffer, length); }
    void write(uint64_t address, const void* buffer, size_t length) override { card.m_memory.write(address, buffer, length); }
    uint64_t size() const override { return card.m_memorySize; }
    SimCard& card;
};

SimFirmware& SimCard::startFirmware()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_firmware) {
        m_firmware = std::make_unique<SimFirmware>(m_deviceId);
        m_firmwareMemory = std::make_unique<Memory>(*this);
        // The version record reads the normal flash area.
        m_firmware->setFlashReader(
            [this](uint32_t address, void* out, size_t length) { m_flash[0].read(address, out, length); });
    }
    return *m_firmware;
}

void SimCard::advanceFrames(uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_firmware)
            return;
        for (const auto& answer : m_firmware->tick(*m_firmwareMemory))
            pushResultLocked(answer);
        setStatusLocked(0x20);
    }
}

void SimCard::runFrames(double framesPerSecond)
{
    if (m_frameClock.joinable()) {
        {
            std::lock_guard<std::mutex> lock(m_clockMutex);
            m_clockRunning = false;
        }
        m_clockCv.notify_all();
        m_frameClock.join();
    }
    if (framesPerSecond <= 0)
        return;
    m_clockRunning = true;
    m_frameClock = std::thread([this, framesPerSecond] {
        auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(1.0 / framesPerSecond));
        auto next = std::chrono::steady_clock::now();
        std::unique_lock<std::mutex> lock(m_clockMutex);
        const uint32_t pacedMs = m_pacedMs;
        while (m_clockRunning) {
            next += period;
            if (m_clockCv.wait_until(lock, next, [this] { return !m_clockRunning; }))
                break;
            if (pacedMs && m_firmware) {
                const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(pacedMs);
                while (!m_firmware->lastFrameTaken() && std::chrono::steady_clock::now() < limit)
                    if (m_clockCv.wait_for(lock, std::chrono::milliseconds(1), [this] { return !m_clockRunning; }))
                        break;
                // A late frame does not make the next ones come in a burst.
                next = std::max(next, std::chrono::steady_clock::now());
            }
            lock.unlock();
            advanceFrames(1);
            lock.lock();
        }
    });
}

void SimCard::injectResult(const std::vector<uint32_t>& packet)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    pushResultLocked(packet);
}

void SimCard::injectResultWords(const std::vector<uint32_t>& words)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_resultFifo.insert(m_resultFifo.end(), words.begin(), words.end());
    if (m_resultSource)
        setStatusLocked(1);
}

void SimCard::raiseStatus(uint32_t bits)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    setStatusLocked(bits);
}

void SimCard::setDmaStalled(bool stalled)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stalled = stalled;
    m_cv.notify_all();
}

void SimCard::failNextDma()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_failNext = true;
}

void SimCard::corruptNextRead(uint32_t byteOffset)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_corruptNext = byteOffset;
}

void SimCard::setLinkStatus(uint16_t value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_linkStatus = value;
}

void SimCard::failFlashAt(std::optional<uint32_t> address)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_flashFault = address;
}

void SimCard::setMemoryFault(std::optional<uint64_t> address)
{
    m_memoryFault = address ? *address : ~0ull;
}

void SimCard::setFlashSilent(bool silent)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_flashSilent = silent;
}

void SimCard::setRegister(uint32_t offset, uint32_t value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_regs[offset] = value;
}

std::vector<RegisterWrite> SimCard::registerWrites() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_writes;
}

void SimCard::clearLog()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_writes.clear();
    m_commandWords.clear();
    m_commandPackets.clear();
}

std::vector<uint32_t> SimCard::commandFifoWords() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_commandWords;
}

std::vector<std::vector<uint32_t>> SimCard::commandPackets() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_commandPackets;
}

uint32_t SimCard::resultFifoWords() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<uint32_t>(m_resultFifo.size());
}

uint32_t SimCard::enableMask() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_enable;
}

uint32_t SimCard::statusBits() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_status;
}

void SimCard::readMemory(uint64_t address, void* buffer, size_t length) const { m_memory.read(address, buffer, length); }
void SimCard::writeMemory(uint64_t address, const void* buffer, size_t length) { m_memory.write(address, buffer, length); }
void SimCard::readFlash(unsigned area, uint32_t address, void* buffer, size_t length) const
{
    m_flash[area % 3].read(address, buffer, length);
}
void SimCard::writeFlash(unsigned area, uint32_t address, const void* buffer, size_t length)
{
    m_flash[area % 3].write(address, buffer, length);
}

} // namespace simcard
