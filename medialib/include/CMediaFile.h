// The parsed form of one media file: its path, the shared byte stream it is
// read from and its channels, each holding the format and the frame or
// sample map of one video or audio track. The container parsers derive from
// CMediaFile, fill the channels on a parser thread of their own and signal
// through the file's events when the channels are usable.
#pragma once

#include <cstdint>
#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/any.hpp>

#include "IpeByteStream.h"
#include "IpeEvent.h"

#include "IMedia.h"
#include "ModelApi.h"

class CLumriVideoFormat;
class CLumriFrameMap;
class CLumriFrameIndex;
class CLumriAudioFormat;
class CLumriSampleMap;
class CameraMetadata;

// One track of a file: untyped until a record is attached, then video ('V')
// or audio ('A'). A channel owns what is attached to it. An audio channel of
// several audio channels gets one mono sub-channel per audio channel.
class KU_MODEL_API CXMFMetaChannel
{
public:
    static constexpr int16_t kUntyped = 0;
    static constexpr int16_t kVideo = 'V';
    static constexpr int16_t kAudio = 'A';

    CXMFMetaChannel() = default;
    virtual ~CXMFMetaChannel();
    CXMFMetaChannel(const CXMFMetaChannel&) = delete;
    CXMFMetaChannel& operator=(const CXMFMetaChannel&) = delete;

    // Null once the count is at its 16-bit limit.
    CXMFMetaChannel* AddSubChannel();

    uint32_t GetId() const { return m_id; }
    int16_t GetType() const { return m_type; }
    bool IsSubChannel() const { return m_subChannel; }
    bool IsVideo() const { return m_type == kVideo; }
    bool IsAudio() const { return m_type == kAudio; }
    bool IsUntyped() const { return m_type == kUntyped; }
    // The sub-channel count, 1 when there are none.
    uint16_t GetStreamCount() const { return m_subCount ? m_subCount : 1; }
    uint16_t GetSubChannelCount() const { return m_subCount; }
    CXMFMetaChannel* GetSubChannel(uint16_t index) const { return index < m_subCount ? &m_subChannels[index] : nullptr; }

    // Null when the channel is of the other type.
    CLumriVideoFormat* GetVideoFormat() const;
    CLumriFrameMap* GetFrameMap() const;
    CameraMetadata* GetCameraMetadata() const;
    CLumriAudioFormat* GetAudioFormat() const;
    CLumriSampleMap* GetSampleMap() const;

private:
    friend class CMediaFile;

    void ReserveSubChannels(uint16_t capacity);
    // Takes every field of other, which is left empty.
    void TakeFrom(CXMFMetaChannel& other);
    // A new array of capacity empty entries holding the count entries of
    // old, which is deleted.
    static CXMFMetaChannel* Grow(CXMFMetaChannel* old, uint16_t count, uint16_t capacity);
    // Deletes the records it holds that keep is not also holding.
    void ReleaseRecords(const CXMFMetaChannel* keep);

    uint32_t m_id = 0;
    uint16_t m_subCapacity = 0;
    uint16_t m_subCount = 0;
    CXMFMetaChannel* m_subChannels = nullptr;
    int16_t m_type = kUntyped;
    bool m_subChannel = false;
    void* m_format = nullptr;
    void* m_map = nullptr;
    CameraMetadata* m_cameraMetadata = nullptr;
};

struct CameraIdentification
{
    bool valid = false;
    uint32_t makerCode = 0;
    std::string company;
    std::string product;
    std::string version;
};

class KU_MODEL_API CMediaFile : public IMedia
{
    // The MXF parser object fills the file's flags, timecode, texts and
    // metadata list as the kit reports them.
    friend class CMXFFileParserZarkit;

public:
    // Result codes of the channel operations.
    enum : uint32_t {
        kOk = 0,
        kPathNotOpened = 1,
        kNullArgument = 2,
        kNoChannel = 3,
        kOtherType = 4,
        kNoStream = 12,
        kStreamOfOtherType = 13,
        kContentRefused = 14,
        kNothingParsed = 16,
    };

    explicit CMediaFile(std::shared_ptr<CIpeByteStream> stream);
    CMediaFile();
    virtual ~CMediaFile();
    CMediaFile(const CMediaFile&) = delete;
    CMediaFile& operator=(const CMediaFile&) = delete;

    // Opens the path with the parser of its extension (".mxf", ".mov",
    // ".mp4", ".avi", ".wav") and parses it on a thread of its own, also
    // while the file grows. 0 with `file` set; 1 when the path cannot be
    // opened or its extension is none of these; 14 when the content does
    // not match the extension or no parser can be made. `file` is null on
    // failure; close it with CloseFile.
    static uint32_t OpenFile(std::u16string path, CMediaFile*& file);
    // Asks the parse to stop, waits a bounded time for the parser thread
    // and destroys the file; a thread still running then destroys it when
    // it ends. Always 0.
    static uint32_t CloseFile(CMediaFile* file);
    // The bound of CloseFile's wait, 5000 ms unless set.
    static void SetCloseWaitMilliseconds(uint32_t milliseconds);

    // The CSV report: nine file cells (path, name, size, type, three empty
    // time cells, video and audio channel counts), then the video and the
    // audio format of one pair of channels per line.
    std::string toCsvString(bool withTitle, bool allRows) const override;
    virtual int ThreadParse();
    virtual int Parse();
    // The multi-line report of the file and each of its channels.
    virtual std::string toString();
    // Display texts of the first video stream, from its codec and the
    // clip's recording mode; left as they are without a video format.
    void MediaFormatDisplayNames(std::string& formatName, std::string& codecName, std::string& bitRate,
                                 std::string& colour) const;

    std::u16string GetFilePath() const { return m_path; }

    // Building the channels (parser classes). AddChannel is null once the
    // count is at its 16-bit limit.
    CXMFMetaChannel* AddChannel();
    uint32_t SetChannelId(uint32_t id, CXMFMetaChannel* channel);
    uint32_t SetChannelVideoFormat(CLumriVideoFormat* format, CXMFMetaChannel* channel);
    uint32_t SetChannelFrameMap(CLumriFrameMap* map, CXMFMetaChannel* channel);
    uint32_t SetChannelCameraMetadata(CameraMetadata* metadata, CXMFMetaChannel* channel);
    uint32_t SetChannelAudioFormat(CLumriAudioFormat* format, CXMFMetaChannel* channel);
    uint32_t SetChannelSampleMap(CLumriSampleMap* map, CXMFMetaChannel* channel);
    void AddParseError(uint8_t flag, const std::string& text);
    void SetNRTMetadata(const std::string& text) { m_nrtMetadata = text; }
    // The clip's non-real-time metadata text, empty when the file has none.
    // With reread, a parser class that can (MXF, QuickTime) first parses
    // the path again and keeps the text it finds.
    const std::string& GetNRTMetadata(bool reread);
    // A copy of the items the parsers found (acquisition metadata objects,
    // variable-frame-rate entries).
    std::list<boost::any> GetMetadataItems() const { return m_metadataList; }
    // The same list under the decoding pipeline's name: besides acquisition
    // metadata it holds a variable-frame-rate file's sample durations and
    // its "VFR", "TimeScale" and "Samples" pairs.
    std::list<boost::any> GetTimeToSampleTable() const { return m_metadataList; }
    // A copy of the camera make and model the parsers found.
    CameraIdentification GetCameraInfo() const { return m_cameraIdentification; }

    // Items of a channel; the output is kept on failure.
    uint32_t GetChannelVideoFormat(CLumriVideoFormat** out, const CXMFMetaChannel* channel) const;
    uint32_t GetChannelFrameMap(CLumriFrameMap** out, const CXMFMetaChannel* channel) const;
    uint32_t GetChannelCameraMetadata(CameraMetadata** out, const CXMFMetaChannel* channel) const;
    uint32_t GetChannelAudioFormat(CLumriAudioFormat** out, const CXMFMetaChannel* channel) const;
    uint32_t GetChannelSampleMap(CLumriSampleMap** out, const CXMFMetaChannel* channel) const;
    // Items of a channel; the output is null on failure.
    uint32_t FetchChannelVideoFormat(CLumriVideoFormat** out, const CXMFMetaChannel* channel) const;
    uint32_t FetchChannelFrameMap(CLumriFrameMap** out, const CXMFMetaChannel* channel) const;
    uint32_t FetchChannelCameraMetadata(CameraMetadata** out, const CXMFMetaChannel* channel) const;
    uint32_t FetchChannelAudioFormat(CLumriAudioFormat** out, const CXMFMetaChannel* channel) const;
    uint32_t FetchChannelSampleMap(CLumriSampleMap** out, const CXMFMetaChannel* channel) const;
    // Items by channel index; null on failure.
    uint32_t GetVideoFormatAt(CLumriVideoFormat** out, uint16_t index) const;
    uint32_t GetFrameMapAt(CLumriFrameMap** out, uint16_t index) const;
    uint32_t GetCameraMetadataAt(CameraMetadata** out, uint16_t index) const;
    uint32_t GetAudioFormatAt(CLumriAudioFormat** out, uint16_t index) const;
    uint32_t GetSampleMapAt(CLumriSampleMap** out, uint16_t index) const;
    // Items by stream index; null on failure.
    uint32_t GetVideoFormat(CLumriVideoFormat** out, uint16_t stream) const;
    uint32_t GetFrameMap(CLumriFrameMap** out, uint16_t stream) const;
    uint32_t GetCameraMetadata(CameraMetadata** out, uint16_t stream) const;
    uint32_t GetAudioFormat(CLumriAudioFormat** out, uint16_t stream) const;
    uint32_t GetSampleMap(CLumriSampleMap** out, uint16_t stream) const;

    uint16_t GetChannelCount() const { return m_channelCount; }
    uint32_t GetChannel(CXMFMetaChannel** out, uint16_t index) const;
    uint32_t GetChannelById(CXMFMetaChannel** out, uint32_t id) const;
    uint16_t GetVideoChannelCount() const { return CountChannels(CXMFMetaChannel::kVideo); }
    uint16_t GetAudioChannelCount() const { return CountChannels(CXMFMetaChannel::kAudio); }
    uint16_t GetStreamCount() const;
    uint16_t GetVideoStreamCount() const { return CountStreams(CXMFMetaChannel::kVideo); }
    uint16_t GetAudioStreamCount() const { return CountStreams(CXMFMetaChannel::kAudio); }
    uint32_t GetStream(CXMFMetaChannel** out, uint16_t stream) const;
    uint32_t FindNextVideoStream(uint16_t& stream) const { return FindNextStream(stream, CXMFMetaChannel::kVideo); }
    uint32_t FindNextAudioStream(uint16_t& stream) const { return FindNextStream(stream, CXMFMetaChannel::kAudio); }
    uint32_t FindNextVideoChannel(uint16_t& index) const { return FindNextChannel(index, CXMFMetaChannel::kVideo); }
    uint32_t FindNextAudioChannel(uint16_t& index) const { return FindNextChannel(index, CXMFMetaChannel::kAudio); }

    int64_t GetStartTimecode() const { return m_startTimecode; }
    // The start timecode counts drop-frame labels.
    bool GetDropFrame() const { return m_dropFrame; }
    uint64_t GetOverallBitRate() const { return m_overallBitRate; }
    uint32_t GetTotalAudioBitRate() const { return m_totalAudioBitRate; }
    bool IsParsing() const { return m_parsing; }
    bool IsGrowing() const { return m_growing; }
    bool IsCBG() const { return m_cbg; }
    const std::string& GetParseReport() const { return m_parseReport; }
    uint8_t GetParseErrorFlags() const { return m_parseErrorFlags; }

    // The held stream; reopens the path when none is held.
    std::shared_ptr<CIpeByteStream> GetByteStream();
    int64_t GetStreamSize() const;
    bool ReadAt(uint8_t* buffer, int64_t& position, uint64_t& size, bool bypassCache);
    bool Read(uint8_t* buffer, uint64_t& size, bool bypassCache);
    // The file-system kind of the path's volume, 255 when unknown.
    int GetFileSystemKind() const;
    // Refines the first video format from the file's first I-frame where
    // its codec needs it; true when nothing was needed or it succeeded.
    bool LoadCodecData();
    // The coded bytes of a frame of a video channel: bytes receives what the
    // frame map entry locates (the frame as stored: for essence wrapped one
    // frame per KLV element, the whole element), data and size the coded
    // frame inside it, found by the format's frame-data hook. False when the
    // entry lies outside the file, the read falls short or the hook refuses.
    bool ReadCodedFrame(const CXMFMetaChannel* channel, const CLumriFrameIndex& index, std::vector<uint8_t>& bytes,
                        const uint8_t*& data, uint32_t& size);
    // Where those coded bytes lie in the file, from the head of the stored
    // frame alone.
    bool GetCodedFrameExtent(const CXMFMetaChannel* channel, const CLumriFrameIndex& index, uint64_t& start,
                             uint32_t& size);

protected:
    // A fresh, unparsed object of the same parser class over stream when
    // that class's content check accepts it; null otherwise and for the
    // classes that never parse again (the base, AVI, WAV).
    virtual CMediaFile* NewParserForReread(const std::shared_ptr<CIpeByteStream>& stream) const;

    // Runs the parse on a thread of its own and waits until the channels
    // are usable.
    void StartParsing();
    void SetDefaultPixelAspectRatio();
    void ComputeBitRates();

    std::thread m_parserThread;
    uint64_t m_overallBitRate = 0;
    uint32_t m_totalAudioBitRate = 0;
    std::u16string m_path;
    std::shared_ptr<CIpeByteStream> m_byteStream;
    std::atomic<bool> m_parsing{false};
    ipeManualEvent m_parseDone;
    ipeManualEvent m_stop;
    std::atomic<bool> m_growing{false};
    int64_t m_startTimecode = 0;
    bool m_dropFrame = false;
    std::string m_nrtMetadata;
    std::list<boost::any> m_metadataList;
    bool m_cbg = false;
    std::string m_parseReport;
    uint8_t m_parseErrorFlags = 0;
    CameraIdentification m_cameraIdentification;

private:
    // Checks a record and its channel and types an untyped channel.
    static uint32_t TypeChannel(const void* record, CXMFMetaChannel* channel, int16_t type);
    void ParserThreadProc();
    uint16_t CountChannels(int16_t type) const;
    uint16_t CountStreams(int16_t type) const;
    CXMFMetaChannel* StreamAt(uint16_t stream) const;
    uint32_t FindNextStream(uint16_t& stream, int16_t type) const;
    uint32_t FindNextChannel(uint16_t& index, int16_t type) const;
    CXMFMetaChannel* FirstChannelOfType(int16_t type) const;

    uint16_t m_channelCapacity = 0;
    uint16_t m_channelCount = 0;
    CXMFMetaChannel* m_channels = nullptr;

    // Guards the held stream and the bit rates, which both threads use.
    mutable std::mutex m_streamMutex;
    // Set by CloseFile when the parser thread outlives its wait: the
    // thread then destroys the file as it ends.
    std::mutex m_lifeMutex;
    bool m_closeRequested = false;
    // From the start of the parser thread to its last use of the file; the
    // parsing flag may clear earlier.
    std::atomic<bool> m_threadRunning{false};
};
