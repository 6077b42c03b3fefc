// Transcodes of high-frame-rate data clips on the simulated server: the new
// file appears empty, linked from its source record, and grows with each
// progress request to the source's length.
#include <algorithm>

#include "SimServerModel.h"

int32_t SimServerModel::StartTranscode(uint16_t sourceId, const std::string& name) {
    {
        std::lock_guard<std::mutex> g(m_lock);
        if (m_transcodeFaults.refuseWith != 0) return m_transcodeFaults.refuseWith;
        const auto src = std::find_if(m_clips.begin(), m_clips.end(),
                                      [&](const SimClip& c) { return c.fileId == sourceId; });
        if (src == m_clips.end()) return 2;
        if (src->codec != 8) return 5;
        const SimClip source = *src;   // the list grows below
        if (name.empty() || name.size() > 54) return 3;
        for (const SimTranscode& t : m_transcodes)
            if (t.running && t.sourceId == sourceId) return 4;
        SimClip target;
        target.fileName = name;
        target.fileId = NextFileIdLocked();
        target.clipId = source.clipId;
        target.clipName = source.clipName;
        target.length = 0;
        target.startTimecode = source.startTimecode;
        target.frameRateCode = source.frameRateCode;
        target.entryType = 0x80;
        target.identity = NextIdentityLocked();
        // The source links the new file from the start, so that a transfer
        // waiting for the transcode can read it as it grows. The link goes
        // out before the new file: whoever has seen the file has the link.
        src->linkedFileId = target.fileId;
        QueueChangeLocked(ClipChange::Updated, *src);
        m_clips.push_back(target);
        QueueChangeLocked(ClipChange::Added, target);
        // Its data file, readable by a transfer as it grows; the same size
        // as the source's when that one is stored.
        SimStoredFile data;
        const auto stored = m_files.find(source.fileName + ".mxf");
        data.size = stored != m_files.end() ? stored->second.size : uint64_t(source.length) * 4096u;
        data.generated = true;
        data.complete = false;
        m_files[name + ".mxf"] = data;
        SimTranscode t;
        t.sourceId = sourceId;
        t.targetId = target.fileId;
        t.name = name;
        t.running = true;
        m_transcodes.erase(std::remove_if(m_transcodes.begin(), m_transcodes.end(),
                                          [&](const SimTranscode& o) { return o.sourceId == sourceId; }),
                           m_transcodes.end());
        m_transcodes.push_back(t);
    }
    DeliverChanges();
    return 0;
}

bool SimServerModel::TranscodeProgress(uint16_t sourceId, int32_t& progress) {
    bool running = false;
    {
        std::lock_guard<std::mutex> g(m_lock);
        auto t = std::find_if(m_transcodes.begin(), m_transcodes.end(),
                              [&](const SimTranscode& o) { return o.sourceId == sourceId && o.running; });
        auto byId = [&](uint16_t id) {
            return std::find_if(m_clips.begin(), m_clips.end(), [&](const SimClip& c) { return c.fileId == id; });
        };
        if (t != m_transcodes.end()) {
            auto src = byId(t->sourceId);
            auto dst = byId(t->targetId);
            if (src == m_clips.end() || dst == m_clips.end()) {
                t->running = false;   // a file went: the transcode stops
            } else {
                const int step = std::max(1, m_transcodeFaults.stepPercent);
                t->progress = std::min(100, t->progress + step);
                const int removeAt = m_transcodeFaults.removeAtPercent;
                if (removeAt >= 0 && t->progress >= removeAt) {
                    m_transcodeFaults.removeAtPercent = -1;
                    const SimClip gone = *dst;
                    m_clips.erase(dst);
                    m_files.erase(t->name + ".mxf");
                    QueueChangeLocked(ClipChange::Removed, gone);
                    src = byId(t->sourceId);
                    if (src != m_clips.end() && src->linkedFileId == gone.fileId) {
                        src->linkedFileId = -1;
                        QueueChangeLocked(ClipChange::Updated, *src);
                    }
                    t->running = false;
                } else {
                    dst->length = uint32_t(uint64_t(src->length) * uint32_t(t->progress) / 100u);
                    QueueChangeLocked(ClipChange::Updated, *dst);
                    if (t->progress >= 100) t->running = false;
                    progress = t->progress;
                    running = true;   // the last step is still reported
                }
            }
        }
    }
    DeliverChanges();
    return running;
}

bool SimServerModel::AbortTranscode(uint16_t sourceId) {
    bool found = false;
    {
        std::lock_guard<std::mutex> g(m_lock);
        for (SimTranscode& t : m_transcodes) {
            if (t.sourceId != sourceId || !t.running) continue;
            t.running = false;
            found = true;
            auto dst = std::find_if(m_clips.begin(), m_clips.end(),
                                    [&](const SimClip& c) { return c.fileId == t.targetId; });
            m_files.erase(t.name + ".mxf");
            if (dst != m_clips.end()) {
                const SimClip gone = *dst;
                m_clips.erase(dst);
                QueueChangeLocked(ClipChange::Removed, gone);
            }
            for (SimClip& c : m_clips)
                if (c.fileId == t.sourceId && c.linkedFileId == t.targetId) {
                    c.linkedFileId = -1;
                    QueueChangeLocked(ClipChange::Updated, c);
                }
        }
    }
    DeliverChanges();
    return found;
}

std::vector<SimTranscode> SimServerModel::Transcodes() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_transcodes;
}

void SimServerModel::SetTranscodeFaults(const SimTranscodeFaults& faults) {
    std::lock_guard<std::mutex> g(m_lock);
    m_transcodeFaults = faults;
}

SimTranscodeFaults SimServerModel::TranscodeFaults() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_transcodeFaults;
}
