#include "SimServerModel.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {

void PutBE(uint8_t* p, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) p[i] = uint8_t(v >> (8 * (bytes - 1 - i)));
}
void PutLE(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
uint32_t GetLE(const std::vector<uint8_t>& d, std::size_t at) {
    if (at + 4 > d.size()) return 0;
    return uint32_t(d[at]) | (uint32_t(d[at + 1]) << 8) | (uint32_t(d[at + 2]) << 16) | (uint32_t(d[at + 3]) << 24);
}
int32_t DecodeSpeed(const std::vector<uint8_t>& d, std::size_t at) {
    if (at + 3 > d.size()) return 0;
    const int32_t magnitude = int32_t(d[at]) | (int32_t(d[at + 1]) << 8) | (int32_t(d[at + 2] & 0x7F) << 16);
    return (d[at + 2] & 0x80) ? -magnitude : magnitude;
}
std::vector<uint8_t> Frame(uint8_t c1, uint8_t c2, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> f;
    f.reserve(data.size() + 5);
    f.push_back(0x30);
    f.push_back(uint8_t(data.size()));
    f.push_back(c1);
    f.push_back(c2);
    for (uint8_t b : data) f.push_back(b);
    unsigned sum = 0;
    for (uint8_t b : f) sum += b;
    f.push_back(uint8_t(sum));
    return f;
}
int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

std::array<uint8_t, 432> SimClip::ToRecord() const {
    std::array<uint8_t, 432> r{};
    PutBE(&r[2], fileId, 2);
    r[4] = frameRateCode & 0x3F;             // flag word, little-endian
    r[5] = entryType;
    if (recording) r[7] |= 0x02;             // bit 25
    r[20] = 1;                               // 1920x1080
    r[22] = uint8_t((codec & 0x0F) << 4);    // codec in bits 20..23
    r[24] = frameRateCode;
    r[28] = speedFactor;
    r[44] = 0x20; r[45] = 0x24; r[46] = 0x01; r[47] = 0x31;   // 2024-01-31
    PutBE(&r[60], startTimecode, 4);
    PutBE(&r[68], length, 4);
    PutBE(&r[76], parentId, 2);
    PutBE(&r[80], inOffset, 4);
    PutBE(&r[84], outOffset, 4);
    PutBE(&r[94], linkedFileId >= 0 ? uint32_t(linkedFileId) : 0xFFFFu, 2);
    PutBE(&r[96], startOffset, 4);
    std::memcpy(&r[132], identity.data(), 16);
    PutBE(&r[300], startTimecode, 4);        // second timecode: the start
    for (std::size_t i = 0; i < 4 && i < clipId.size(); ++i) r[88 + i] = uint8_t(clipId[i]);
    std::memcpy(&r[156], materialId.data(), 16);
    for (std::size_t i = 0; i < 54 && i < fileName.size(); ++i) r[175 + i] = uint8_t(fileName[i]);
    for (std::size_t i = 0; i < 32 && i < clipName.size(); ++i) {
        r[236 + 2 * i] = uint8_t(clipName[i] >> 8);
        r[237 + 2 * i] = uint8_t(clipName[i] & 0xFF);
    }
    PutBE(&r[428], playablePorts, 4);
    return r;
}

namespace {
// Models of this process by serial, so that one simulated server can open a
// file of another (share play).
std::mutex g_modelsLock;
std::map<uint32_t, SimServerModel*> g_models;
} // namespace

SimServerModel::SimServerModel() {
    // A valid RXC7100 format (29.97, encoder board 5, single system type), so
    // that a model-21 serial connects without further set-up.
    m_rxcFormat[1] = 3;
    m_rxcFormat[2] = 5;
}

SimServerModel::~SimServerModel() {
    std::lock_guard<std::mutex> g(g_modelsLock);
    auto it = g_models.find(m_serial.load());
    if (it != g_models.end() && it->second == this) g_models.erase(it);
}

void SimServerModel::SetSerial(uint32_t serial) {
    std::lock_guard<std::mutex> g(g_modelsLock);
    auto it = g_models.find(m_serial.load());
    if (it != g_models.end() && it->second == this) g_models.erase(it);
    m_serial.store(serial);
    if (serial != 0) g_models[serial] = this;
}

uint32_t SimServerModel::Serial() const { return m_serial.load(); }

void SimServerModel::SetPortBusy(int port, bool busy) {
    std::lock_guard<std::mutex> g(m_lock);
    if (port >= 0 && port < 8) m_ports[std::size_t(port)].busy = busy;
}

void SimServerModel::AdvanceLocked(uint64_t frames) const {
    if (frames == 0) return;
    for (SimPort& p : m_ports) {
        switch (p.state) {
        case SimPlayState::Stopped:
            break;
        case SimPlayState::Recording:
            p.position = uint32_t(std::min<uint64_t>(uint64_t(p.position) + frames, UINT32_MAX));
            break;
        case SimPlayState::Playing:
        case SimPlayState::Shuttle:
        case SimPlayState::Variable: {
            // In thousandths of a frame, so that slow speeds add up.
            const int64_t milli = int64_t(p.position) * 1000 + p.positionFraction + int64_t(p.speed) * int64_t(frames);
            const int64_t bounded = std::max<int64_t>(0, std::min<int64_t>(milli, int64_t(UINT32_MAX) * 1000));
            p.position = uint32_t(bounded / 1000);
            p.positionFraction = uint32_t(bounded % 1000);
            break;
        }
        }
    }
}

void SimServerModel::SyncClockLocked() const {
    if (!m_clockRunning) return;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_clockStart).count();
    const uint64_t target = uint64_t(seconds * m_clockFps);
    if (target > m_clockFramesDone) {
        AdvanceLocked(target - m_clockFramesDone);
        m_clockFramesDone = target;
    }
}

void SimServerModel::StepFrames(uint32_t frames) {
    std::lock_guard<std::mutex> g(m_lock);
    SyncClockLocked();
    AdvanceLocked(frames);
}

void SimServerModel::StartFrameClock(double framesPerSecond) {
    std::lock_guard<std::mutex> g(m_lock);
    SyncClockLocked();
    m_clockRunning = framesPerSecond > 0;
    m_clockFps = framesPerSecond;
    m_clockStart = std::chrono::steady_clock::now();
    m_clockFramesDone = 0;
}

void SimServerModel::StopFrameClock() {
    std::lock_guard<std::mutex> g(m_lock);
    SyncClockLocked();
    m_clockRunning = false;
}

void SimServerModel::SetPortPosition(int port, uint32_t position, uint32_t timecode) {
    std::lock_guard<std::mutex> g(m_lock);
    if (port < 0 || port >= 8) return;
    SyncClockLocked();
    m_ports[std::size_t(port)].position = position;
    m_ports[std::size_t(port)].positionFraction = 0;
    m_ports[std::size_t(port)].cueTimecode = timecode;
}

void SimServerModel::SetRefLocked(bool locked) {
    std::lock_guard<std::mutex> g(m_lock);
    m_refLocked = locked;
}

bool SimServerModel::ClipNameById(uint32_t fileId, std::string& name) const {
    std::lock_guard<std::mutex> g(m_lock);
    for (const SimClip& c : m_clips) {
        if (c.fileId == fileId) {
            name = c.fileName;
            return true;
        }
    }
    return false;
}

SimPort SimServerModel::Port(int port) const {
    std::lock_guard<std::mutex> g(m_lock);
    SyncClockLocked();
    return port >= 0 && port < 8 ? m_ports[std::size_t(port)] : SimPort();
}

void SimServerModel::SetPortType(int port, uint8_t type) {
    std::lock_guard<std::mutex> g(m_lock);
    if (port >= 0 && port < 8) m_ports[std::size_t(port)].type = type;
}

void SimServerModel::LoadFile(int port, const std::string& fileName) {
    std::lock_guard<std::mutex> g(m_lock);
    if (port >= 0 && port < 8) m_ports[std::size_t(port)].loadedFile = fileName;
}

void SimServerModel::AddClip(const SimClip& clip) {
    std::function<void(ClipChange, const SimClip&)> observer;
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_clips.push_back(clip);
        observer = m_clipObserver;
    }
    if (observer) observer(ClipChange::Added, clip);
}

bool SimServerModel::UpdateClip(const SimClip& clip) {
    std::function<void(ClipChange, const SimClip&)> observer;
    {
        std::lock_guard<std::mutex> g(m_lock);
        auto it = std::find_if(m_clips.begin(), m_clips.end(), [&](const SimClip& c) { return c.fileId == clip.fileId; });
        if (it == m_clips.end()) return false;
        *it = clip;
        observer = m_clipObserver;
    }
    if (observer) observer(ClipChange::Updated, clip);
    return true;
}

bool SimServerModel::RemoveClip(uint16_t fileId) {
    SimClip removed;
    std::function<void(ClipChange, const SimClip&)> observer;
    {
        std::lock_guard<std::mutex> g(m_lock);
        auto it = std::find_if(m_clips.begin(), m_clips.end(), [&](const SimClip& c) { return c.fileId == fileId; });
        if (it == m_clips.end()) return false;
        removed = *it;
        m_clips.erase(it);
        observer = m_clipObserver;
    }
    if (observer) observer(ClipChange::Removed, removed);
    return true;
}

void SimServerModel::SetClipObserver(std::function<void(ClipChange, const SimClip&)> observer) {
    std::lock_guard<std::mutex> g(m_lock);
    m_clipObserver = std::move(observer);
}

void SimServerModel::SetPortConfig(int port, const std::array<uint8_t, 14>& config) {
    std::lock_guard<std::mutex> g(m_lock);
    if (port < 0 || port >= 8) return;
    m_hasPortConfig[std::size_t(port)] = true;
    m_portConfig[std::size_t(port)] = config;
}

void SimServerModel::SetPortDropFrame(int port, uint8_t flag) {
    std::lock_guard<std::mutex> g(m_lock);
    if (port >= 0 && port < 8) m_dropFrame[std::size_t(port)] = flag;
}

void SimServerModel::SetCutOutMode(int port, uint8_t mode) {
    std::lock_guard<std::mutex> g(m_lock);
    if (port >= 0 && port < 8) m_cutOutMode[std::size_t(port)] = mode;
}

void SimServerModel::SetOptionBoards(uint8_t bitmap1, uint8_t bitmap2) {
    std::lock_guard<std::mutex> g(m_lock);
    m_optionBoards1 = bitmap1;
    m_optionBoards2 = bitmap2;
}

void SimServerModel::SetRxcFormatRecord(const std::array<uint8_t, 145>& record) {
    std::lock_guard<std::mutex> g(m_lock);
    m_rxcFormat = record;
}

std::vector<SimClip> SimServerModel::Clips() const {
    std::lock_guard<std::mutex> g(m_lock);
    SyncClockLocked();
    SyncGrowingLocked();
    return m_clips;
}

void SimServerModel::ClearClips() {
    std::lock_guard<std::mutex> g(m_lock);
    m_clips.clear();
}

void SimServerModel::SetStorageBusy(bool busy) {
    std::lock_guard<std::mutex> g(m_lock);
    m_storageBusy = busy;
}

void SimServerModel::SetSystemFrequency(uint8_t code) {
    std::lock_guard<std::mutex> g(m_lock);
    m_systemFrequency = code;
}

void SimServerModel::SetErrorCounters(uint8_t updateCounter, uint8_t totalErrors) {
    std::lock_guard<std::mutex> g(m_lock);
    m_errorUpdateCounter = updateCounter;
    m_totalErrors = totalErrors;
}

void SimServerModel::SetOwnerSerial(uint32_t serial) {
    std::lock_guard<std::mutex> g(m_lock);
    m_ownerSerial = serial;
}

std::vector<std::string> SimServerModel::ReceivedLines() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_lines;
}

std::vector<SimSiteCommand> SimServerModel::SiteCommands() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_commands;
}

void SimServerModel::ClearReceived() {
    std::lock_guard<std::mutex> g(m_lock);
    m_lines.clear();
    m_commands.clear();
}

bool SimServerModel::WaitForSiteCommands(std::size_t count, int timeoutMs) const {
    std::unique_lock<std::mutex> g(m_lock);
    return m_changed.wait_for(g, std::chrono::milliseconds(timeoutMs),
                              [&] { return m_commands.size() >= count; });
}

uint64_t SimServerModel::LastSiteCommandSeq() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_commandSeq;
}

std::vector<SimSiteCommand> SimServerModel::SiteCommandsAfter(uint64_t afterSeq, int timeoutMs) const {
    std::unique_lock<std::mutex> g(m_lock);
    m_commandArrived.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] { return m_commandSeq > afterSeq; });
    // The history holds the last m_commands.size() sequence numbers, without gaps.
    const uint64_t newer = m_commandSeq > afterSeq ? m_commandSeq - afterSeq : 0;
    const std::size_t count = std::size_t(std::min<uint64_t>(newer, m_commands.size()));
    return std::vector<SimSiteCommand>(m_commands.end() - long(count), m_commands.end());
}

namespace {
// A long-running simulated server keeps only its recent history.
constexpr std::size_t kHistoryLimit = 200000;
template <typename T>
void Bound(std::vector<T>& v) {
    if (v.size() > kHistoryLimit) v.erase(v.begin(), v.begin() + long(kHistoryLimit / 2));
}
} // namespace

void SimServerModel::RecordLine(const std::string& line) {
    std::lock_guard<std::mutex> g(m_lock);
    Bound(m_lines);
    m_lines.push_back(line);
    m_changed.notify_all();
}

bool SimServerModel::DecodeSiteDisk(const std::string& line, SimSiteCommand& out) {
    static const std::string prefix = "SITE DISK 0 0 ";
    if (line.compare(0, prefix.size(), prefix) != 0) return false;
    const std::string hex = line.substr(prefix.size());
    if (hex.size() % 2 != 0 || hex.size() < 10) return false;
    std::vector<uint8_t> frame;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int hi = Hex(hex[i]), lo = Hex(hex[i + 1]);
        if (hi < 0 || lo < 0) return false;
        frame.push_back(uint8_t(hi * 16 + lo));
    }
    if (frame[0] != 0x30 || frame.size() != std::size_t(frame[1]) + 5) return false;
    unsigned sum = 0;
    for (std::size_t i = 0; i + 1 < frame.size(); ++i) sum += frame[i];
    out.line = line;
    out.frame = frame;
    out.c1 = frame[2];
    out.c2 = frame[3];
    out.data.assign(frame.begin() + 4, frame.end() - 1);
    out.checksumOk = uint8_t(sum) == frame.back();
    return true;
}

bool SimServerModel::ApplySiteDisk(const std::string& line, std::vector<uint8_t>& reply) {
    return ApplySiteDisk(line, reply, std::chrono::steady_clock::now());
}

bool SimServerModel::ApplySiteDisk(const std::string& line, std::vector<uint8_t>& reply,
                                   std::chrono::steady_clock::time_point receivedAt) {
    SimSiteCommand cmd;
    cmd.receivedAt = receivedAt;
    reply.clear();
    if (!DecodeSiteDisk(line, cmd)) return false;
    // A share open of another server's file: its name is asked of that
    // server's model before this model's lock is taken.
    std::string shareName;
    bool shareFound = false;
    if (cmd.c1 == 0x10 && cmd.c2 == 0x50 && cmd.data.size() >= 15 && cmd.data[1] == 0xF6 && cmd.data[2] == 0x02) {
        const uint32_t serial = GetLE(cmd.data, 6);
        const uint32_t fileId = GetLE(cmd.data, 11);
        const uint32_t own = m_serial.load();
        if (serial != own && serial != 0xFFFFFFFFu) {
            SimServerModel* other = nullptr;
            {
                std::lock_guard<std::mutex> r(g_modelsLock);
                auto it = g_models.find(serial);
                if (it != g_models.end()) other = it->second;
            }
            if (other) shareFound = other->ClipNameById(fileId, shareName);
        }
    }
    {
        std::lock_guard<std::mutex> g(m_lock);
        // Up to now at the old speeds; the command's changes count from here.
        SyncClockLocked();
        m_shareName = shareName;
        m_shareFound = shareFound;
        Apply(cmd, reply);
        Bound(m_commands);
        cmd.seq = ++m_commandSeq;
        m_commands.push_back(std::move(cmd));
        m_changed.notify_all();
        m_commandArrived.notify_all();
    }
    std::vector<std::function<void()>> after;
    {
        std::lock_guard<std::mutex> g(m_lock);
        after.swap(m_afterUnlock);
    }
    for (auto& f : after) f();
    DeliverChanges();
    return true;
}

SimServerModel* SimServerModel::ModelOf(uint32_t serial) {
    std::lock_guard<std::mutex> r(g_modelsLock);
    auto it = g_models.find(serial);
    return it != g_models.end() ? it->second : nullptr;
}

void SimServerModel::SetSharePlay(const SimSharePlay& status) {
    std::lock_guard<std::mutex> g(m_lock);
    m_sharePlay = status;
}

SimSharePlay SimServerModel::SharePlay() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_sharePlay;
}

std::vector<std::pair<uint32_t, int>> SimServerModel::ShareHolds() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_shareHolds;
}

namespace {
std::vector<uint8_t> SharePlayBytes(const SimSharePlay& s) {
    std::vector<uint8_t> r(57, 0);
    r[1] = s.ready;
    r[4] = s.link;
    r[6] = s.genlock;
    r[8] = s.role;
    r[14] = s.ptpDomain1;
    r[15] = s.ptpDomain2;
    for (int i = 0; i < 4; ++i) {
        r[std::size_t(16 + i)] = s.masterIp1[std::size_t(i)];
        r[std::size_t(20 + i)] = s.masterIp2[std::size_t(i)];
    }
    for (int i = 0; i < 7; ++i) r[std::size_t(24 + i)] = s.setupTime[std::size_t(i)];
    r[46] = s.assignedTx;
    r[47] = s.assignedRx;
    r[48] = s.usingTx;
    for (int i = 0; i < 8; ++i) r[std::size_t(49 + i)] = s.usingRx[std::size_t(i)];
    return r;
}
} // namespace

std::vector<uint8_t> SimServerModel::SharePlayReport() const {
    std::lock_guard<std::mutex> g(m_lock);
    return SharePlayBytes(m_sharePlay);
}

void SimServerModel::HoldShare(uint32_t receiver, int port) {
    std::lock_guard<std::mutex> g(m_lock);
    for (const auto& h : m_shareHolds)
        if (h.first == receiver && h.second == port) return;   // one stream per port
    m_shareHolds.emplace_back(receiver, port);
    ++m_sharePlay.usingTx;
}

void SimServerModel::ReleaseShares(uint32_t receiver, uint8_t portMask) {
    std::lock_guard<std::mutex> g(m_lock);
    ReleaseSharesLocked(receiver, portMask);
}

void SimServerModel::ReleaseSharesLocked(uint32_t receiver, uint8_t portMask) {
    for (auto it = m_shareHolds.begin(); it != m_shareHolds.end();) {
        const bool serverMatches = receiver == 0xFFFFFFFFu || it->first == receiver;
        if (serverMatches && it->second >= 0 && it->second < 8 && (portMask & (1u << it->second))) {
            it = m_shareHolds.erase(it);
            if (m_sharePlay.usingTx > 0) --m_sharePlay.usingTx;
        } else {
            ++it;
        }
    }
}

void SimServerModel::ApplyNested(const std::vector<uint8_t>& data, SimSiteCommand& cmd) {
    std::size_t at = 0;
    bool first = true;
    while (at + 3 <= data.size()) {
        const std::size_t n = data[at];
        const uint8_t c1 = data[at + 1], c2 = data[at + 2];
        if (at + 3 + n > data.size()) break;
        const std::vector<uint8_t> d(data.begin() + long(at + 3), data.begin() + long(at + 3 + n));
        if (c1 == 0x16 && c2 == 0x01 && d.size() >= 5) {
            if (first) cmd.kind = "RecStart";
            cmd.port = d[0];
            std::string name;
            for (std::size_t i = 4; i < d.size() && d[i] != 0; ++i) name.push_back(char(d[i]));
            if (d[0] < 8) StartRecordTrainLocked(d[0], name);
        } else if (c1 == 0xF6 && c2 == 0x01 && d.size() >= 6) {
            if (first) cmd.kind = "MultiRecStart";
            cmd.port = d[0];
            std::string name;
            for (std::size_t i = 5; i < d.size() && d[i] != 0; ++i) name.push_back(char(d[i]));
            if (d[0] < 8) StartRecordTrainLocked(d[0], name);
        } else if (c1 == 0xF6 && c2 == 0x02 && !d.empty()) {
            if (first) cmd.kind = "ShareOpenAndCueup";
            cmd.port = d[0];
            // Opens the file: one of this server, or the other server's one
            // resolved before.
            const uint32_t serial = GetLE(d, 3);
            const uint32_t fileId = GetLE(d, 8);
            const uint32_t own = m_serial.load();
            std::string name;
            bool found = false;
            if (serial == own || serial == 0xFFFFFFFFu) {
                for (const SimClip& c : m_clips)
                    if (c.fileId == fileId) { name = c.fileName; found = true; break; }
            } else {
                found = m_shareFound;
                name = m_shareName;
            }
            if (d[0] < 8 && found) {
                SimPort& p = m_ports[d[0]];
                p.loadedFile = name;
                p.ownerSerial = (serial == own) ? 0xFFFFFFFFu : serial;
                p.state = SimPlayState::Stopped;
                p.speed = 0;
                const int port = d[0];
                const uint32_t before = m_shareFeeds[std::size_t(port)];
                if (before != 0 && before != serial)
                    m_afterUnlock.push_back([before, own, port] {
                        if (SimServerModel* m = ModelOf(before)) m->ReleaseShares(own, uint8_t(1u << port));
                    });
                if (serial != own && serial != 0xFFFFFFFFu) {
                    m_shareFeeds[std::size_t(port)] = serial;
                    m_sharePlay.usingRx[std::size_t(port)] = 1;
                    m_afterUnlock.push_back([serial, own, port] {
                        if (SimServerModel* m = ModelOf(serial)) m->HoldShare(own, port);
                    });
                } else {
                    m_shareFeeds[std::size_t(port)] = 0;
                    m_sharePlay.usingRx[std::size_t(port)] = 0;
                }
            }
            m_shareOpened = found;
        } else if (c1 == 0x19 && c2 == 0x03 && !d.empty()) {
            const int port = cmd.port >= 0 ? cmd.port : d[0];
            if (port < 8) {
                m_ports[std::size_t(port)].state = SimPlayState::Recording;
                m_ports[std::size_t(port)].speed = 1000;
                m_ports[std::size_t(port)].position = 0;
            }
        } else if (c1 == 0xF9 && c2 == 0x15 && d.size() >= 7) {
            if (d[0] < 8) m_ports[d[0]].cueTimecode = GetLE(d, 3);
        }
        first = false;
        at += 3 + n;
    }
}

void SimServerModel::Apply(SimSiteCommand& cmd, std::vector<uint8_t>& reply) {
    const std::vector<uint8_t>& d = cmd.data;
    const uint8_t c1 = cmd.c1, c2 = cmd.c2;
    const int port = d.empty() ? -1 : d[0];
    SimPort* p = port >= 0 && port < 8 ? &m_ports[std::size_t(port)] : nullptr;
    cmd.kind = "Other";
    if (((c1 == 0xF6 || c1 == 0xF7) && c2 == 0x58) || ((c1 == 0xF0 || c1 == 0xF1) && (c2 == 0x10 || c2 == 0x40))) {
        ApplyMelt(cmd, reply);
        return;
    }
    if (ApplyClipCommand(cmd, reply)) return;
    if (c1 == 0xF1 && c2 == 0x30) {
        cmd.kind = "TransferProgress";
        reply = ProgressReply(d.empty() ? 0x0F : d[0]);
        return;
    }
    if (c1 == 0x19 && c2 == 0x02) {
        cmd.kind = "PlayOnly";
        cmd.port = port;
        if (p) { p->state = SimPlayState::Playing; p->speed = 1000; }
    } else if (c1 == 0x19 && c2 == 0x00) {
        cmd.kind = "StopOnly";
        cmd.port = port;
        if (p && p->state == SimPlayState::Recording) StopRecordingLocked(port);
        if (p) { p->state = SimPlayState::Stopped; p->speed = 0; }
    } else if (c1 == 0x19 && c2 == 0x01) {
        cmd.kind = "PortClose";
        cmd.port = port;
        if (p) { p->state = SimPlayState::Stopped; p->speed = 0; p->loadedFile.clear(); p->ownerSerial = 0xFFFFFFFFu; }
        if (p && m_shareFeeds[std::size_t(port)] != 0) {
            const uint32_t source = m_shareFeeds[std::size_t(port)];
            const uint32_t own = m_serial.load();
            m_shareFeeds[std::size_t(port)] = 0;
            m_sharePlay.usingRx[std::size_t(port)] = 0;
            m_afterUnlock.push_back([source, own, port] {
                if (SimServerModel* m = ModelOf(source)) m->ReleaseShares(own, uint8_t(1u << port));
            });
        }
    } else if (c1 == 0xF0 && c2 == 0xA3 && d.size() >= 27) {
        cmd.kind = "GenLockSetup";
        // A set-up without control mode resets the role.
        m_sharePlay.role = d[2] == 0 ? 0xFF : (d[4] == 1 ? 1 : 0);
        m_sharePlay.ptpDomain1 = d[10];
        m_sharePlay.ptpDomain2 = d[11];
        for (int i = 0; i < 4; ++i) {
            m_sharePlay.masterIp1[std::size_t(i)] = d[std::size_t(12 + i)];
            m_sharePlay.masterIp2[std::size_t(i)] = d[std::size_t(16 + i)];
        }
        for (int i = 0; i < 7; ++i) m_sharePlay.setupTime[std::size_t(i)] = d[std::size_t(20 + i)];
    } else if (c1 == 0xF0 && c2 == 0xA7 && d.size() >= 6) {
        cmd.kind = "ResourceRelease";
        const uint32_t receiver = GetLE(d, 1);
        const uint8_t mask = d[5];
        ReleaseSharesLocked(receiver, mask);
        // All servers: the ports this server receives on are freed too.
        if (receiver == 0xFFFFFFFFu)
            for (int i = 0; i < 8; ++i)
                if ((mask & (1u << i)) && m_shareFeeds[std::size_t(i)] != 0) {
                    const uint32_t source = m_shareFeeds[std::size_t(i)];
                    const uint32_t own = m_serial.load();
                    m_shareFeeds[std::size_t(i)] = 0;
                    m_sharePlay.usingRx[std::size_t(i)] = 0;
                    m_afterUnlock.push_back([source, own, i] {
                        if (SimServerModel* m = ModelOf(source)) m->ReleaseShares(own, uint8_t(1u << i));
                    });
                }
        reply = Frame(c1, c2, {});
    } else if ((c1 == 0x19 || c1 == 0xF9) && (c2 == 0x10 || c2 == 0x12)) {
        cmd.kind = c2 == 0x10 ? "Shuttle" : "Variable";
        cmd.port = port;
        cmd.speed = DecodeSpeed(d, 1);
        if (p) {
            p->speed = cmd.speed;
            p->state = cmd.speed == 0 ? SimPlayState::Stopped
                                      : (c2 == 0x10 ? SimPlayState::Shuttle : SimPlayState::Variable);
        }
    } else if (c1 == 0xF9 && c2 == 0x15) {
        cmd.kind = "FileCueUP1";
        cmd.port = port;
        if (p) p->cueTimecode = GetLE(d, 3);
    } else if (c1 == 0x19 && c2 == 0x15) {
        cmd.kind = "FileCueUp2";
        cmd.port = port;
    } else if (c1 == 0x10 && c2 == 0x50) {
        cmd.kind = "Container";
        m_shareOpened = false;
        ApplyNested(d, cmd);
        // An open-and-cue-up answers 10 01 when the file could be opened.
        if (cmd.kind == "ShareOpenAndCueup") reply = {0x10, uint8_t(m_shareOpened ? 0x01 : 0x00)};
    } else if (c1 == 0xF1 && c2 == 0x1C) {
        cmd.kind = "GetSetInfo";
        std::vector<uint8_t> r(68, 0);
        r[0] = 0x01;
        const uint32_t serial = m_serial.load();
        for (int i = 0; i < 4; ++i) r[std::size_t(1 + i)] = uint8_t(serial >> (24 - 8 * i));
        reply = Frame(c1, c2, r);
    } else if (c1 == 0xF1 && c2 == 0xE1) {
        cmd.kind = "RefLockStatusSense";
        reply = Frame(c1, c2, {0x01, d.size() > 1 ? d[1] : uint8_t(0), uint8_t(m_refLocked ? 0x00 : 0xC0)});
    } else if (c1 == 0xF6 && c2 == 0xF4) {
        cmd.kind = "SetFeedPlayMode";
        cmd.port = port;
        if (p && d.size() >= 2) p->feedPlayMode = d[1];
    } else if (c1 == 0xF7 && c2 == 0xF4) {
        cmd.kind = "GetFeedPlayMode";
        cmd.port = port;
        reply = Frame(c1, c2, {uint8_t(port), p ? p->feedPlayMode : uint8_t(0)});
    } else if (c1 == 0xF6 && c2 == 0x50) {
        cmd.kind = "LoopPlayModeSetup";
        cmd.port = port;
        if (p && d.size() >= 10) {
            p->loopMode = d[1];
            p->loopIn = int32_t(GetLE(d, 2));
            p->loopOut = int32_t(GetLE(d, 6));
        }
        reply = Frame(c1, c2, {uint8_t(port)});
    } else if (c1 == 0xF7 && c2 == 0x50) {
        cmd.kind = "LoopPlayModeSense";
        cmd.port = port;
        std::vector<uint8_t> r{uint8_t(port), p ? p->loopMode : uint8_t(0)};
        PutLE(r, p ? uint32_t(p->loopIn) : 0);
        PutLE(r, p ? uint32_t(p->loopOut) : 0);
        reply = Frame(c1, c2, r);
    } else if (c1 == 0xF4 && c2 == 0xD0) {
        cmd.kind = "StorageSense";
        const bool cleaning = m_busySensesLeft > 0;
        if (cleaning) --m_busySensesLeft;
        reply = Frame(c1, c2, {0x01, 0x00, 0x04, 0x00, uint8_t(m_storageBusy || cleaning ? 1 : 0)});
    } else if (c1 == 0xF4 && c2 == 0xDE) {
        cmd.kind = "GetRemainTime";
        std::vector<uint8_t> r{0x00, 0x00, 0x01, 0x00, d.size() >= 5 ? d[4] : uint8_t(0)};
        for (int i = 3; i >= 0; --i) r.push_back(uint8_t(uint32_t(m_remainMinutes) >> (8 * i)));
        reply = Frame(c1, c2, r);
    } else if (c1 == 0xF1 && c2 == 0x12) {
        cmd.kind = "SystemFrequency";
        reply = Frame(c1, c2, {m_systemFrequency});
    } else if (c1 == 0xF1 && c2 == 0x01 && d.size() >= 3 && d[0] == 0x10) {
        cmd.kind = "TotalSystemStatusSense";
        reply = TotalSystemStatusLocked();
    } else if (c1 == 0xF1 && c2 == 0x01) {
        cmd.kind = "TotalSharePlayStatusSense";
        reply = Frame(c1, c2, SharePlayBytes(m_sharePlay));
    } else if (c1 == 0x1A && c2 == 0xD0) {
        cmd.kind = "FileStatusSense";
        cmd.port = port;
        reply = Frame(c1, c2, {uint8_t(port), d.size() > 1 ? d[1] : uint8_t(0), 0x00});
    } else if (c1 == 0xF7 && c2 == 0xA0) {
        cmd.kind = "PortConfig";
        cmd.port = port;
        std::vector<uint8_t> r{uint8_t(port), p ? p->type : uint8_t(0), 0x00, 0x01, 0x01, 0x00, 0x00};
        r.resize(15, 0);
        if (p && m_hasPortConfig[std::size_t(port)])
            std::copy(m_portConfig[std::size_t(port)].begin(), m_portConfig[std::size_t(port)].end(), r.begin() + 1);
        reply = Frame(c1, c2, r);
    } else if (c1 == 0xF7 && c2 == 0xC5) {
        cmd.kind = "PortDFFlag";
        cmd.port = port;
        reply = Frame(c1, c2, {uint8_t(port), p ? m_dropFrame[std::size_t(port)] : uint8_t(0)});
    } else if (c1 == 0xF7 && c2 == 0x32) {
        cmd.kind = "GetCutOutMode";
        cmd.port = port;
        reply = Frame(c1, c2, {uint8_t(port), 0x00, p ? m_cutOutMode[std::size_t(port)] : uint8_t(0)});
    } else if (c1 == 0xFD && c2 == 0xE4) {
        cmd.kind = "OptionBoardExistInfoSense";
        reply = Frame(c1, c2, {m_optionBoards1, m_optionBoards2});
    } else if (c1 == 0xF1 && c2 == 0x9F) {
        cmd.kind = "OrvikSystemFormatSense";
        std::vector<uint8_t> r{0x00, 0x15, 0x00, 0x00, 0x00};
        r.insert(r.end(), m_rxcFormat.begin(), m_rxcFormat.end());
        reply = Frame(c1, c2, r);
    }
}

std::vector<uint8_t> SimServerModel::TotalSystemStatus() const {
    std::lock_guard<std::mutex> g(m_lock);
    SyncClockLocked();
    return TotalSystemStatusLocked();
}

std::vector<uint8_t> SimServerModel::TotalSystemStatusLocked() const {
    std::vector<uint8_t> joined(29, 0);
    joined[15] = m_errorUpdateCounter;
    joined[16] = m_totalErrors;
    if (m_storageBusy) {
        joined[22] = 0xA0;
        joined[23] = 0x01;
    }
    for (const SimPort& p : m_ports) {
        std::vector<uint8_t> rec(42, 0);
        rec[0] = p.type;
        // first timecode, frames first (BCD)
        rec[2] = uint8_t(p.cueTimecode & 0xFF);
        rec[3] = uint8_t((p.cueTimecode >> 8) & 0xFF);
        rec[4] = uint8_t((p.cueTimecode >> 16) & 0xFF);
        rec[5] = uint8_t((p.cueTimecode >> 24) & 0xFF);
        // second timecode (wire bytes 10..13): the same position
        rec[10] = rec[2]; rec[11] = rec[3]; rec[12] = rec[4]; rec[13] = rec[5];
        for (int i = 0; i < 4; ++i) rec[14 + i] = uint8_t(p.position >> (8 * i));
        const uint32_t magnitude = uint32_t(p.speed < 0 ? -p.speed : p.speed);
        rec[18] = uint8_t(magnitude);
        rec[19] = uint8_t(magnitude >> 8);
        rec[20] = uint8_t(((magnitude >> 16) & 0x7F) | (p.speed < 0 ? 0x80 : 0));
        // state bits: record byte 28 is rec[22], byte 29 is rec[23]
        switch (p.state) {
        case SimPlayState::Stopped: rec[22] = 0x01; break;
        case SimPlayState::Recording: rec[22] = 0x02; break;
        case SimPlayState::Playing: rec[23] = 0x01; break;
        case SimPlayState::Shuttle: rec[23] = 0x10; break;
        case SimPlayState::Variable: rec[23] = 0x08; break;
        }
        if (p.busy) rec[30] = 0x80;
        const uint32_t owner = p.ownerSerial != 0xFFFFFFFFu ? p.ownerSerial : m_ownerSerial;
        for (int i = 0; i < 4; ++i) rec[37 + i] = uint8_t(owner >> (8 * i));
        rec[41] = p.loadedFile.empty() ? 0xFF : 0x00;
        joined.insert(joined.end(), rec.begin(), rec.end());
        if (!p.loadedFile.empty()) {
            joined.insert(joined.end(), p.loadedFile.begin(), p.loadedFile.begin() + long(std::min<std::size_t>(p.loadedFile.size(), 63)));
            joined.push_back(0);
        }
        joined.insert(joined.end(), 5 + 9, 0);
    }
    joined.resize(1004, 0);
    std::vector<uint8_t> out;
    for (std::size_t at = 0; at < joined.size();) {
        const std::size_t n = std::min<std::size_t>(255, joined.size() - at);
        std::vector<uint8_t> f{0x30, uint8_t(n), 0xF1, 0x01};
        f.insert(f.end(), joined.begin() + long(at), joined.begin() + long(at + n));
        unsigned sum = 0;
        for (uint8_t b : f) sum += b;
        f.push_back(uint8_t(sum));
        out.insert(out.end(), f.begin(), f.end());
        at += n;
    }
    return out;   // 3 x 260 + 244 = 1024 bytes
}
