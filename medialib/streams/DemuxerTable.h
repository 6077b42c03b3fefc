// Three reusable demultiplexers shared by every reader of the class: a
// read goes to the one already near the wanted frame, else to the least
// recently used idle one, reopened for the path.
#pragma once

#include <cstdint>
#include <memory>

#include "core/KuCriticalSection.h"
#include "decoders/VideoDecoder.h"
#include "fileio/_KuString.h"
#include "streams/TsDemuxer.h"

class TsProbeCache;

// The decoder of a video description: MPEG-2, AVC, or the two-view decoder
// for AVC with a dependent view; E_FAIL for other kinds.
HRESULT CreateTsVideoDecoder(const Mpeg2SequenceHeader& video, const DecoderFormatSettings& settings,
                             std::unique_ptr<IDecodeVideo>* decoder);

class DemuxerTable
{
public:
    static constexpr int kEntries = 3;
    // A demultiplexer this close (in view-pictures) reads on from where it is.
    static constexpr uint64_t kReuseDistance = 30;

    struct Entry
    {
        _KuString path; // empty when closed
        uint64_t frame = 0;
        uint32_t view = 0;
        uint32_t lastUse = 0;
        bool busy = false;
        std::unique_ptr<IDecodeVideo> decoder; // declared first: the demultiplexer borrows it
        std::unique_ptr<TsDemuxer> demuxer;

        HRESULT Open(const _KuString& path, TsProbeCache& probes);
        // View-pictures from the entry's position to frame f, view v, with
        // wrap-around: a position behind the entry is very far.
        uint64_t Distance(uint64_t f, uint32_t v) const;
        void Close();

        uint32_t GetUseCounter() const { return lastUse; }
        void SetUseCounter(uint32_t counter) { lastUse = counter; }
        // KU_E_UNEXPECTED, *out unchanged, when the entry holds none.
        HRESULT GetDemuxer(TsDemuxer** out) const;
        bool IsNotDemuxer(const TsDemuxer* other) const { return !other || demuxer.get() != other; }
        // Exact, case-sensitive; a closed entry matches no path.
        bool ComparePath(const _KuString& other) const { return !path.empty() && path == other; }
        void SetPath(const _KuString& other) { path = other; }
        bool IsIdle() const { return !busy; }
        void SetBusy() { busy = true; }
        void SetIdle() { busy = false; }
    };

    DemuxerTable() = default;
    DemuxerTable(const DemuxerTable&) = delete;
    DemuxerTable& operator=(const DemuxerTable&) = delete;

    // *demuxer is null when nothing could be acquired now (try again later).
    HRESULT Acquire(const _KuString& path, TsProbeCache& probes, uint64_t f, uint32_t v, TsDemuxer** demuxer);
    HRESULT Release(TsDemuxer* demuxer);
    // Closes the idle entries of the path; busy ones stay.
    void ClosePath(const _KuString& path);

private:
    KuCriticalSection m_lock{"DemuxerTable"};
    Entry m_entries[kEntries];
    uint32_t m_useCounter = 0;
};
