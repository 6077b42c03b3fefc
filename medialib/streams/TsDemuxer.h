// The transport-stream demultiplexer: reads a file packet by packet, keeps
// the program tables, splits packets by PID into elementary streams and
// hands PES headers and payload to the handlers wired for each stream kind.
// One object serves one owner's thread; the locks guard open and close
// against a concurrent video or audio read.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "core/KuCriticalSection.h"
#include "fileio/_KuString.h"
#include "streams/DumpStreamEventHandler.h"
#include "streams/GopInfoEventHandler.h"
#include "streams/MuxStreamHandlers.h"
#include "streams/MvcDecodeHandlers.h"
#include "streams/PesReader.h"
#include "streams/TsDecodeHandlers.h"
#include "streams/TsPacketFile.h"
#include "streams/TsDescriptions.h"
#include "streams/TsInfoHandlers.h"
#include "streams/TsTables.h"

class BufferedFileReaderCache;
class IImageAttributes;
class IParameterList;
class IImagePool;
class ReadBitStream;
struct DvPackMetaRecord;

constexpr HRESULT kTsTransportError = static_cast<HRESULT>(0x8004E1D6);

class TsDemuxer
{
public:
    using HandlerSet = std::vector<std::pair<int32_t, IStreamEventHandler*>>;

    // Without a cache the demultiplexer makes and owns one.
    explicit TsDemuxer(BufferedFileReaderCache* cache = nullptr);
    ~TsDemuxer();
    TsDemuxer(const TsDemuxer&) = delete;
    TsDemuxer& operator=(const TsDemuxer&) = delete;

    static int32_t StreamTypeToKind(uint8_t streamType, uint32_t packetSize);
    static bool IsRoutable(int32_t kind);

    HRESULT CreateHandlers();
    // A first look: the layout is detected from the file.
    HRESULT OpenDetect(const _KuString& path);
    // Reopens with values known from a first look.
    HRESULT Open(const _KuString& path, uint32_t packetSize, uint32_t packetCount, uint8_t prefix,
                 const Mpeg2SequenceHeader& video, const TsAudioInfo& audio);
    HRESULT CloseFile();
    HRESULT ResetTables();

    // Replaces the handlers of every kind, attaching them to the streams
    // already known (ascending PID); the sink becomes the decoding sink.
    HRESULT ConnectHandlerSet(const HandlerSet& set, IVideoEventHandler* sink = nullptr);
    IVideoEventHandler* DecodingSink() const { return m_sink; }
    // The analysis set: AVC, MPEG-2 and dependent-view info, and audio
    // info for AC-3, LPCM and MPEG audio.
    HRESULT ConnectInfoHandlers();
    // The GOP set: MPEG-2 and AVC video to the GOP handler.
    HRESULT ConnectGopHandlers();
    GOPInfoEventHandler* GopInfo() const { return m_gopInfo.get(); }
    // The video decoding set of the described video kind (MPEG-2 or AVC)
    // to the single-view decode handler, which becomes the sink; the sink
    // is reset.
    HRESULT ConnectHandlers();
    HRESULT SetDecoder(IDecodeVideo* decoder);
    // Pictures decoded at the end of the data while seeking go into this
    // pool, keyed by stream frame index, instead of being dropped.
    void SetPicturePool(std::shared_ptr<IImagePool> pool, std::shared_ptr<IImageAttributes> attributes);
    HRESULT Restart();
    uint32_t GetViewCount() const { return 1; }
    // Frame f (view v) into the image under the reading lock: 0 delivered,
    // 1 end of data.
    HRESULT ReadVideoFrame(uint64_t f, uint32_t v, std::shared_ptr<IImage>* image, DecodedFrameInfo* info);
    HRESULT SeekVideo(uint64_t f, uint32_t v);
    // Where the next video read would continue without seeking.
    uint64_t NextFrame() const { return m_nextFrame; }
    uint32_t NextView() const { return m_nextView; }
    // Builds the GOP index of the file GOP by GOP until done or aborted;
    // marked complete only when the whole file was indexed without a
    // failure.
    HRESULT BuildGopIndex(TsGopIndex& index, const std::atomic<bool>& abort);
    // The index that seeks consult once it is complete.
    void SetGopIndex(std::shared_ptr<TsGopIndex> index) { m_gopIndex = std::move(index); }
    // Diagnostics: every video and audio stream written to files beside the
    // transport stream; the decoding sink stays as it was.
    HRESULT ConnectDumpHandlers();
    // The two-view writer set: AVC to the mux-base handler, MVC to the
    // mux-dependent handler linked to it.
    HRESULT ConnectMuxHandlers();
    // The audio decoding set: AC-3, LPCM and MPEG audio to one decoder.
    HRESULT ConnectAudioDecodeHandlers();
    // Copies what the info handlers have found into the descriptions.
    void CopyStreamInfo();

    // The kind from the first program map, by PMT PID, that lists the PID.
    HRESULT GetStreamKind(uint16_t pid, int32_t* kind) const;
    HRESULT GetPacketLayout(uint32_t* packetSize, uint32_t* packetCount, uint8_t* prefix) const;
    HRESULT GetPath(_KuString* path) const;
    const Mpeg2SequenceHeader& VideoDescription() const { return m_video; }
    const TsAudioInfo& AudioDescription() const { return m_audio; }
    const ProgramAssociationTable& Pat() const { return m_pat; }
    const ElementaryStreamTable& Streams() const { return m_streams; }

    // Describes a freshly opened file: streams, start and last times,
    // frame count, rates and the time code; audio first and last times
    // and sample count. The pictures are not test-decoded.
    HRESULT Analyse();
    // Samples from time t on (interleaved floats) under the audio lock:
    // 0 delivered, 1 end of data.
    HRESULT ReadAudio(uint64_t t, float* out, uint32_t capacity, uint32_t* delivered);
    HRESULT SeekAudio(uint64_t t);
    // The time code of a packet of the private time-code stream; anything
    // unexpected leaves the description unchanged.
    void ParseTimecodePacket(ReadBitStream& reader);
    uint64_t AudioPosition() const { return m_audioPosition; }
    // The rate and scan of MPEG-2 pictures from the first numbered
    // picture's values 3 to 5: pulled-down film becomes 24 frames.
    void ApplyPulldown(const DecodedFrameInfo& picture);
    // The time code of the first AVC picture's camera packs.
    void SetTimecodeFromDvPack(const DvPackMetaRecord& record);
    // The camera packs of the first pictures as parameters (found by the
    // analysis); empty when the pictures carry none.
    const std::shared_ptr<IParameterList>& Metadata() const { return m_metadata; }

    // The reader spans one packet.
    HRESULT ProcessPacket(TsPacketInfo& info, uint32_t packetIndex, ReadBitStream& reader);
    HRESULT ReadAndProcessPacket(TsPacketInfo& info, uint32_t packetIndex);

    // Set by another thread to end the reading loops.
    std::atomic<uint8_t> cancel{0};

private:
    // Rate, leading and field pictures and the output pixel type from the
    // first decoded pictures; the decoder is gone afterwards.
    HRESULT TestDecode();
    // Decodes and drops n pictures, the first of them frame first; 1 when
    // the packets ran out first.
    HRESULT SkipPictures(uint64_t n, uint64_t* skipped, uint64_t first);
    // One picture at the end of the data into the picture pool (skipped
    // without a pool).
    HRESULT DrainPictureAtEnd(uint64_t frame);
    HRESULT FindGopWithPreroll(uint64_t f, uint64_t* pictures);
    HRESULT FindGop(uint64_t f, uint64_t* pictures);
    HRESULT SearchPts(uint32_t* index, uint64_t target);
    HRESULT FindGopAround(uint32_t index, uint64_t target, uint64_t* pictures);
    HRESULT RouteToStream(TsPacketInfo& info, uint32_t packetIndex, bool unitStart, uint16_t pid, int32_t kind,
                          ReadBitStream& reader);

    KuCriticalSection m_readingLock{"TsDemuxerReading"};
    KuCriticalSection m_audioLock{"TsDemuxerAudio"};
    IVideoEventHandler* m_sink = nullptr;
    std::unique_ptr<BufferedFileReaderCache> m_ownedCache;
    BufferedFileReaderCache* m_cache;
    std::unique_ptr<TsPacketFile> m_packetFile;
    uint32_t m_openCount = 0;
    uint32_t m_packetSize = 0;
    uint32_t m_packetCount = 0;
    uint8_t m_prefix = 0;
    _KuString m_path;
    Mpeg2SequenceHeader m_video = MakeTsVideoDescription();
    TsAudioInfo m_audio;
    ProgramAssociationTable m_pat;
    std::map<uint16_t, std::unique_ptr<ProgramMapTable>> m_pmts;
    ElementaryStreamTable m_streams;
    StreamHandlerMap m_handlers;
    std::unique_ptr<AVCInfoEventHandler> m_avcInfo;
    std::unique_ptr<MPEG2InfoEventHandler> m_mpeg2Info;
    std::unique_ptr<DependentInfoEventHandler> m_dependentInfo;
    std::unique_ptr<AudioInfoEventHandler> m_audioInfo[3]; // kinds 6, 8, 7
    std::unique_ptr<GOPInfoEventHandler> m_gopInfo;
    std::unique_ptr<DecodeAudioEventHandler> m_decodeAudio;
    std::unique_ptr<DecodeVideoEventHandler> m_decodeVideo;
    std::vector<std::unique_ptr<DumpStreamEventHandler>> m_dumpHandlers;
    std::unique_ptr<DecodeBaseEventHandler> m_decodeBase;
    std::unique_ptr<DecodeDependentEventHandler> m_decodeDependent;
    std::unique_ptr<MuxBaseStreamEventHandler> m_muxBase;
    std::unique_ptr<MuxDependentStreamEventHandler> m_muxDependent;
    std::shared_ptr<TsGopIndex> m_gopIndex;
    std::shared_ptr<IParameterList> m_metadata;
    std::shared_ptr<IImagePool> m_picturePool;
    std::shared_ptr<IImageAttributes> m_pictureAttributes;
    uint64_t m_nextFrame = 0;
    uint32_t m_nextView = 0;
    uint32_t m_videoPacketIndex = 0;
    bool m_videoEnded = false;
    uint32_t m_audioPacketIndex = 0;
    uint64_t m_audioPosition = 0;
};
