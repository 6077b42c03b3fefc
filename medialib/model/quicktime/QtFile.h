// The media file of a QuickTime (.mov) or MP4 file: a CMediaFile that is
// also the root atom of its tree. Parse makes one channel per video or
// sound track with its format; ThreadParse fills the frame and sample maps
// from the sample tables and, for a fragmented file, follows new fragments
// while the file grows.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CMediaFile.h"
#include "model/quicktime/QtAtom.h"

class CQtTrackExtendBox;
class CZtLumriQTTrack;

class CZtLumriQTFile : public CMediaFile, public CZtLumriQTFileElement
{
public:
    // Result codes beyond CMediaFile's.
    enum : uint32_t
    {
        kTrackWithoutHeader = 10,
        kNoSampleDescription = 15,
        kMapException = 8,
    };

    explicit CZtLumriQTFile(std::shared_ptr<CIpeByteStream> stream);
    ~CZtLumriQTFile() override;

    int ThreadParse() override;
    int Parse() override;
    int64_t GetFileLength() const { return GetStreamSize(); }

    std::string GetDataText() override { return toString(); }
    std::string GetClassName() override { return "CZtLumriQTFile"; }

    bool IsParsed() const { return m_parsed; }
    bool IsFragmented() const { return m_fragmented; }
    uint32_t GetAacFrameLength() const { return m_aacFrameLength; }
    // The track-extends box of a track id; null when there is none.
    CQtTrackExtendBox* FindTrackExtends(uint32_t trackId) const;

    // Format records of a track (on the parser thread); 0 or a failure code.
    uint32_t MakeVideoFormat(CXMFMetaChannel* channel, CZtLumriQTTrack& track, CQtTrackExtendBox* extend);
    uint32_t MakeAudioFormat(CXMFMetaChannel* channel, CZtLumriQTTrack& track, CQtTrackExtendBox* extend);
    // The maps of a track from its sample tables.
    uint32_t BuildFrameMap(CXMFMetaChannel* channel, CZtLumriQTTrack& track);
    uint32_t BuildSampleMap(CXMFMetaChannel* channel, CZtLumriQTTrack& track);

protected:
    CMediaFile* NewParserForReread(const std::shared_ptr<CIpeByteStream>& stream) const override;

private:
    int ParseTracks();
    int BuildMaps();
    int FollowFragments();
    // The next complete "moof" from the next-fragment position; null when
    // none is there yet. The caller deletes it.
    CZtLumriQTFileElement* FindNextFragment();
    // Adds the fragment's samples; the end of its sample data, -1 when a
    // track has no channel.
    int64_t AddFragmentSamples(CZtLumriQTFileElement& fragment);
    void UpdateFormatsFromFragment(CZtLumriQTFileElement& fragment);
    void ReadNrtMetadata();
    // A timed metadata track of real-time samples: the acquisition metadata
    // sets of its first sample become the media file's metadata items.
    void ReadRealTimeMetadata(CZtLumriQTTrack& track);
    // The camera values of the metadata items, on the last video channel.
    void AttachCameraMetadata();
    void ReadCameraIdentification();
    CXMFMetaChannel* ChannelById(uint32_t id) const;

    bool m_parsed = false;
    // A failed parse is not run again: its channels stay as they were.
    int m_parseResult = -1;
    bool m_fragmented = false;
    std::vector<CQtTrackExtendBox*> m_trackExtends;
    int64_t m_nextFragment = 0;
    uint32_t m_aacFrameLength = 1024;
    uint32_t m_lastVideoTrack = 0;
    bool m_sawVideoTrack = false;
};

// True when the stream holds a QuickTime movie (a "moov" among its
// top-level atoms).
bool IsQuickTimeFile(const std::shared_ptr<CIpeByteStream>& stream);
