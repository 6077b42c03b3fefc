// Files, uploads, transfers and the melt, port-sync and program/preview
// state of a simulated server.
#include <algorithm>
#include <chrono>
#include <cstring>

#include "SimDataDigest.h"
#include "SimServerModel.h"

namespace {

constexpr std::size_t kKeepBytes = 32u << 20;   // received files kept byte for byte up to this size
constexpr std::size_t kProgressEntry = 59;
constexpr std::size_t kProgressName = 56;

std::vector<uint8_t> ReplyFrame(uint8_t c1, uint8_t c2, const std::vector<uint8_t>& data) {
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

void PutLE(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

std::string BaseName(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Clip records and the transfer list name files without their extension.
std::string ClipName(const std::string& path) {
    const std::string base = BaseName(path);
    const std::size_t dot = base.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? base : base.substr(0, dot);
}

// Bytes a clip's file has when no content was given for it.
uint64_t ClipFileSize(const SimClip& clip) { return std::max<uint64_t>(65536, uint64_t(clip.length) * 4096); }

} // namespace

// ---- files ------------------------------------------------------------------

void SimServerModel::PutFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    SimStoredFile f;
    f.size = bytes.size();
    f.digest = SimData::BytesDigest(bytes.data(), bytes.size());
    f.bytes = bytes;
    std::lock_guard<std::mutex> g(m_lock);
    m_files[name] = std::move(f);
}

void SimServerModel::PutGeneratedFile(const std::string& name, uint64_t size) {
    SimStoredFile f;
    f.size = size;
    f.generated = true;
    f.complete = false;
    // The digest of a large pattern costs a pass over it: made when asked.
    std::lock_guard<std::mutex> g(m_lock);
    m_files[name] = std::move(f);
}

bool SimServerModel::File(const std::string& name, SimStoredFile& out, bool wantDigest) const {
    {
        std::lock_guard<std::mutex> g(m_lock);
        auto it = m_files.find(name);
        if (it == m_files.end()) it = m_files.find(BaseName(name));
        if (it != m_files.end()) {
            out = it->second;
        } else {
            // A clip of the file list without stored content: its bytes are made.
            const std::string clipName = ClipName(name);
            const auto clip = std::find_if(m_clips.begin(), m_clips.end(),
                                           [&](const SimClip& c) { return c.fileName == clipName; });
            if (clip == m_clips.end()) return false;
            out = SimStoredFile();
            out.size = ClipFileSize(*clip);
            out.generated = true;
            out.complete = false;
        }
    }
    if (wantDigest && out.generated && out.digest == 0) out.digest = SimData::PatternDigest(out.size);
    return true;
}

void SimServerModel::RemoveFile(const std::string& name) {
    std::lock_guard<std::mutex> g(m_lock);
    m_files.erase(name);
}

std::vector<std::string> SimServerModel::FileNames() const {
    std::lock_guard<std::mutex> g(m_lock);
    std::vector<std::string> names;
    for (const auto& f : m_files) names.push_back(f.first);
    return names;
}

void SimServerModel::StoreReceivedFile(const std::string& name, const SimStoredFile& file) {
    SimClip added;
    bool newClip = false;
    std::function<void(ClipChange, const SimClip&)> observer;
    {
        std::lock_guard<std::mutex> g(m_lock);
        SimStoredFile f = file;
        if (f.bytes.size() > kKeepBytes) {
            f.bytes.clear();
            f.complete = false;
        }
        m_files[name] = std::move(f);
        const std::string clipName = ClipName(name);
        const bool known = std::any_of(m_clips.begin(), m_clips.end(),
                                       [&](const SimClip& c) { return c.fileName == clipName; });
        if (!known) {
            uint16_t id = 1;
            for (const SimClip& c : m_clips) id = std::max<uint16_t>(id, uint16_t(c.fileId + 1));
            added.fileName = clipName;
            added.fileId = id;
            added.clipId = "T" + std::to_string(id % 1000);
            added.length = uint32_t(file.size / 4096);
            m_clips.push_back(added);
            newClip = true;
            observer = m_clipObserver;
        }
        m_changed.notify_all();
    }
    // A finished file is announced, then its record follows as the update
    // that makes a record train known.
    if (newClip && observer) {
        observer(ClipChange::Added, added);
        observer(ClipChange::Updated, added);
    }
}

// ---- uploads ------------------------------------------------------------------

void SimServerModel::RecordUpload(const SimUpload& upload) {
    std::lock_guard<std::mutex> g(m_lock);
    m_uploads.push_back(upload);
    m_changed.notify_all();
}

std::vector<SimUpload> SimServerModel::Uploads() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_uploads;
}

std::size_t SimServerModel::UploadCount() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_uploads.size();
}

void SimServerModel::SetNextSkipFrames(int32_t startFrame, int32_t cutFrame) {
    std::lock_guard<std::mutex> g(m_lock);
    m_nextSkipStart = startFrame;
    m_nextSkipCut = cutFrame;
}

void SimServerModel::NextSkipFrames(int32_t& startFrame, int32_t& cutFrame) const {
    std::lock_guard<std::mutex> g(m_lock);
    startFrame = m_nextSkipStart;
    cutFrame = m_nextSkipCut;
}

// ---- transfers ----------------------------------------------------------------

int32_t SimServerModel::BeginTransfer(const std::string& fileName, bool sending, uint64_t total) {
    std::lock_guard<std::mutex> g(m_lock);
    SimTransfer t;
    t.session = m_nextSession++;
    t.fileName = fileName;
    t.sending = sending;
    t.total = total;
    m_transfers.push_back(t);
    if (sending) m_lastSendPercent = 0;
    m_changed.notify_all();
    return t.session;
}

bool SimServerModel::UpdateTransfer(int32_t session, uint64_t done) {
    std::lock_guard<std::mutex> g(m_lock);
    for (SimTransfer& t : m_transfers) {
        if (t.session != session) continue;
        t.done = done;
        if (t.sending && t.total > 0) m_lastSendPercent = int(done * 100 / t.total);
        return !t.abort;
    }
    return true;
}

bool SimServerModel::UpdateTransfer(int32_t session, uint64_t done, uint64_t total) {
    {
        std::lock_guard<std::mutex> g(m_lock);
        for (SimTransfer& t : m_transfers)
            if (t.session == session) t.total = total;
    }
    return UpdateTransfer(session, done);
}

bool SimServerModel::TransferAborted(int32_t session) const {
    std::lock_guard<std::mutex> g(m_lock);
    for (const SimTransfer& t : m_transfers)
        if (t.session == session) return t.abort;
    return false;
}

void SimServerModel::SetMaxReceives(int count) {
    std::lock_guard<std::mutex> g(m_lock);
    m_maxReceives = count;
}

int32_t SimServerModel::BeginReceive(const std::string& fileName) {
    {
        std::lock_guard<std::mutex> g(m_lock);
        const auto receiving = std::count_if(m_transfers.begin(), m_transfers.end(),
                                             [](const SimTransfer& t) { return !t.sending; });
        if (m_maxReceives > 0 && receiving >= m_maxReceives) return -1;
    }
    return BeginTransfer(fileName, false, 0);
}

void SimServerModel::EndTransfer(int32_t session) {
    std::lock_guard<std::mutex> g(m_lock);
    m_transfers.erase(std::remove_if(m_transfers.begin(), m_transfers.end(),
                                     [&](const SimTransfer& t) { return t.session == session; }),
                      m_transfers.end());
    m_changed.notify_all();
}

std::vector<SimTransfer> SimServerModel::Transfers() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_transfers;
}

bool SimServerModel::AbortTransfer(int32_t session) {
    std::lock_guard<std::mutex> g(m_lock);
    bool any = false;
    for (SimTransfer& t : m_transfers) {
        if (session != -1 && t.session != session) continue;
        t.abort = true;
        any = true;
    }
    m_changed.notify_all();
    return any || session == -1;
}

void SimServerModel::SetTransferFaults(const SimTransferFaults& faults) {
    std::lock_guard<std::mutex> g(m_lock);
    m_faults = faults;
    m_paused = false;
    m_released = false;
}

SimTransferFaults SimServerModel::TransferFaults() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_faults;
}

bool SimServerModel::WaitUntilPaused(int timeoutMs) const {
    std::unique_lock<std::mutex> g(m_lock);
    return m_changed.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] { return m_paused; });
}

void SimServerModel::ReleasePause() {
    std::lock_guard<std::mutex> g(m_lock);
    m_released = true;
    m_faults.pauseAtPercent = -1;
    m_changed.notify_all();
}

void SimServerModel::PauseHere(const std::function<bool()>& stop, int timeoutMs) {
    std::unique_lock<std::mutex> g(m_lock);
    m_paused = true;
    m_changed.notify_all();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!m_released && std::chrono::steady_clock::now() < deadline) {
        m_changed.wait_for(g, std::chrono::milliseconds(50));
        if (stop && stop()) break;
        bool aborted = false;
        for (const SimTransfer& t : m_transfers) aborted = aborted || (t.sending && t.abort);
        if (aborted) break;
    }
    m_paused = false;
    m_faults.pauseAtPercent = -1;
}

int SimServerModel::LastSendPercent() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_lastSendPercent;
}

std::vector<uint8_t> SimServerModel::ProgressReply(uint8_t selector) const {
    // Four entries per query: the first four transfers for 0x0F, the next
    // four for 0xF0.
    const std::size_t first = selector == 0xF0 ? 4 : 0;
    std::vector<uint8_t> data{selector, 0x00, 0x00};
    std::size_t count = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        std::vector<uint8_t> entry(kProgressEntry, 0);
        if (first + i < m_transfers.size()) {
            const SimTransfer& t = m_transfers[first + i];
            entry[0] = uint8_t(t.total ? std::min<uint64_t>(100, t.done * 100 / t.total) : 0);
            const std::string name = ClipName(t.fileName);
            std::memcpy(&entry[1], name.data(), std::min(kProgressName - 1, name.size()));
            ++count;
        }
        data.insert(data.end(), entry.begin(), entry.end());
    }
    data[1] = uint8_t(count);
    return ReplyFrame(0xF1, 0x30, data);
}

// ---- melt, port sync, program/preview ------------------------------------------

void SimServerModel::ApplyMelt(SimSiteCommand& cmd, std::vector<uint8_t>& reply) {
    const std::vector<uint8_t>& d = cmd.data;
    const uint8_t c1 = cmd.c1, c2 = cmd.c2;
    if (c1 == 0xF6 && c2 == 0x58 && d.size() >= 4) {
        const uint8_t r = d[0];
        cmd.port = r;
        SimMeltPort* m = r < 8 ? &m_melt[r] : nullptr;
        switch (d[1]) {
        case 0:
            cmd.kind = "MeltPairingDefine";
            if (m && d.size() >= 3) { m->state = 1; m->playbackPort = d[2]; }
            break;
        case 1:
            cmd.kind = "MeltPairingRelease";
            if (m) *m = SimMeltPort();
            break;
        case 2: {
            cmd.kind = "MeltRecStart";
            // port, 02, 0, 0, 0, record-train name, 21 zero bytes, clip name, 0
            std::size_t at = 5;
            std::string train, clip;
            while (at < d.size() && d[at] != 0) train.push_back(char(d[at++]));
            at += 21;
            while (at < d.size() && d[at] != 0) clip.push_back(char(d[at++]));
            if (m) {
                m->recordTrainName = train;
                m->clipName = clip;
                // A paired port records the list its playback port plays.
                if (m->state == 2 && m_ports[r].type == 1 && m->playbackPort < 8) {
                    m->state = 3;
                    m->ended = false;
                    uint32_t frames = 0;
                    for (const SimEditItem& item : m_editLists[m->playbackPort].tracks[0])
                        if (item.out >= item.in) frames += uint32_t(item.out - item.in + 1);
                    m->duration = std::max<uint32_t>(frames, 1);
                    StartRecordTrainLocked(r, train);
                    m_ports[r].state = SimPlayState::Recording;
                    m_ports[r].speed = 1000;
                    SimPort& pb = m_ports[m->playbackPort];
                    pb.state = SimPlayState::Playing;
                    pb.speed = 1000;
                }
            }
            break;
        }
        case 3:
            cmd.kind = "MeltRecStop";
            if (m && m->state == 3) {
                m->state = 2;
                m->ended = true;   // the end bytes show a stopped melt too
                if (m_ports[r].state == SimPlayState::Recording) StopRecordingLocked(r);
                m_ports[r].state = SimPlayState::Stopped;
                m_ports[r].speed = 0;
            }
            break;
        case 4:
            cmd.kind = "MeltRecTCSetup";
            if (m && d.size() >= 13) {
                m->dropFrame = d[5];
                m->startTimecode = uint32_t(d[9]) | (uint32_t(d[10]) << 8) | (uint32_t(d[11]) << 16) |
                                   (uint32_t(d[12]) << 24);
            }
            break;
        default: cmd.kind = "MeltOther"; break;
        }
        reply = ReplyFrame(c1, c2, {r, d[1]});
    } else if (c1 == 0xF7 && c2 == 0x58 && d.size() >= 2) {
        if (d[1] == 0x01) {
            cmd.kind = "MeltAvaiableRecPortSense";
            cmd.port = d[0];
            uint8_t available = 0;
            for (int p = 0; p < 8; ++p)
                if (m_ports[std::size_t(p)].type == 1 && m_melt[std::size_t(p)].state == 0) available |= uint8_t(1 << p);
            reply = ReplyFrame(c1, c2, {d[0], 0x01, 0x00, 0x00, available, 0x00, 0x00, 0x00});
        } else {
            cmd.kind = "MeltStatusSense";
            // A melt that ends now shows its end from the next sense on,
            // after the push of its clip.
            std::array<bool, 8> endShown{};
            for (std::size_t i = 0; i < m_melt.size(); ++i) endShown[i] = m_melt[i].ended;
            FinishMeltsLocked();
            std::vector<uint8_t> r{0xFF, 0x00, 0x08, 0x00};
            for (std::size_t i = 0; i < m_melt.size(); ++i) {
                const SimMeltPort& m = m_melt[i];
                PutLE(r, m.state);
                // Recording: byte 4 is 1, byte 5 the playback port.
                PutLE(r, m.state == 3 ? (1u | (uint32_t(m.playbackPort) << 8)) : m.playbackPort);
                PutLE(r, m.startTimecode);
                // Byte 14: the recording reached the list's end.
                PutLE(r, m.dropFrame | (endShown[i] ? 0x10000u : 0u));
            }
            reply = ReplyFrame(c1, c2, r);
            // A defined pairing stands from the next sense on.
            for (SimMeltPort& m : m_melt)
                if (m.state == 1) m.state = 2;
        }
    } else if (c1 == 0xF0 && c2 == 0x10 && !d.empty()) {
        cmd.kind = "SetPortSyncMode";
        m_portSyncMode = d[0];
        if (d[0] == 2 && d.size() >= 9) std::copy(d.begin() + 1, d.begin() + 9, m_portSyncMap.begin());
    } else if (c1 == 0xF1 && c2 == 0x10) {
        cmd.kind = "PortSyncModeSense";
        std::vector<uint8_t> r{m_portSyncMode};
        r.insert(r.end(), m_portSyncMap.begin(), m_portSyncMap.end());
        reply = ReplyFrame(c1, c2, r);
    } else if (c1 == 0xF0 && c2 == 0x40 && !d.empty()) {
        switch (d[0]) {
        case 0:
            cmd.kind = "ProgramPreviewParingDefine";
            if (d.size() >= 4) {
                m_pgmPrv.paired = true;
                m_pgmPrv.pgmPort = d[2];
                m_pgmPrv.prvPort = d[3];
                m_pgmPrv.swap = 0;
            }
            break;
        case 1:
            cmd.kind = "ProgramPreviewExchange";
            if (d.size() >= 26) {
                std::copy(d.begin() + 2, d.begin() + 26, m_pgmPrv.lastExchange.begin());
                m_pgmPrv.swap ^= 1;
                // The two outputs trade what they hold.
                if (m_pgmPrv.pgmPort < 8 && m_pgmPrv.prvPort < 8) {
                    SimPort& a = m_ports[m_pgmPrv.pgmPort];
                    SimPort& b = m_ports[m_pgmPrv.prvPort];
                    std::swap(a.loadedFile, b.loadedFile);
                    std::swap(a.ownerSerial, b.ownerSerial);
                }
                ++m_pgmPrv.exchanges;
            }
            break;
        case 3:
            cmd.kind = "ProgramPreviewParingRelease";
            m_pgmPrv = SimProgramPreview();
            break;
        default: cmd.kind = "ProgramPreviewOther"; break;
        }
    } else if (c1 == 0xF1 && c2 == 0x40) {
        cmd.kind = "ProgramPreviewStatusSense";
        reply = ReplyFrame(c1, c2, {0x00, 0x00, m_pgmPrv.pgmPort, m_pgmPrv.prvPort, m_pgmPrv.swap});
    }
}

SimMeltPort SimServerModel::MeltPort(int port) const {
    std::lock_guard<std::mutex> g(m_lock);
    return port >= 0 && port < 8 ? m_melt[std::size_t(port)] : SimMeltPort();
}

void SimServerModel::PortSync(uint8_t& mode, std::array<uint8_t, 8>& map) const {
    std::lock_guard<std::mutex> g(m_lock);
    mode = m_portSyncMode;
    map = m_portSyncMap;
}

SimProgramPreview SimServerModel::ProgramPreview() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_pgmPrv;
}
