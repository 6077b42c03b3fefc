// Recording and clip commands of the simulated server: record trains that
// grow with the frame clock, sub clips, open-end clips that grow with their
// train, renames, copies, changes, deletions and the filler clip. Each
// change of the file list is pushed (through the clip observer) after the
// command has been applied.

#include "SimServerModel.h"

#include <algorithm>

namespace {

uint32_t GetLE32(const std::vector<uint8_t>& d, std::size_t at) {
    if (at + 4 > d.size()) return 0;
    return uint32_t(d[at]) | (uint32_t(d[at + 1]) << 8) | (uint32_t(d[at + 2]) << 16) | (uint32_t(d[at + 3]) << 24);
}

// A NUL-terminated name from at; at moves past the NUL. False when the
// name runs off the data.
bool TakeName(const std::vector<uint8_t>& d, std::size_t& at, std::string& out) {
    out.clear();
    while (at < d.size() && d[at] != 0) out.push_back(char(d[at++]));
    if (at >= d.size()) return false;
    ++at;
    return true;
}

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

const uint8_t kSubClip = 0x60;
const uint8_t kRecordTrain = 0x00;

} // namespace

void SimServerModel::SetPushFault(PushFault fault) {
    std::lock_guard<std::mutex> g(m_lock);
    m_pushFault = fault;
}

void SimServerModel::ReleaseHeldPushes() {
    std::vector<std::pair<ClipChange, SimClip>> held;
    std::function<void(ClipChange, const SimClip&)> observer;
    {
        std::lock_guard<std::mutex> g(m_lock);
        held.swap(m_heldChanges);
        observer = m_clipObserver;
    }
    if (observer)
        for (const auto& c : held) observer(c.first, c.second);
}

void SimServerModel::SetLoopRemainMinutes(int port, int32_t minutes) {
    std::lock_guard<std::mutex> g(m_lock);
    if (port >= 0 && port < 8) m_loopRemain[std::size_t(port)] = minutes;
}

void SimServerModel::SetRemainMinutes(int32_t minutes) {
    std::lock_guard<std::mutex> g(m_lock);
    m_remainMinutes = minutes;
}

void SimServerModel::SetCleanUpBusySenses(int senses) {
    std::lock_guard<std::mutex> g(m_lock);
    m_cleanUpBusySenses = std::max(0, senses);
}

void SimServerModel::SetRecordStartTimecode(uint32_t bcd) {
    std::lock_guard<std::mutex> g(m_lock);
    m_recordStartTimecode = bcd;
}

bool SimServerModel::ModifyStartTimecode(const std::string& fileName, uint32_t bcd) {
    {
        std::lock_guard<std::mutex> g(m_lock);
        SimClip* c = ClipByNameLocked(fileName);
        if (!c) return false;
        c->startTimecode = bcd;
        QueueChangeLocked(ClipChange::Updated, *c);
    }
    DeliverChanges();
    return true;
}

void SimServerModel::QueueChangeLocked(ClipChange change, const SimClip& clip) {
    m_pendingChanges.emplace_back(change, clip);
}

void SimServerModel::DeliverChanges() {
    std::vector<std::pair<ClipChange, SimClip>> changes;
    std::function<void(ClipChange, const SimClip&)> observer;
    {
        std::lock_guard<std::mutex> g(m_lock);
        changes.swap(m_pendingChanges);
        if (m_pushFault == PushFault::Drop) return;
        if (m_pushFault == PushFault::Hold) {
            m_heldChanges.insert(m_heldChanges.end(), changes.begin(), changes.end());
            return;
        }
        observer = m_clipObserver;
    }
    if (observer)
        for (const auto& c : changes) observer(c.first, c.second);
}

SimClip* SimServerModel::ClipByNameLocked(const std::string& name) {
    for (SimClip& c : m_clips)
        if (c.fileName == name) return &c;
    return nullptr;
}

uint16_t SimServerModel::NextFileIdLocked() const {
    uint16_t id = 1000;
    for (const SimClip& c : m_clips) id = std::max<uint16_t>(id, uint16_t(c.fileId + 1));
    return id;
}

std::array<uint8_t, 16> SimServerModel::NextIdentityLocked() {
    std::array<uint8_t, 16> id{};
    const uint32_t n = ++m_identityCounter;
    const uint32_t serial = m_serial.load();
    id[0] = 0x5A;
    for (int i = 0; i < 4; ++i) id[std::size_t(4 + i)] = uint8_t(serial >> (8 * i));
    for (int i = 0; i < 4; ++i) id[std::size_t(12 + i)] = uint8_t(n >> (8 * i));
    return id;
}

void SimServerModel::StartRecordTrainLocked(int port, const std::string& name) {
    SimPort& p = m_ports[std::size_t(port)];
    p.loadedFile = name;
    p.position = 0;
    SimClip train;
    train.fileName = name;
    train.fileId = NextFileIdLocked();
    train.entryType = kRecordTrain;
    train.recording = true;
    train.recordingPort = port;
    train.startTimecode = m_recordStartTimecode;
    train.identity = NextIdentityLocked();
    train.materialId = train.identity;
    m_clips.push_back(train);
    // A new record train is announced, then updated once it records.
    QueueChangeLocked(ClipChange::Added, train);
    QueueChangeLocked(ClipChange::Updated, train);
}

void SimServerModel::SyncGrowingLocked() const {
    for (SimClip& c : m_clips) {
        if (!c.recording || c.entryType != kRecordTrain || c.recordingPort < 0) continue;
        c.length = m_ports[std::size_t(c.recordingPort)].position;
    }
    for (SimClip& c : m_clips) {
        if (!c.recording || c.entryType == kRecordTrain) continue;
        for (const SimClip& t : m_clips) {
            if (t.fileId != c.parentId || t.entryType != kRecordTrain) continue;
            c.length = t.length > c.startOffset ? t.length - c.startOffset : 0;
            c.outOffset = c.length > 0 ? c.length - 1 : 0;
        }
    }
}

void SimServerModel::StopRecordingLocked(int port) {
    SyncGrowingLocked();
    SimPort& p = m_ports[std::size_t(port)];
    for (SimClip& t : m_clips) {
        if (!t.recording || t.entryType != kRecordTrain || t.recordingPort != port) continue;
        t.recording = false;
        t.recordingPort = -1;
        t.length = p.position;
        QueueChangeLocked(ClipChange::Updated, t);
        for (SimClip& c : m_clips) {
            if (!c.recording || c.parentId != t.fileId) continue;
            c.recording = false;
            QueueChangeLocked(ClipChange::Updated, c);
        }
    }
    p.loadedFile.clear();
}

bool SimServerModel::ApplyClipCommand(SimSiteCommand& cmd, std::vector<uint8_t>& reply) {
    const std::vector<uint8_t>& d = cmd.data;
    const uint8_t c1 = cmd.c1, c2 = cmd.c2;
    std::size_t at = 0;
    std::string name, sub;
    if (c1 == 0xF3 && c2 == 0x40) {
        cmd.kind = "CreateSubClipWithShort";
        at = 1;
        if (!TakeName(d, at, name) || at + 17 > d.size()) return true;
        const uint32_t start = GetLE32(d, at + 1), end = GetLE32(d, at + 5);
        const uint32_t in = GetLE32(d, at + 9), out = GetLE32(d, at + 13);
        at += 17;
        const SimClip* parent = ClipByNameLocked(name);
        if (!TakeName(d, at, sub) || !parent || end < start) return true;
        SimClip c = *parent;
        c.fileName = sub;
        c.fileId = NextFileIdLocked();
        c.entryType = kSubClip;
        c.parentId = parent->fileId;
        c.recording = false;
        c.recordingPort = -1;
        c.startOffset = start;
        c.length = end - start + 1;
        c.inOffset = in;
        c.outOffset = out;
        c.clipId.clear();
        c.clipName.clear();
        c.materialId = parent->identity;
        c.identity = NextIdentityLocked();
        m_clips.push_back(c);
        QueueChangeLocked(ClipChange::Added, c);
        return true;
    }
    if (c1 == 0xF3 && c2 == 0x43) {
        at = 2;
        if (!d.empty() && d[0] == 0x01) {
            cmd.kind = "OpenEndClipClose";
            if (!TakeName(d, at, name) || at + 9 > d.size()) return true;
            SimClip* c = ClipByNameLocked(name);
            const uint32_t end = GetLE32(d, at + 1), out = GetLE32(d, at + 5);
            if (!c || !c->recording || end < c->startOffset) return true;
            c->recording = false;
            c->length = end - c->startOffset + 1;
            c->outOffset = out;
            QueueChangeLocked(ClipChange::Updated, *c);
            return true;
        }
        cmd.kind = "OpenEndClipCreate";
        if (!TakeName(d, at, name) || at + 9 > d.size()) return true;
        const uint32_t start = GetLE32(d, at + 1), in = GetLE32(d, at + 5);
        at += 9;
        SyncGrowingLocked();
        const SimClip* parent = ClipByNameLocked(name);
        if (!TakeName(d, at, sub) || !parent || !parent->recording) return true;
        SimClip c = *parent;
        c.fileName = sub;
        c.fileId = NextFileIdLocked();
        c.entryType = kSubClip;
        c.parentId = parent->fileId;
        c.recording = true;
        c.recordingPort = -1;
        c.startOffset = start;
        c.length = parent->length > start ? parent->length - start : 0;
        c.inOffset = in;
        c.outOffset = c.length > 0 ? c.length - 1 : 0;
        c.clipId.clear();
        c.clipName.clear();
        c.materialId = parent->identity;
        c.identity = NextIdentityLocked();
        m_clips.push_back(c);
        QueueChangeLocked(ClipChange::Added, c);
        return true;
    }
    if (c1 == 0xF3 && c2 == 0x4A) {
        cmd.kind = "RenameClip";
        at = 2;
        if (!TakeName(d, at, name)) return true;
        SimClip* c = ClipByNameLocked(name);
        if (!c) return true;
        if (!d.empty() && d[0] == 0x01) {
            if (at + 64 > d.size()) return true;
            std::u16string n;
            for (std::size_t i = 0; i < 32; ++i) {
                const char16_t u = char16_t((d[at + 2 * i] << 8) | d[at + 2 * i + 1]);
                if (u == 0) break;
                n.push_back(u);
            }
            c->clipName = n;
        } else {
            if (at + 4 > d.size()) return true;
            c->clipId.assign(d.begin() + long(at), d.begin() + long(at + 4));
        }
        QueueChangeLocked(ClipChange::Updated, *c);
        return true;
    }
    if (c1 == 0xF3 && c2 == 0x42) {
        cmd.kind = "CopySubClip";
        at = 1;
        if (!TakeName(d, at, name) || !TakeName(d, at, sub)) return true;
        const SimClip* src = ClipByNameLocked(name);
        if (!src || ClipByNameLocked(sub)) return true;
        SimClip c = *src;
        c.fileName = sub;
        c.fileId = NextFileIdLocked();
        c.clipId.clear();
        c.identity = NextIdentityLocked();
        m_clips.push_back(c);
        QueueChangeLocked(ClipChange::Added, c);
        return true;
    }
    if (c1 == 0xF3 && c2 == 0x41) {
        cmd.kind = "ModifySubClip";
        at = 1;
        if (!TakeName(d, at, name) || at + 5 > d.size()) return true;
        SimClip* c = ClipByNameLocked(name);
        const uint8_t mode = d[at];
        const uint32_t value = GetLE32(d, at + 1);
        if (!c) return true;
        if (mode == 20) c->inOffset = value;
        else if (mode == 22) c->outOffset = value;
        else return true;
        QueueChangeLocked(ClipChange::Updated, *c);
        return true;
    }
    if (c1 == 0x13 && c2 == 0x03) {
        cmd.kind = "DeleteSubClip";
        at = 1;
        if (!TakeName(d, at, name)) return true;
        auto it = std::find_if(m_clips.begin(), m_clips.end(), [&](const SimClip& c) { return c.fileName == name; });
        if (it == m_clips.end()) return true;
        const SimClip removed = *it;
        m_clips.erase(it);
        QueueChangeLocked(ClipChange::Removed, removed);
        return true;
    }
    if (c1 == 0xF6 && c2 == 0x0A) {
        cmd.kind = "CreateDummyFillerClip";
        at = 14;
        if (d.size() < 14 || !TakeName(d, at, name)) return true;
        at += 4;
        if (!TakeName(d, at, sub) || ClipByNameLocked(sub)) return true;
        SimClip c;
        c.fileName = sub;
        c.fileId = NextFileIdLocked();
        c.entryType = kSubClip;
        c.length = GetLE32(d, 6);
        c.outOffset = c.length > 0 ? c.length - 1 : 0;
        c.identity = NextIdentityLocked();
        c.materialId = NextIdentityLocked();
        m_clips.push_back(c);
        QueueChangeLocked(ClipChange::Added, c);
        return true;
    }
    if (c1 == 0xF7 && c2 == 0x13) {
        cmd.kind = "GetLoopRecRemainTime";
        const uint8_t bitmap = d.empty() ? 0 : d[0];
        std::vector<uint8_t> r{bitmap, 0x00};
        for (int bit = 0; bit < 8; ++bit) {
            if (!(bitmap & (1u << bit))) continue;
            const uint32_t v = uint32_t(m_loopRemain[std::size_t(bit)]);
            for (int i = 3; i >= 0; --i) r.push_back(uint8_t(v >> (8 * i)));
        }
        reply = ReplyFrame(c1, c2, r);
        return true;
    }
    if (c1 == 0xF3 && c2 == 0x55) {
        cmd.kind = "LoopRecAreaCleanUp";
        m_busySensesLeft = m_cleanUpBusySenses;
        reply = ReplyFrame(c1, c2, {0x00});
        return true;
    }
    return false;
}
