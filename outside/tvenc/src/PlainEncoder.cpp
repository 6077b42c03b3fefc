#include "PlainEncoder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

namespace tvenc_plain {

namespace {

constexpr size_t kInputFrames = 4;
constexpr uint32_t kCheckFailed = 2049; // a parameter check failed

uint32_t AlignUp(uint32_t v, uint32_t a) { return (v + a - 1) / a * a; }

uint32_t PictureTypeCode(int x264Type)
{
    switch (x264Type) {
    case X264_TYPE_IDR: return TVENC_PICTURE_IDR;
    case X264_TYPE_I: return TVENC_PICTURE_I;
    case X264_TYPE_P: return TVENC_PICTURE_P;
    default: return TVENC_PICTURE_B;
    }
}

void SetTime(tagTVENC_AU_INFO& info, size_t offset, uint64_t value, uint32_t timeScale)
{
    info.words[offset / 4] = uint32_t(value / timeScale);
    info.words[offset / 4 + 1] = uint32_t(value % timeScale);
    info.words[offset / 4 + 2] = timeScale;
}

// Bytes of the start code in front of a NAL unit of a byte stream.
uint32_t StartCodeLength(const uint8_t* p, uint32_t size)
{
    if (size >= 4 && p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 1)
        return 4;
    if (size >= 3 && p[0] == 0 && p[1] == 0 && p[2] == 1)
        return 3;
    return 0;
}

} // namespace

PlainEncoder::PlainEncoder() = default;

PlainEncoder::~PlainEncoder()
{
    StopEncoder();
}

uint32_t PlainEncoder::Create()
{
    if (m_main != TVENC_STATE_CREATED)
        return TVENC_ERR_STATE;
    m_main = m_input = m_output = TVENC_STATE_OPENED;
    return TVENC_OK;
}

uint32_t PlainEncoder::Release()
{
    if (m_main == TVENC_STATE_CREATED)
        return TVENC_ERR_STATE;
    // States first: a caller still waiting for output wakes to them.
    m_main = m_input = m_output = TVENC_STATE_CREATED;
    StopEncoder();
    return TVENC_OK;
}

void PlainEncoder::StopEncoder()
{
    if (m_x264) {
        x264_encoder_close(m_x264);
        m_x264 = nullptr;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_inputBuffers.clear();
    m_freeInputs.clear();
    m_lentInputs.clear();
    m_stamps.clear();
    m_infos.clear();
    m_units.clear();
    m_picturesInProgress = 0;
    m_resultsReady = 0;
    m_endPoint = false;
    m_flushed = false;
    m_changed.notify_all();
}

void PlainEncoder::ResetParameters()
{
    m_basic = tagTVENC_BASIC_PARAM{1920, 1080, m_format.chromaFormat, int32_t(m_format.bitRate), 9600, 240000};
    m_enc = m_format.intraOnly ? tagTVENC_ENC_PARAM{0, 0} : tagTVENC_ENC_PARAM{0, 115200};
    m_level = 0;
    m_threads = 0;
    m_nalMode = false;
    m_seiGroups = 0;
    const uint32_t signal[6] = {5, 0, 0, 2, 2, 2};
    std::copy(signal, signal + 6, m_videoSignal);
    m_nextPts = 0;
    m_decodeIndex = 0;
    m_firstPicture = true;
}

uint32_t PlainEncoder::Initialize(uint32_t type, uint32_t variant)
{
    const uint32_t main = m_main;
    const bool allowed = main == TVENC_STATE_INITIALISED || main == TVENC_STATE_SIZED || main == TVENC_STATE_RUNNING ||
                         (main == TVENC_STATE_OPENED && m_input == TVENC_STATE_OPENED && m_output == TVENC_STATE_OPENED);
    if (!allowed)
        return TVENC_ERR_STATE;
    FormatTraits traits;
    if (!LookUpFormat(type, variant, traits))
        return TVENC_ERR_FORMAT;
    m_main = m_input = m_output = TVENC_STATE_INITIALISED;
    StopEncoder();
    m_format = traits;
    ResetParameters();
    return TVENC_OK;
}

uint32_t PlainEncoder::GetBasicParam(tagTVENC_BASIC_PARAM* p)
{
    if (m_main == TVENC_STATE_CREATED)
        return TVENC_ERR_STATE;
    if (!p)
        return TVENC_ERR_ARGUMENT;
    *p = m_basic;
    return TVENC_OK;
}

namespace {
bool SettableState(uint32_t main, uint32_t input, uint32_t output)
{
    return (main == TVENC_STATE_INITIALISED || main == TVENC_STATE_SIZED) && input == TVENC_STATE_INITIALISED &&
           output == TVENC_STATE_INITIALISED;
}
} // namespace

uint32_t PlainEncoder::SetBasicParam(const tagTVENC_BASIC_PARAM* p)
{
    if (!SettableState(m_main, m_input, m_output))
        return TVENC_ERR_STATE;
    m_main = TVENC_STATE_INITIALISED;
    if (!p)
        return TVENC_ERR_ARGUMENT;
    if (p->width <= 0 || p->height <= 0 || p->frameDuration <= 0 || p->timeScale <= 0)
        return TVENC_ERR_ARGUMENT;
    m_basic = *p;
    return TVENC_OK;
}

uint32_t PlainEncoder::GetEncParam(tagTVENC_ENC_PARAM* p)
{
    if (m_main == TVENC_STATE_CREATED)
        return TVENC_ERR_STATE;
    if (!p)
        return TVENC_ERR_ARGUMENT;
    *p = m_enc;
    return TVENC_OK;
}

uint32_t PlainEncoder::SetEncParam(const tagTVENC_ENC_PARAM* p)
{
    if (!SettableState(m_main, m_input, m_output))
        return TVENC_ERR_STATE;
    m_main = TVENC_STATE_INITIALISED;
    if (!p)
        return TVENC_ERR_ARGUMENT;
    m_enc = *p;
    return TVENC_OK;
}

uint32_t PlainEncoder::GetExParam(tagTVENC_EX_PARAM* e, int count)
{
    if (m_main == TVENC_STATE_CREATED)
        return TVENC_ERR_STATE;
    if (!e || count < 0)
        return TVENC_ERR_ARGUMENT;
    for (int i = 0; i < count; ++i) {
        auto setLow = [&](uint32_t v) { e[i].value = (e[i].value & 0xFFFFFFFF00000000ull) | v; };
        switch (e[i].id) {
        case TVENC_EXP_LEVEL_IDC: setLow(uint32_t(m_level)); break;
        case TVENC_EXP_THREAD_COUNT: setLow(uint32_t(m_threads)); break;
        case TVENC_EXP_16655: setLow(m_nalMode ? 1 : 0); break;
        case TVENC_EXP_47024: setLow(m_seiGroups); break;
        case TVENC_EXP_VIDEO_SIGNAL_TYPE:
            if (e[i].value)
                std::memcpy(reinterpret_cast<void*>(e[i].value), m_videoSignal, sizeof m_videoSignal);
            break;
        default: setLow(0); break;
        }
    }
    return TVENC_OK;
}

uint32_t PlainEncoder::SetExParam(const tagTVENC_EX_PARAM* e, int count)
{
    if (!SettableState(m_main, m_input, m_output))
        return TVENC_ERR_STATE;
    if (!e || count < 0)
        return TVENC_ERR_ARGUMENT;
    for (int i = 0; i < count; ++i) {
        const uint32_t v = uint32_t(e[i].value);
        switch (e[i].id) {
        case TVENC_EXP_LEVEL_IDC: m_level = int(v); break;
        case TVENC_EXP_THREAD_COUNT: m_threads = int(v); break;
        case TVENC_EXP_16655: m_nalMode = v != 0; break;
        case TVENC_EXP_47024: m_seiGroups = v; break;
        case TVENC_EXP_VIDEO_SIGNAL_TYPE:
            if (!e[i].value)
                return TVENC_ERR_ARGUMENT;
            std::memcpy(m_videoSignal, reinterpret_cast<const void*>(e[i].value), sizeof m_videoSignal);
            break;
        default: break; // ids this library does not use are ignored
        }
    }
    m_main = TVENC_STATE_INITIALISED;
    return TVENC_OK;
}

uint32_t PlainEncoder::GetHeapSize(int* size)
{
    if (m_main != TVENC_STATE_INITIALISED || m_input != TVENC_STATE_INITIALISED || m_output != TVENC_STATE_INITIALISED)
        return TVENC_ERR_STATE;
    if (!size)
        return TVENC_ERR_ARGUMENT;
    *size = 0; // libx264 keeps its own memory
    m_main = TVENC_STATE_SIZED;
    return TVENC_OK;
}

bool PlainEncoder::AllocateInputFrames()
{
    const uint32_t width = AlignUp(uint32_t(m_basic.width), 16);
    const uint32_t lines = AlignUp(uint32_t(m_basic.height), 16);
    const uint32_t chromaLines = m_format.chromaFormat == 2 ? lines : lines / 2;
    const bool wide = m_format.bitDepth > 8;
    m_inputBuffers.resize(kInputFrames);
    for (size_t i = 0; i < kInputFrames; ++i) {
        InputBuffer& b = m_inputBuffers[i];
        tagTVENC_INPUT_FRAME& f = b.frame;
        f = tagTVENC_INPUT_FRAME{};
        f.width = int32_t(width);
        f.height = int32_t(lines);
        size_t lumaBytes, chromaBytes;
        if (wide) {
            f.format = m_format.chromaFormat == 2 ? TVENC_FRAME_16_422 : TVENC_FRAME_16_420;
            f.pitch0 = int32_t(AlignUp(width, 32));
            f.pitch1 = f.pitch0; // Cb and Cr interleaved: as many samples as luma
            lumaBytes = size_t(f.pitch0) * 2 * lines;
            chromaBytes = size_t(f.pitch1) * 2 * chromaLines;
        } else {
            f.format = m_format.chromaFormat == 2 ? TVENC_FRAME_8_422_PLANAR : TVENC_FRAME_8_420_PLANAR;
            f.pitch0 = int32_t(AlignUp(width, 64));
            f.pitch1 = int32_t(AlignUp(width / 2, 32));
            lumaBytes = size_t(f.pitch0) * lines;
            chromaBytes = size_t(f.pitch1) * chromaLines * 2;
        }
        void* memory = std::aligned_alloc(64, AlignUp(uint32_t(lumaBytes + chromaBytes), 64));
        if (!memory)
            return false;
        b.memory = std::unique_ptr<uint8_t, void (*)(void*)>(static_cast<uint8_t*>(memory), std::free);
        uint8_t* base = b.memory.get();
        f.plane0 = base;
        f.plane1 = base + lumaBytes;
        f.plane2 = wide ? base + lumaBytes + 2 : base + lumaBytes + chromaBytes / 2;
        m_freeInputs.push_back(i);
    }
    return true;
}

uint32_t PlainEncoder::Bootup(void* /*heap*/, uint32_t size)
{
    if (m_main != TVENC_STATE_SIZED || m_input != TVENC_STATE_INITIALISED || m_output != TVENC_STATE_INITIALISED)
        return TVENC_ERR_STATE;
    if (size != 0) {
        m_main = TVENC_STATE_INITIALISED;
        return TVENC_ERR_HEAP_SIZE;
    }
    EncoderSettings s;
    s.format = m_format;
    s.width = m_basic.width;
    s.height = m_basic.height;
    s.bitRate = uint32_t(m_basic.bitRate);
    s.frameDuration = uint32_t(m_basic.frameDuration);
    s.timeScale = uint32_t(m_basic.timeScale);
    const uint64_t gopTicks = uint64_t(uint32_t(m_enc.gopSeconds)) * s.timeScale + uint32_t(m_enc.gopTicks);
    s.gopLength = m_format.intraOnly ? 1 : int(std::max<uint64_t>(1, (gopTicks + s.frameDuration / 2) / s.frameDuration));
    s.level = m_level;
    s.threads = m_threads > 0 ? m_threads : int(std::max(1u, std::thread::hardware_concurrency()));
    std::copy(m_videoSignal, m_videoSignal + 6, s.videoSignal);

    x264_param_t param;
    if (!MakeX264Param(s, param)) {
        m_main = TVENC_STATE_INITIALISED;
        return kCheckFailed;
    }
    m_x264 = x264_encoder_open(&param);
    if (!m_x264) {
        m_main = TVENC_STATE_INITIALISED;
        return kCheckFailed;
    }
    x264_encoder_parameters(m_x264, &param);
    m_reorderDelay = param.i_bframe > 0 ? (param.i_bframe_pyramid ? 2 : 1) : 0;
    m_colourSpace = InputColourSpace(m_format);
    m_maxAccessUnitBytes = MaxAccessUnitBytes(s);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!AllocateInputFrames()) {
            m_inputBuffers.clear();
            m_freeInputs.clear();
            x264_encoder_close(m_x264);
            m_x264 = nullptr;
            m_main = TVENC_STATE_INITIALISED;
            return TVENC_ERR_NO_MEMORY;
        }
    }
    m_main = m_input = m_output = TVENC_STATE_RUNNING;
    return TVENC_OK;
}

uint32_t PlainEncoder::GetRuntimeInfo(tagTVENC_RUNTIME_INFO* info)
{
    if (m_main != TVENC_STATE_RUNNING)
        return TVENC_ERR_STATE;
    if (!info)
        return TVENC_ERR_ARGUMENT;
    info->codedWidth = int32_t(AlignUp(uint32_t(m_basic.width), 16));
    info->codedHeight = int32_t(AlignUp(uint32_t(m_basic.height), 16));
    info->streamBufferBytes = m_maxAccessUnitBytes;
    return TVENC_OK;
}

uint32_t PlainEncoder::SendEncCommand(tagTVENC_EX_PARAM* e, int count)
{
    if (m_main != TVENC_STATE_RUNNING)
        return TVENC_ERR_STATE;
    if (count < 0 || (count > 0 && !e))
        return TVENC_ERR_ARGUMENT;
    // No run-time rate changes in this library.
    return count == 0 ? TVENC_OK : TVENC_ERR_COMMAND_REJECTED;
}

uint32_t PlainEncoder::GetNumFrameForInput(int* count)
{
    if (m_main != TVENC_STATE_RUNNING)
        return TVENC_ERR_STATE;
    if (!count)
        return TVENC_ERR_ARGUMENT;
    std::lock_guard<std::mutex> lock(m_mutex);
    *count = int(m_freeInputs.size());
    return TVENC_OK;
}

uint32_t PlainEncoder::GetFrameForInput(tagTVENC_INPUT_FRAME* frame, int wait)
{
    if (m_main != TVENC_STATE_RUNNING || (m_input != TVENC_STATE_RUNNING && m_input != TVENC_STATE_INPUT_OUT))
        return TVENC_ERR_STATE;
    if (!frame || wait < 0 || wait > 1)
        return TVENC_ERR_ARGUMENT;
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_freeInputs.empty()) {
        // Frames come back only through this side's own calls: waiting here
        // for one would never end.
        return TVENC_ERR_NOT_NOW;
    }
    const size_t index = m_freeInputs.front();
    m_freeInputs.pop_front();
    m_lentInputs.push_back(index);
    *frame = m_inputBuffers[index].frame;
    m_input = TVENC_STATE_INPUT_OUT;
    return TVENC_OK;
}

uint32_t PlainEncoder::CancelFrameEncode(tagTVENC_INPUT_FRAME* frame)
{
    if (m_main != TVENC_STATE_RUNNING || m_input != TVENC_STATE_INPUT_OUT)
        return TVENC_ERR_STATE;
    if (!frame)
        return TVENC_ERR_ARGUMENT;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_lentInputs.empty())
        return TVENC_ERR_STATE;
    const size_t index = m_lentInputs.front();
    m_lentInputs.pop_front();
    m_freeInputs.push_back(index);
    if (m_lentInputs.empty())
        m_input = TVENC_STATE_RUNNING;
    return m_inputBuffers[index].frame.plane0 == frame->plane0 ? TVENC_OK : TVENC_ERR_NOT_OLDEST_FRAME;
}

uint32_t PlainEncoder::FrameEncode(tagTVENC_INPUT_FRAME* frame, tagTVENC_PIC_TIMING* timing,
                                   tagTVENC_PIC_OPTION* option)
{
    if (m_main != TVENC_STATE_RUNNING || m_input != TVENC_STATE_INPUT_OUT)
        return TVENC_ERR_STATE;
    if (!frame || !timing)
        return TVENC_ERR_ARGUMENT;
    size_t index;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_lentInputs.empty())
            return TVENC_ERR_STATE;
        index = m_lentInputs.front();
        if (m_inputBuffers[index].frame.plane0 != frame->plane0)
            return TVENC_ERR_NOT_OLDEST_FRAME;
    }
    if (timing->timeScale0 != uint32_t(m_basic.timeScale))
        return TVENC_ERR_TIMESCALE;

    x264_picture_t picture;
    x264_picture_init(&picture);
    const tagTVENC_INPUT_FRAME& f = m_inputBuffers[index].frame;
    picture.img.i_csp = m_colourSpace;
    if (m_format.bitDepth > 8) {
        picture.img.i_plane = 2;
        picture.img.plane[0] = static_cast<uint8_t*>(f.plane0);
        picture.img.plane[1] = static_cast<uint8_t*>(f.plane1);
        picture.img.i_stride[0] = f.pitch0 * 2;
        picture.img.i_stride[1] = f.pitch1 * 2;
    } else {
        picture.img.i_plane = 3;
        picture.img.plane[0] = static_cast<uint8_t*>(f.plane0);
        picture.img.plane[1] = static_cast<uint8_t*>(f.plane1);
        picture.img.plane[2] = static_cast<uint8_t*>(f.plane2);
        picture.img.i_stride[0] = f.pitch0;
        picture.img.i_stride[1] = f.pitch1;
        picture.img.i_stride[2] = f.pitch1;
    }
    picture.i_pts = m_nextPts;

    // Caller payloads go out as user-data SEI; libx264 frees them once written.
    if (option && m_seiGroups >= 1 && option->seiCount > 0) {
        if (option->seiCount > 4)
            return TVENC_ERR_ARGUMENT;
        for (uint32_t i = 0; i < option->seiCount; ++i)
            if (!option->sei[i] || option->sei[i]->length > sizeof option->sei[i]->data)
                return TVENC_ERR_ARGUMENT;
        auto* payloads = static_cast<x264_sei_payload_t*>(std::calloc(option->seiCount, sizeof(x264_sei_payload_t)));
        if (!payloads)
            return TVENC_ERR_NO_MEMORY;
        for (uint32_t i = 0; i < option->seiCount; ++i) {
            const uint32_t length = option->sei[i]->length;
            payloads[i].payload = static_cast<uint8_t*>(std::malloc(length ? length : 1));
            payloads[i].payload_size = int(length);
            payloads[i].payload_type = 5; // user data unregistered
            if (!payloads[i].payload) {
                for (uint32_t j = 0; j < i; ++j)
                    std::free(payloads[j].payload);
                std::free(payloads);
                return TVENC_ERR_NO_MEMORY;
            }
            std::memcpy(payloads[i].payload, option->sei[i]->data, length);
        }
        picture.extra_sei.num_payloads = int(option->seiCount);
        picture.extra_sei.payloads = payloads;
        picture.extra_sei.sei_free = std::free;
    }

    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stamps[m_nextPts] = Stamp{timing->seconds0, timing->ticks0, timing->timeScale0, timing->pictureNumber[0]};
        ++m_picturesInProgress;
    }
    ++m_nextPts;

    x264_nal_t* nals = nullptr;
    int nalCount = 0;
    x264_picture_t out;
    x264_picture_init(&out);
    const int bytes = x264_encoder_encode(m_x264, &nals, &nalCount, &picture, &out);
    if (bytes > 0)
        CollectOutput(nals, nalCount, out);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lentInputs.pop_front();
        m_freeInputs.push_back(index);
        --m_picturesInProgress;
        ++m_resultsReady;
        if (m_lentInputs.empty())
            m_input = TVENC_STATE_RUNNING;
        m_changed.notify_all();
    }
    return bytes < 0 ? TVENC_ERR_ENCODING : TVENC_OK;
}

void PlainEncoder::CollectOutput(x264_nal_t* nals, int count, const x264_picture_t& out)
{
    AccessUnit unit;
    bool sequenceHeader = false;
    size_t total = 0;
    for (int i = 0; i < count; ++i)
        total += size_t(nals[i].i_payload);
    unit.bytes.reserve(total);
    for (int i = 0; i < count; ++i) {
        const uint8_t* p = nals[i].p_payload;
        const uint32_t size = uint32_t(nals[i].i_payload);
        const uint32_t skip = StartCodeLength(p, size);
        unit.nals.push_back(Nal{uint32_t(unit.bytes.size()) + skip, size - skip, uint32_t(nals[i].i_type),
                                uint32_t(nals[i].i_ref_idc)});
        unit.bytes.insert(unit.bytes.end(), p, p + size);
        if (nals[i].i_type == NAL_SPS)
            sequenceHeader = true;
    }

    tagTVENC_AU_INFO info{};
    info.words[TVENC_AU_SIZE / 4] = uint32_t(unit.bytes.size());
    info.words[TVENC_AU_PICTURE_TYPE / 4] = PictureTypeCode(out.i_type);
    info.words[TVENC_AU_QP / 4] = uint32_t(out.i_qpplus1 - 1);
    info.words[TVENC_AU_NAL_COUNT / 4] = uint32_t(unit.nals.size());
    info.words[TVENC_AU_SEQUENCE_HEADER / 4] = sequenceHeader ? 1 : 0;

    const uint32_t scale = uint32_t(m_basic.timeScale);
    const uint64_t duration = uint32_t(m_basic.frameDuration);
    // Both times carry the reorder delay, so that the first picture decodes at 0.
    const uint64_t offset = uint64_t(m_reorderDelay) * duration;
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto stamp = m_stamps.find(out.i_pts);
    if (stamp != m_stamps.end()) {
        const Stamp& s = stamp->second;
        SetTime(info, TVENC_AU_PRESENTATION_TIME, uint64_t(s.seconds) * scale + s.ticks + offset, scale);
        info.words[TVENC_AU_PICTURE_NUMBER / 4] = s.pictureNumber;
        m_stamps.erase(stamp);
    }
    SetTime(info, TVENC_AU_DECODING_TIME, uint64_t(m_decodeIndex) * duration, scale);
    ++m_decodeIndex;
    info.words[TVENC_AU_FIRST_PICTURE / 4] = m_firstPicture ? 2 : 0;
    m_firstPicture = false;
    m_infos.push_back(info);
    m_units.push_back(std::move(unit));
    m_changed.notify_all();
}

uint32_t PlainEncoder::SetEndPoint()
{
    if (m_main != TVENC_STATE_RUNNING || m_input != TVENC_STATE_RUNNING)
        return TVENC_ERR_STATE;
    m_input = TVENC_STATE_INPUT_ENDED;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_endPoint = true;
    }
    uint32_t code = TVENC_OK;
    while (x264_encoder_delayed_frames(m_x264) > 0) {
        x264_nal_t* nals = nullptr;
        int nalCount = 0;
        x264_picture_t out;
        x264_picture_init(&out);
        const int bytes = x264_encoder_encode(m_x264, &nals, &nalCount, nullptr, &out);
        if (bytes < 0) {
            code = TVENC_ERR_ENCODING;
            break;
        }
        if (bytes > 0)
            CollectOutput(nals, nalCount, out);
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_flushed = true;
    m_changed.notify_all();
    return code;
}

bool PlainEncoder::RunningOutput() const
{
    return m_main == TVENC_STATE_RUNNING && m_output == TVENC_STATE_RUNNING;
}

bool PlainEncoder::FinishedLocked() const
{
    return m_flushed && m_units.empty() && m_infos.empty();
}

void PlainEncoder::MarkFinishedIfDone()
{
    if (m_output == TVENC_STATE_RUNNING && FinishedLocked())
        m_output = TVENC_STATE_OUTPUT_DONE;
}

uint32_t PlainEncoder::GetResult(tagTVENC_RESULT* result, int wait)
{
    if (!RunningOutput())
        return TVENC_ERR_STATE;
    if (!result || wait < 0 || wait > 2)
        return TVENC_ERR_ARGUMENT;
    std::unique_lock<std::mutex> lock(m_mutex);
    switch (wait) {
    case 0:
        if (m_resultsReady > 0)
            --m_resultsReady;
        else if (m_picturesInProgress > 0)
            return TVENC_ERR_NOT_NOW;
        break;
    case 1:
        m_changed.wait(lock, [&] { return m_resultsReady > 0 || m_picturesInProgress == 0 || m_main != TVENC_STATE_RUNNING; });
        if (m_resultsReady > 0)
            --m_resultsReady;
        break;
    default:
        m_changed.wait(lock, [&] { return !m_units.empty() || m_flushed || m_main != TVENC_STATE_RUNNING; });
        m_resultsReady = 0;
        break;
    }
    result->status = m_flushed ? 2 : 0;
    result->auInfoCount = uint32_t(m_infos.size());
    result->streamCount = uint32_t(m_units.size());
    result->localDecodedCount = 0;
    MarkFinishedIfDone();
    return TVENC_OK;
}

uint32_t PlainEncoder::GetAuInfo(tagTVENC_AU_INFO* info)
{
    if (!RunningOutput())
        return TVENC_ERR_STATE;
    if (!info)
        return TVENC_ERR_ARGUMENT;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_infos.empty())
        return TVENC_ERR_NO_AU_INFO;
    *info = m_infos.front();
    m_infos.pop_front();
    MarkFinishedIfDone();
    return TVENC_OK;
}

uint32_t PlainEncoder::CancelAuInfo()
{
    if (!RunningOutput())
        return TVENC_ERR_STATE;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_infos.empty())
        return TVENC_ERR_NO_AU_INFO;
    m_infos.pop_front();
    MarkFinishedIfDone();
    return TVENC_OK;
}

void PlainEncoder::ReleaseHeadLocked()
{
    m_units.pop_front();
    MarkFinishedIfDone();
}

uint32_t PlainEncoder::GetStream(tagTVENC_STREAM_BUFFER* buffer)
{
    if (!RunningOutput())
        return TVENC_ERR_STATE;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_units.empty())
        return TVENC_ERR_NO_STREAM;
    AccessUnit& unit = m_units.front();
    if (!m_nalMode) {
        if (buffer) {
            const uint32_t capacity = buffer->size;
            buffer->size = 0;
            if (unit.bytes.size() > capacity || !buffer->data)
                return TVENC_ERR_BUFFER_SMALL;
            std::memcpy(buffer->data, unit.bytes.data(), unit.bytes.size());
            buffer->size = uint32_t(unit.bytes.size());
        }
        ReleaseHeadLocked();
        return TVENC_OK;
    }
    const uint32_t count = uint32_t(unit.nals.size());
    if (unit.copyCursor >= count)
        return TVENC_ERR_NO_STREAM;
    const Nal& nal = unit.nals[unit.copyCursor];
    if (buffer) {
        if (nal.size > buffer->size || !buffer->data)
            return TVENC_ERR_BUFFER_SMALL;
        std::memcpy(buffer->data, unit.bytes.data() + nal.offset, nal.size);
        buffer->size = nal.size;
    }
    ++unit.copyCursor;
    if (unit.copyCursor == count && unit.describeCursor == count)
        ReleaseHeadLocked();
    return TVENC_OK;
}

uint32_t PlainEncoder::GetNaluInfo(tagTVENC_NALU_INFO* info)
{
    if (!RunningOutput())
        return TVENC_ERR_STATE;
    if (!info || !m_nalMode)
        return TVENC_ERR_ARGUMENT;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_units.empty())
        return TVENC_ERR_NO_STREAM;
    AccessUnit& unit = m_units.front();
    const uint32_t count = uint32_t(unit.nals.size());
    if (unit.describeCursor >= count)
        return TVENC_ERR_NO_STREAM;
    info->nalUnitType = unit.nals[unit.describeCursor].type;
    info->nalRefIdc = unit.nals[unit.describeCursor].refIdc;
    ++unit.describeCursor;
    if (unit.copyCursor == count && unit.describeCursor == count)
        ReleaseHeadLocked();
    return TVENC_OK;
}

uint32_t PlainEncoder::CancelStream()
{
    if (!RunningOutput())
        return TVENC_ERR_STATE;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_units.empty())
        return TVENC_ERR_NO_STREAM;
    ReleaseHeadLocked();
    return TVENC_OK;
}

// This library keeps no reconstructed pictures.
uint32_t PlainEncoder::GetLocalDecodedFrame(tagTVENC_INPUT_FRAME* frame)
{
    if (!RunningOutput())
        return TVENC_ERR_STATE;
    return frame ? TVENC_ERR_NO_LOCAL_DECODED : TVENC_ERR_ARGUMENT;
}

uint32_t PlainEncoder::ReleaseLocalDecodedFrame(tagTVENC_INPUT_FRAME*)
{
    return TVENC_ERR_STATE; // nothing is ever lent
}

uint32_t PlainEncoder::CancelLocalDecodedFrame()
{
    return RunningOutput() ? TVENC_ERR_NO_LOCAL_DECODED : TVENC_ERR_STATE;
}

} // namespace tvenc_plain
