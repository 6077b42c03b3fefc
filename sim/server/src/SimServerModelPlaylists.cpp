// Edit lists on a simulated server: a list upload loads the list on its
// port under its name at its cue position, a follow-up appends to it; and
// the end of a melt, which leaves a record train and a clip behind.
#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "SimServerModel.h"

namespace {

std::vector<std::string> Words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    std::string w;
    while (out.size() < 16 && in >> w) out.push_back(w);
    return out;
}

bool ParsePort(const std::string& text, int& port) {
    if (text.size() != 1 || text[0] < '0' || text[0] > '7') return false;
    port = text[0] - '0';
    return true;
}

// "04030201" (frames, seconds, minutes, hours) to BCD hh mm ss ff.
bool ParseCue(const std::string& text, uint32_t& bcd) {
    if (text.size() != 8) return false;
    bcd = 0;
    for (int i = 0; i < 4; ++i) {
        const std::string pair = text.substr(std::size_t(i) * 2, 2);
        char* end = nullptr;
        const unsigned long v = std::strtoul(pair.c_str(), &end, 16);
        if (!end || *end != '\0') return false;
        bcd |= uint32_t(v) << (8 * i);
    }
    return true;
}

const uint8_t kSubClip = 0x60;

} // namespace

bool SimServerModel::ApplyUpload(const SimUpload& received) {
    SimUpload upload = received;
    std::string& error = upload.error;
    const bool ok = LoadUpload(upload, error);
    RecordUpload(upload);
    return ok;
}

bool SimServerModel::LoadUpload(const SimUpload& upload, std::string& error) {
    const bool load = upload.verb == "VLSP" || upload.verb == "VLSV";
    const bool append = upload.verb == "VLAO";
    if (!load && !append) return true;
    const std::vector<std::string> words = Words(upload.argument);
    int port = -1;
    // VLSP/VLSV: name port 0 0 1 0 cue 00000000; VLAO: name port edit-point.
    if (words.size() < (load ? 7u : 3u) || !ParsePort(words[1], port)) {
        error = "bad arguments";
        return false;
    }
    SimEditList list;
    if (!DecodeEditList(upload.data, list, error)) return false;
    if (load && (upload.verb == "VLSV") == list.fixedLayout) {
        error = "layout does not match the command";
        return false;
    }
    uint32_t cue = 0;
    if (load && !ParseCue(words[6], cue)) {
        error = "bad cue position";
        return false;
    }
    std::lock_guard<std::mutex> g(m_lock);
    SimPort& p = m_ports[std::size_t(port)];
    if (p.type != 2) {
        error = "not a playback port";
        return false;
    }
    if (load) {
        m_editLists[std::size_t(port)] = list;
        p.loadedFile = words[0];
        p.cueTimecode = cue;
        p.position = 0;
        p.positionFraction = 0;
        p.state = SimPlayState::Stopped;
        p.speed = 0;
        const uint32_t own = m_serial.load();
        p.ownerSerial = own != 0 ? own : 0xFFFFFFFFu;
    } else {
        if (p.loadedFile != words[0]) {
            error = "another list is loaded";
            return false;
        }
        // The follow-up repeats the playing item; what is new goes on the end.
        SimEditList& loaded = m_editLists[std::size_t(port)];
        for (std::size_t t = 0; t < loaded.tracks.size(); ++t) {
            uint16_t last = 0;
            for (const SimEditItem& item : loaded.tracks[t]) last = std::max(last, item.entryNumber);
            for (const SimEditItem& item : list.tracks[t])
                if (item.entryNumber > last && loaded.tracks[t].size() < 300) loaded.tracks[t].push_back(item);
        }
    }
    m_changed.notify_all();
    return true;
}

SimEditList SimServerModel::EditList(int port) const {
    std::lock_guard<std::mutex> g(m_lock);
    if (port < 0 || port > 7) return SimEditList();
    return m_editLists[std::size_t(port)];
}

void SimServerModel::FinishMeltsLocked() {
    SyncClockLocked();
    for (std::size_t r = 0; r < m_melt.size(); ++r) {
        SimMeltPort& m = m_melt[r];
        if (m.state != 3 || m.ended || m_ports[r].position < m.duration) continue;
        uint16_t trainId = 0;
        for (const SimClip& c : m_clips)
            if (c.fileName == m.recordTrainName) trainId = c.fileId;
        m_ports[r].position = m.duration;
        StopRecordingLocked(int(r));
        m_ports[r].state = SimPlayState::Stopped;
        m_ports[r].speed = 0;
        SimClip clip;
        for (const SimClip& c : m_clips)
            if (c.fileId == trainId) clip = c;
        clip.fileName = m.clipName;
        clip.fileId = NextFileIdLocked();
        clip.entryType = kSubClip;
        clip.parentId = trainId;
        clip.recording = false;
        clip.recordingPort = -1;
        clip.startOffset = 0;
        clip.length = m.duration;
        clip.inOffset = 0;
        clip.outOffset = m.duration - 1;
        clip.startTimecode = m.startTimecode;
        clip.clipId.clear();
        clip.clipName.clear();
        clip.materialId = clip.identity;
        clip.identity = NextIdentityLocked();
        m_clips.push_back(clip);
        QueueChangeLocked(ClipChange::Added, clip);
        if (m.playbackPort < 8) {
            m_ports[m.playbackPort].state = SimPlayState::Stopped;
            m_ports[m.playbackPort].speed = 0;
        }
        m.ended = true;
    }
}
