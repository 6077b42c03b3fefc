// The streaming video decoder behind the modules' stream object: bytes come
// in any portions, libavcodec's parser cuts them into coded pictures and its
// decoder decodes them; each state query reports the next event (a new
// sequence, then each picture as it becomes ready, in display order). A
// ready picture lasts until the next state query.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "HeaderParsers.h"
#include "ModuleStream.h"

namespace codecmodule {

class VideoStream : public ModuleStream
{
public:
    using HeaderFinder = SequenceHeader (*)(const uint8_t*, size_t);

    VideoStream(AVCodecID codec, HeaderFinder findHeader);
    ~VideoStream() override;

    uint32_t Copy(const uint8_t* data, uint32_t length) override;
    uint32_t Request(uint64_t value, uint32_t request, void* pointer, uint32_t size) override;

private:
    bool Open();
    void Close();
    void Restart();
    // Parses and decodes until a picture is ready or nothing more comes.
    bool NextPicture();
    void Receive();
    void NoteHeaders(const uint8_t* data, size_t size);
    // How many bytes of a probe come before its first coded picture.
    size_t HeadersLength(const uint8_t* data, size_t size) const;
    void CollectSupplemental(const AVFrame& frame);
    // MPEG-2: a B-picture whose forward reference the decoder has not seen
    // since it started afresh gives no picture in libavcodec; the module
    // gives one for every coded picture, so a gray one stands in for it.
    void NotePicture(const uint8_t* data, size_t size);
    void AddStandIn();
    uint32_t WritePicture(McFrameRecord* record);

    AVCodecID m_codecId;
    HeaderFinder m_findHeader;
    const AVCodec* m_codec = nullptr;
    AVCodecContext* m_context = nullptr;
    AVCodecParserContext* m_parser = nullptr;
    AVPacket* m_packet = nullptr;
    std::vector<uint8_t> m_input;
    size_t m_inputUsed = 0;
    bool m_end = false;
    bool m_drained = false;
    // Data came since the last end of the data was drained.
    bool m_fed = false;
    // Reference pictures sent since the decoder started afresh; the GOP of
    // the coming pictures is closed.
    int m_references = 0;
    bool m_closedGop = false;
    bool m_standInDue = false;
    std::deque<AVFrame*> m_frames;
    AVFrame* m_ready = nullptr;
    bool m_readyReported = false;
    bool m_newSequence = false;
    bool m_sequenceKnown = false;
    SequenceHeader m_header;
    McSequenceInformation m_sequence{};
    McSequenceParameters m_parameters{};
    McPictureInformation m_picture{};
    // Supplemental data of the ready picture.
    std::vector<uint8_t> m_pictureTiming;
    std::vector<uint8_t> m_userData;
    std::vector<uint8_t> m_userDataHolder;
    std::vector<McSupplementalEntry> m_supplemental;
    uint64_t m_optionWord = 0;
};

} // namespace codecmodule
