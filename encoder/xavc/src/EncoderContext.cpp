#include "EncoderContext.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <tuple>

#include "ParameterSetStore.h"
#include "util/Assert.h"

namespace kuvo_xavc_encoder {

const SmartRenderingBlock DefaultSmartRendering = {40, -1, -1, -2, -2, -2, -2, -1000, 0};

const uint8_t SmartRenderingPayloadUuid[16] = {0xa7, 0x46, 0x02, 0xbb, 0xf8, 0xa1, 0x4c, 0xc0,
                                               0xa9, 0x36, 0x48, 0xe3, 0x91, 0xdc, 0xe7, 0x61};

struct ParameterSetKey {
    uint32_t formatIndex, colourDescription, fullRange;
    bool operator<(const ParameterSetKey& o) const
    {
        return std::tie(formatIndex, colourDescription, fullRange) <
               std::tie(o.formatIndex, o.colourDescription, o.fullRange);
    }
};

namespace {

constexpr uint32_t kAllOnes = 0xFFFFFFFFu;
constexpr size_t kMaxPayloadBytes = 275;
constexpr size_t kMaxSeiRecords = 4; // pointers of the first group of the picture options
constexpr uint32_t kTimeScale240k = 240000;

tagTVENC_EX_PARAM Entry(uint32_t id, uint64_t value) { return tagTVENC_EX_PARAM{id, 0, value}; }

bool IsEncodingError(uint32_t code) { return (code & TVENC_ERR_ENCODING) != 0; }

// ParameterSetCache: one store per format, filled by priming once per
// process. The colour description and range are part of the sequence
// parameters, so formats primed with different ones keep apart.
// Priming and GetSPSPPSDataset run on one thread at a time.

std::map<ParameterSetKey, ParameterSetStore>& ParameterSetCache()
{
    static std::map<ParameterSetKey, ParameterSetStore> cache;
    return cache;
}

void PutBigEndian32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

} // namespace

bool RawBuffer::Resize(uint64_t n)
{
    if (n == size && memory)
        return true;
    Free();
    if (n == 0)
        return true;
    memory = std::calloc(1, n);
    if (!memory)
        return false;
    size = n;
    return true;
}

void RawBuffer::Free()
{
    std::free(memory);
    memory = nullptr;
    size = 0;
}

int AppendSmartRendering(const SmartRenderingBlock& b, uint32_t timeScale, uint32_t bitDepth,
                         std::vector<tagTVENC_EX_PARAM>& entries)
{
    const bool allSet = b.reencodeSeconds != -1 && b.reencodeTicks != -1 && b.openingCpbDelayVcl != -2 &&
                        b.openingCpbDelayNal != -2 && b.followerCpbDelayVcl != -2 && b.followerCpbDelayNal != -2 &&
                        b.qp != -1000;
    if (!allSet)
        return OK;
    const int64_t span = int64_t(b.reencodeSeconds) * timeScale + b.reencodeTicks;
    if (span < 1)
        return ERROR_INCORRECT_SMART_RENDERING_PARAMS;
    for (int32_t delay : {b.openingCpbDelayVcl, b.openingCpbDelayNal, b.followerCpbDelayVcl, b.followerCpbDelayNal})
        if (delay != -1 && (delay < 1 || delay > 90000))
            return ERROR_INCORRECT_SMART_RENDERING_PARAMS;
    const int64_t minQp = -6 * (int64_t(bitDepth) - 8);
    if (b.qp != -999 && (b.qp < minQp || b.qp > 51))
        return ERROR_INCORRECT_SMART_RENDERING_PARAMS;
    auto v = [](int32_t x) { return uint64_t(uint32_t(x)); };
    entries.push_back(Entry(TVENC_EXP_SR_REENCODE_SEC, v(b.reencodeSeconds)));
    entries.push_back(Entry(TVENC_EXP_SR_REENCODE_TICK, v(b.reencodeTicks)));
    entries.push_back(Entry(TVENC_EXP_SR_OPENING_CPB_DELAY_VCL, v(b.openingCpbDelayVcl)));
    entries.push_back(Entry(TVENC_EXP_SR_OPENING_CPB_DELAY_NAL, v(b.openingCpbDelayNal)));
    entries.push_back(Entry(TVENC_EXP_SR_FOLLOWER_CPB_DELAY_VCL, v(b.followerCpbDelayVcl)));
    entries.push_back(Entry(TVENC_EXP_SR_FOLLOWER_CPB_DELAY_NAL, v(b.followerCpbDelayNal)));
    entries.push_back(Entry(TVENC_EXP_SR_QP, v(b.qp)));
    return OK;
}

int AppendThreadCount(bool parallel, unsigned processors, uint32_t type, uint32_t& threadCount,
                      std::vector<tagTVENC_EX_PARAM>& entries)
{
    const bool longGop = type == 1088 || type == 786 || type == 787;
    if (parallel && processors > 1 && !longGop && threadCount > 1) {
        threadCount = std::min<uint32_t>(threadCount, 16);
        entries.push_back(Entry(TVENC_EXP_THREAD_COUNT, std::min<uint32_t>(processors, threadCount)));
        return OK;
    }
    if (parallel && longGop)
        return ERROR_UNSUPPORTED_FORMAT;
    return OK;
}

void BuildDecoderConfigurationBox(uint8_t profile, uint8_t constraint, uint8_t level,
                                  const std::map<uint32_t, std::shared_ptr<util::byte_buffer>>& sps,
                                  const std::map<uint32_t, std::shared_ptr<util::byte_buffer>>& pps,
                                  util::byte_buffer& box)
{
    uint32_t size = 19;
    for (const auto& e : sps)
        size += 2 + uint32_t(e.second->size());
    for (const auto& e : pps)
        size += 2 + uint32_t(e.second->size());
    std::vector<uint8_t> out;
    out.reserve(size);
    out.resize(4);
    PutBigEndian32(out.data(), size);
    out.insert(out.end(), {'a', 'v', 'c', 'C', 1, profile, constraint, level, 0xFF,
                           uint8_t(0xE0 | (sps.size() & 0x1F))});
    auto put = [&](const util::byte_buffer& b) {
        out.push_back(uint8_t(b.size() >> 8));
        out.push_back(uint8_t(b.size()));
        out.insert(out.end(), b.data(), b.data() + b.size());
    };
    for (const auto& e : sps)
        put(*e.second);
    out.push_back(uint8_t(pps.size()));
    for (const auto& e : pps)
        put(*e.second);
    out.insert(out.end(), {0xFD, 0xF8, 0xF8, 0x00});
    box.append(out.data(), out.data() + out.size());
}

int64_t ReadUnsignedExpGolomb(const uint8_t* bytes, size_t length, size_t start)
{
    size_t bit = start * 8;
    const size_t end = length * 8;
    auto next = [&](int& b) {
        if (bit >= end)
            return false;
        b = (bytes[bit / 8] >> (7 - bit % 8)) & 1;
        ++bit;
        return true;
    };
    int zeros = 0;
    int b = 0;
    for (;;) {
        if (!next(b))
            return -1;
        if (b)
            break;
        if (++zeros > 31)
            return -1;
    }
    uint64_t n = 0;
    for (int i = 0; i < zeros; ++i) {
        if (!next(b))
            return -1;
        n = (n << 1) | uint64_t(b);
    }
    return int64_t((uint64_t(1) << zeros) - 1 + n);
}

uint8_t BitRateClassCode(uint32_t r, uint32_t profile)
{
    if (profile == 100 || profile == 110) {
        if (r < 4000000) return 1;
        if (r < 10000000) return 3;
        if (r < 16000000) return 16;
        if (r <= 26000000) return 48;
        if (r <= 40000000) return 64;
        if (r <= 60000000) return 80;
        if (r <= 80000000) return 96;
        if (r <= 100000000) return 112;
        if (r <= 126000000) return 128;
        if (r <= 156000000) return 144;
        if (r <= 188000000) return 160;
        if (r <= 240000000) return 176;
        if (r <= 300000000) return 192;
        return 0;
    }
    if (r <= 25000000) return 16;
    if (r <= 35000000) return 32;
    if (r <= 50000000) return 48;
    return 0;
}

EncoderContext::EncoderContext()
{
    std::memset(m_control, 0, sizeof m_control);
    const uint64_t size = sizeof(BasicControl);
    std::memcpy(m_control, &size, sizeof size);
    std::memcpy(m_control + offsetof(BasicControl, smartRendering), &DefaultSmartRendering,
                sizeof DefaultSmartRendering);
    m_smartRendering = DefaultSmartRendering;
}

EncoderContext::~EncoderContext()
{
    DeInitialise();
    m_heap.Free();
    m_instance.Free();
}

uint64_t EncoderContext::ControlSize() const
{
    uint64_t size;
    std::memcpy(&size, m_control, sizeof size);
    return size;
}

void EncoderContext::ReleaseInstance()
{
    if (!m_instance.memory)
        return;
    m_initialised = false;
    uint32_t code = TVENC_ERR_NULL_HANDLE;
    if (m_library)
        code = m_library->ReleaseInstance(Handle());
    m_instance.Free();
    if (code != TVENC_OK)
        m_lastResult = ERROR_UNEXPECTED;
}

int EncoderContext::Initialise(uint32_t formatIndex, const BasicControl* control, bool reinitialise, int passNumber)
{
    if (m_initialised)
        DeInitialise();
    else if (m_instance.memory)
        ReleaseInstance(); // an instance left by a failed set-up

    if (!reinitialise) {
        m_formatIndex = formatIndex;
        const uint64_t size = control ? control->size : 0;
        std::memset(m_control, 0, sizeof m_control);
        if (control)
            std::memcpy(m_control, control, std::min<uint64_t>(size, sizeof m_control));
        std::memcpy(m_control, &size, sizeof size);
    }
    m_resultPending = 1;
    m_picturesSubmitted = 0;
    m_picturesDelivered = 0;

    const XavcProfileRow* row = FindXavcProfile(m_formatIndex);
    if (!row)
        return Fail(ERROR_UNSUPPORTED_FORMAT);
    m_profile = *row;
    m_isLongGopS = row->formatType == 786;

    const uint64_t size = ControlSize();
    BasicControl c{};
    std::memcpy(&c, m_control, std::min<uint64_t>(size, sizeof c));
    m_useLookAhead = reinitialise ? false : (size >= 54 ? c.useLookAhead != 0 : true);

    if (!(m_library && m_library->kind == int(row->libraryKind) && m_library->lookAhead() == m_useLookAhead)) {
        try {
            m_library = AcquireTVENCLib(int(row->libraryKind), m_useLookAhead);
        } catch (const std::exception&) {
            m_library.reset(); // a path that cannot be converted, or no memory: no library
        }
    }
    if (!m_library)
        return Fail(ERROR_ENCODER_LIBRARY_NOT_LOADED);

    if (!reinitialise) {
        if (size < 48)
            return Fail(ERROR_INVALID_ARGUMENT_FOR_ENCODER_INIT);
        m_submitOnly = c.submitOnly;
        m_layout.inputContainer = c.inputContainer;
        m_layout.lumaStep = c.lumaStep;
        m_layout.chromaStep = c.chromaStep;
        m_layout.lumaOffset = c.lumaOffset;
        m_layout.cbOffset = c.cbOffset;
        m_layout.crOffset = c.crOffset;
        m_layout.lumaPitch = c.lumaPitch;
        m_layout.chromaPitch = c.chromaPitch;
        m_layout.bitDepth = c.bitDepth;
    }
    m_layout.width = row->width;
    m_layout.height = row->height;
    if ((m_layout.lumaPitch != kAllOnes && m_layout.lumaPitch % 16 != 0) ||
        (m_layout.chromaPitch != kAllOnes && m_layout.chromaPitch % 16 != 0))
        return Fail(ERROR_INVALID_INPUT_ALIGNMENT);
    if (m_layout.lumaPitch == 0 || m_layout.chromaPitch == 0)
        return Fail(ERROR_INVALID_ARGUMENT_FOR_ENCODER_INIT);

    TVENCLib& lib = *m_library;
    int instanceSize = 0;
    if (lib.GetInstanceSize(&instanceSize) != TVENC_OK || instanceSize <= 0)
        return Fail(ERROR_FAILED_TO_CREATE_ENCODER);
    if (!m_instance.Resize(uint64_t(instanceSize)))
        return Fail(ERROR_NOT_ENOUGH_RESOURCES);
    uint32_t code;
    if (m_useLookAhead) {
        const std::string folder = util::directory_of(lib.path);
        code = lib.LookAheadCreateInstance(Handle(), uint32_t(instanceSize), row->libraryKind == 0 ? 1 : 0,
                                           folder.c_str());
    } else {
        code = lib.CreateInstance(Handle(), uint32_t(instanceSize));
    }
    if (code != TVENC_OK) {
        m_instance.Free();
        return Fail(ERROR_FAILED_TO_CREATE_ENCODER);
    }
    if (lib.Initialize(Handle(), row->formatType, row->formatVariant) != TVENC_OK)
        return Fail(ERROR_FAILED_TO_CREATE_ENCODER);

    tagTVENC_BASIC_PARAM basic{};
    if (lib.GetBasicParam(Handle(), &basic) != TVENC_OK)
        return Fail(ERROR_FAILED_TO_CREATE_ENCODER);
    basic.width = int32_t(row->width);
    basic.height = int32_t(row->height);
    basic.frameDuration = int32_t(row->rateDenominator);
    basic.timeScale = int32_t(row->rateNumerator);
    const uint32_t variant = row->formatVariant;
    if (variant == 545 || variant == 546 || variant == 593 || (variant == 547 && row->bitRate == 60000000))
        basic.bitRate = int32_t(row->bitRate);
    m_clockSeconds = 0;
    m_clockTicks = 0;
    m_ticksPerSecond = row->rateNumerator;
    m_secondsStep = 0;
    m_ticksStep = row->progressive ? row->rateDenominator : row->rateDenominator / 2;
    m_frameDuration[0] = row->rateNumerator;
    m_frameDuration[1] = 0;
    m_frameDuration[2] = row->rateDenominator;
    m_frameDuration[3] = row->rateNumerator;
    if (lib.SetBasicParam(Handle(), &basic) != TVENC_OK)
        return Fail(ERROR_FAILED_TO_CREATE_ENCODER);

    tagTVENC_ENC_PARAM enc{};
    if (lib.GetEncParam(Handle(), &enc) != TVENC_OK)
        return Fail(ERROR_FAILED_TO_CREATE_ENCODER);
    if (row->gopLength != 1) {
        const uint32_t ratio = row->rateNumerator / row->rateDenominator;
        const bool whole = row->rateNumerator % row->rateDenominator == 0;
        enc.gopTicks = (whole && (ratio == 25 || ratio == 50)) ? 115200 : 120120;
    }
    if (lib.SetEncParam(Handle(), &enc) != TVENC_OK)
        return Fail(ERROR_FAILED_TO_CREATE_ENCODER);

    std::vector<tagTVENC_EX_PARAM> entries;
    entries.push_back(Entry(TVENC_EXP_LEVEL_IDC, row->level));
    if (row->height == 720 && row->gopLength != 1)
        entries.push_back(Entry(TVENC_EXP_15764, 0));
    if (size >= sizeof(BasicControl))
        std::memcpy(&m_smartRendering, m_control + offsetof(BasicControl, smartRendering), sizeof m_smartRendering);
    else
        m_smartRendering = DefaultSmartRendering;
    const int smart = AppendSmartRendering(m_smartRendering, row->rateNumerator, c.bitDepth, entries);
    if (smart != OK)
        return Fail(smart);
    m_parallelEncoding = size >= 55 ? c.parallelEncoding != 0 : false;
    m_threadCount = size >= 60 ? c.threadCount : 2;
    const int threads = AppendThreadCount(m_parallelEncoding, std::thread::hardware_concurrency(), row->formatType,
                                          m_threadCount, entries);
    if (threads != OK)
        return Fail(threads);

    uint32_t signal[6] = {0, 0, 0, 0, 0, 0};
    signal[1] = (size >= 53 && c.fullRange != 0) ? 1 : 0;
    const uint32_t choice = size >= 52 ? c.colourDescription : 0;
    static const uint32_t kDescriptions[5][3] = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {1, 11, 1}, {9, 14, 9}};
    if (choice > 4)
        return Fail(ERROR_INVALID_ARGUMENT_FOR_ENCODER_INIT);
    if (choice != 0) {
        signal[2] = 1;
        signal[3] = kDescriptions[choice][0];
        signal[4] = kDescriptions[choice][1];
        signal[5] = kDescriptions[choice][2];
    }
    entries.push_back(Entry(TVENC_EXP_VIDEO_SIGNAL_TYPE, uint64_t(reinterpret_cast<uintptr_t>(signal))));
    if (row->gopLength != 1 && (m_isLongGopS || reinitialise))
        entries.push_back(Entry(TVENC_EXP_16655, 1));
    if (m_isLongGopS)
        entries.push_back(Entry(TVENC_EXP_641, 0));
    entries.push_back(Entry(TVENC_EXP_47024, 1));
    if (reinitialise && row->gopLength != 1) {
        entries.push_back(Entry(TVENC_EXP_56606, 0));
        entries.push_back(Entry(TVENC_EXP_10576, uint32_t(passNumber)));
        entries.push_back(Entry(TVENC_EXP_56601, uint32_t(passNumber + 80)));
    }
    if (lib.SetExParam(Handle(), entries.data(), int(entries.size())) != TVENC_OK)
        return Fail(ERROR_FAILED_TO_CREATE_ENCODER);

    int heapSize = 0;
    if (lib.GetHeapSize(Handle(), &heapSize) != TVENC_OK || heapSize < 0)
        return Fail(ERROR_FAILED_TO_CREATE_ENCODER);
    // A library that needs no heap is booted without one.
    if (!m_heap.Resize(uint64_t(heapSize)))
        return Fail(ERROR_NOT_ENOUGH_RESOURCES);
    if (lib.Bootup(Handle(), heapSize ? m_heap.memory : nullptr, uint32_t(heapSize)) != TVENC_OK)
        return Fail(ERROR_FAILED_TO_CREATE_ENCODER);
    tagTVENC_RUNTIME_INFO info{};
    if (lib.GetRuntimeInfo(Handle(), &info) != TVENC_OK)
        return Fail(ERROR_FAILED_TO_CREATE_ENCODER);
    m_maxAccessUnitBytes = info.streamBufferBytes;

    m_initialised = true;
    m_endPointSet = false;
    m_inputFrameHeld = false;
    m_pictureIndexState = PictureIndexState{};
    return Fail(OK);
}

void EncoderContext::DeInitialise()
{
    int result = OK;
    if (m_initialised && !m_endPointSet)
        result = SetEndPointStep();
    if (m_instance.memory) {
        m_initialised = false;
        uint32_t code = m_library ? m_library->ReleaseInstance(Handle()) : TVENC_ERR_NULL_HANDLE;
        m_instance.Free();
        if (code != TVENC_OK)
            result = ERROR_UNEXPECTED;
    }
    m_library.reset();
    m_initialised = false;
    m_spsById.clear();
    m_ppsById.clear();
    m_decoderConfig.reset();
    m_lastResult = result;
}

int EncoderContext::SetEndPointStep()
{
    if (m_endPointSet)
        return OK;
    m_endPointSet = true;
    return m_library->SetEndPoint(Handle()) != TVENC_OK ? WARNING_ENCODING_COMPLETE : OK;
}

bool EncoderContext::CanEncodePicture()
{
    if (!m_initialised)
        return false;
    int count = 0;
    if (m_library->GetNumFrameForInput(Handle(), &count) != TVENC_OK)
        return false;
    return count >= 1 || m_inputFrameHeld;
}

int EncoderContext::TakeInputFrame()
{
    if (!m_inputFrameHeld) {
        if (m_library->GetFrameForInput(Handle(), &m_inputFrame, 1) != TVENC_OK)
            return ERROR_NOT_ENOUGH_RESOURCES;
        m_inputFrameHeld = true;
    }
    return OK;
}

void EncoderContext::HandBackInputFrame()
{
    m_library->CancelFrameEncode(Handle(), &m_inputFrame);
    m_inputFrameHeld = false;
}

int EncoderContext::WaitUntilCanEncodePicture()
{
    if (!m_initialised)
        return Fail(ERROR_ENCODER_NOT_CREATED);
    return Fail(TakeInputFrame());
}

int EncoderContext::CollectSeiPayloads(PictureAttributes* attributes, std::vector<tagTVENC_SEI_PAYLOAD>& records)
{
    if (attributes && attributes->size >= 16) {
        if (attributes->size < 24)
            return ERROR_INVALID_PICTURE_PARAMETERS;
        const void* const* payloads = attributes->seiPayloads;
        const uint32_t* sizes = attributes->seiPayloadSizes;
        size_t i = 0;
        for (; payloads && payloads[i]; ++i) {
            if (!sizes || sizes[i] == 0)
                return ERROR_INVALID_PICTURE_PARAMETERS; // the size list ends early
            if (sizes[i] > kMaxPayloadBytes)
                return ERROR_INVALID_PICTURE_PARAMETERS;
            const uint8_t* bytes = static_cast<const uint8_t*>(payloads[i]);
            if (sizes[i] >= 16 && std::memcmp(bytes, SmartRenderingPayloadUuid, 16) == 0)
                continue; // the library writes its own
            tagTVENC_SEI_PAYLOAD record{};
            record.length = sizes[i];
            std::memcpy(record.data, bytes, sizes[i]);
            records.push_back(record);
        }
        if (sizes && sizes[i] != 0)
            return ERROR_INVALID_PICTURE_PARAMETERS; // the size list goes on
    }
    const bool ownPayload = m_profile.gopLength != 1;
    // The options carry four payload records; the library's own takes one.
    if (records.size() + (ownPayload ? 1 : 0) > kMaxSeiRecords)
        return ERROR_INVALID_PICTURE_PARAMETERS;
    if (ownPayload) {
        tagTVENC_SEI_PAYLOAD record{};
        record.length = 22;
        std::memcpy(record.data, SmartRenderingPayloadUuid, 16);
        std::memcpy(record.data + 16, "SRID", 4);
        record.data[20] = BitRateClassCode(m_profile.bitRate, m_profile.profile);
        record.data[21] = m_profile.profile == 122 ? 17 : 16;
        records.push_back(record);
    }
    return OK;
}

int EncoderContext::SubmitPicture(const void* luma, unsigned lumaSize, const void* cb, unsigned cbSize,
                                  const void* cr, unsigned crSize, PictureAttributes* attributes)
{
    const auto address = [](const void* p) { return reinterpret_cast<uintptr_t>(p); };
    if (address(luma) % 16 || address(cb) % 16)
        return ERROR_INVALID_INPUT_ALIGNMENT;
    if (address(cr) % 16 && address(cr) != address(cb) + 2)
        return ERROR_INVALID_INPUT_ALIGNMENT;
    const int taken = TakeInputFrame();
    if (taken != OK)
        return taken;

    int frameBits, chromaFormat;
    switch (m_inputFrame.format >> 16) {
    case 0x8201: frameBits = 10; chromaFormat = 2; break;
    case 0x8001: frameBits = 10; chromaFormat = 4; break;
    case 0x0300: frameBits = 8; chromaFormat = 2; break;
    case 0x0100: frameBits = 8; chromaFormat = 4; break;
    default: HandBackInputFrame(); return ERROR_INVALID_INPUT_PIXEL_FORMAT;
    }
    if (uint32_t(m_inputFrame.height) < m_profile.height) {
        HandBackInputFrame();
        return ERROR_INVALID_INPUT_PIXEL_FORMAT;
    }
    bool filled = false;
    try {
        filled = FillInputFrame(m_layout, frameBits, chromaFormat, m_inputFrame, luma, cb, cr, lumaSize, cbSize,
                                crSize);
    } catch (const util::assertion_failure&) {
        filled = false; // a frame layout without chroma planes: refused like any other
    }
    if (!filled) {
        HandBackInputFrame();
        return ERROR_INVALID_INPUT_PIXEL_FORMAT;
    }

    tagTVENC_PIC_TIMING timing{};
    auto advance = [&] {
        m_clockSeconds += m_secondsStep;
        m_clockTicks += m_ticksStep;
        while (m_clockTicks >= m_ticksPerSecond) {
            m_clockTicks -= m_ticksPerSecond;
            m_clockSeconds += 1;
        }
    };
    timing.seconds0 = m_clockSeconds;
    timing.ticks0 = m_clockTicks;
    timing.timeScale0 = m_ticksPerSecond;
    timing.pictureNumber[0] = m_picturesSubmitted;
    advance();
    if (!m_profile.progressive) {
        timing.seconds1 = m_clockSeconds;
        timing.ticks1 = m_clockTicks;
        timing.timeScale1 = m_ticksPerSecond;
        timing.pictureNumber[1] = m_picturesSubmitted;
        timing.structure = 1;
        advance();
    }

    std::vector<tagTVENC_SEI_PAYLOAD> records;
    const int sei = CollectSeiPayloads(attributes, records);
    if (sei != OK) {
        HandBackInputFrame();
        return sei;
    }
    tagTVENC_PIC_OPTION options{};
    options.qp = -999;
    options.qp1 = -999;
    options.seiCount = uint32_t(records.size());
    for (size_t i = 0; i < records.size(); ++i)
        options.sei[i] = &records[i];

    if (m_library->FrameEncode(Handle(), &m_inputFrame, &timing, &options) != TVENC_OK)
        return ERROR_ENCODING_FRAME;
    ++m_picturesSubmitted;
    m_inputFrameHeld = false;
    return OK;
}

int EncoderContext::SetLastPicture()
{
    if (!m_initialised)
        return Fail(ERROR_ENCODER_NOT_CREATED);
    if (m_endPointSet)
        return OK;
    const int result = SetEndPointStep();
    if (result != OK)
        return Fail(result);
    return OK;
}

int EncoderContext::EncodePicture(const void* luma, unsigned lumaSize, const void* cb, unsigned cbSize,
                                  const void* cr, unsigned crSize, bool lastPicture, void* output,
                                  unsigned& outputSize, PictureAttributes* attributes)
{
    if (!m_initialised)
        return Fail(ERROR_ENCODER_NOT_CREATED);
    if (m_submitOnly) {
        int count = 0;
        m_library->GetNumFrameForInput(Handle(), &count);
        const int submitted = SubmitPicture(luma, lumaSize, cb, cbSize, cr, crSize, attributes);
        if (submitted != OK)
            m_lastResult = submitted;
        // The output thread writes the last result too: this picture's own
        // result is what the feeding thread is told.
        if (!lastPicture)
            return submitted;
        return Fail(SetEndPointStep());
    }

    int count = 0;
    if (m_library->GetNumFrameForInput(Handle(), &count) != TVENC_OK || count < 1)
        return Fail(ERROR_NOT_ENOUGH_RESOURCES);
    const int submitted = SubmitPicture(luma, lumaSize, cb, cbSize, cr, crSize, attributes);
    if (submitted != OK)
        return Fail(submitted);
    if (lastPicture && SetEndPointStep() != OK)
        m_lastResult = WARNING_ENCODING_COMPLETE;
    const int waited = WaitForEncodedPicture(1);
    if (waited != OK) {
        outputSize = 0;
        return waited;
    }
    return GetEncodedPicture(output, outputSize, false);
}

bool EncoderContext::IsEncodedPictureAvailable()
{
    if (!m_initialised)
        return false;
    if (m_resultPending == 0 && m_result.streamCount != 0)
        return true;
    tagTVENC_RESULT record{};
    const uint32_t code = m_library->GetResult(Handle(), &record, 0);
    m_resultPending = code;
    m_result = record;
    return code == TVENC_OK && record.streamCount != 0;
}

int EncoderContext::WaitForEncodedPicture(int mode)
{
    if (!m_initialised)
        return Fail(ERROR_ENCODER_NOT_CREATED);
    if (!(m_resultPending == 0 && m_result.streamCount != 0)) {
        tagTVENC_RESULT record{};
        const uint32_t code = m_library->GetResult(Handle(), &record, mode);
        m_resultPending = code;
        m_result = record;
    }
    if (m_resultPending == 0 && m_result.streamCount != 0)
        return Fail(OK);
    if (IsEncodingError(m_resultPending))
        return Fail(ERROR_ENCODING_FRAME);
    if (m_result.status != 2 && !m_endPointSet)
        return Fail(WARNING_ENCODING_BUSY);
    return Fail(WARNING_ENCODING_COMPLETE);
}

int EncoderContext::GetEncodedPicture(void* output, unsigned& size, bool collecting)
{
    if (!m_initialised)
        return Fail(ERROR_ENCODER_NOT_CREATED);
    const uint32_t capacity = size;
    size = 0;
    ParameterSetStore* store = collecting ? &ParameterSetCache()[CacheKey()] : nullptr;
    const int units = m_profile.progressive ? 1 : 2;
    uint8_t* out = static_cast<uint8_t*>(output);
    for (int unit = 0; unit < units; ++unit) {
        if (!(m_resultPending == 0 && m_result.streamCount != 0)) {
            tagTVENC_RESULT record{};
            const uint32_t code = m_library->GetResult(Handle(), &record, unit == 0 ? 0 : 2);
            m_resultPending = code;
            m_result = record;
            if (!m_initialised)
                return Fail(ERROR_ENCODER_NOT_CREATED);
        }
        if (m_resultPending != 0 || m_result.streamCount == 0) {
            size = 0;
            if (IsEncodingError(m_resultPending))
                return Fail(ERROR_ENCODING_FRAME);
            if (m_result.status != 2)
                return Fail(WARNING_ENCODING_BUSY);
            return Fail(WARNING_ENCODING_COMPLETE);
        }
        const tagTVENC_RESULT record = m_result;
        m_resultPending = 1;
        uint32_t bytes = capacity - size;
        const int copied = CopyAccessUnit(record, out ? out + size : nullptr, bytes, unit == 0, collecting, store);
        if (copied != OK) {
            if (copied == ERROR_INVALID_BITSTREAM_BUFFER_SIZE && bytes == kAllOnes) {
                // Nothing was taken: the unit and its result wait for a larger buffer.
                m_resultPending = 0;
                m_result = record;
                bytes = 0;
            }
            return Fail(copied);
        }
        size += bytes;
    }
    return Fail(OK);
}

int EncoderContext::CopyAccessUnit(const tagTVENC_RESULT& record, uint8_t* output, uint32_t& bytes,
                                   bool firstUnit, bool collecting, ParameterSetStore* store)
{
    TVENCLib& lib = *m_library;
    const uint32_t capacity = bytes;
    const bool nalMode = m_isLongGopS || collecting;
    bytes = 0;
    if (!nalMode && (!output || m_maxAccessUnitBytes > capacity)) {
        bytes = kAllOnes; // marks "nothing taken" for the caller
        return ERROR_INVALID_BITSTREAM_BUFFER_SIZE;
    }

    tagTVENC_AU_INFO info{};
    uint32_t nalCount = 0;
    if (record.auInfoCount > 0) {
        if (firstUnit || nalMode) {
            if (lib.GetAuInfo(Handle(), &info) != TVENC_OK)
                return ERROR_ENCODING_FRAME;
            nalCount = info.words[TVENC_AU_NAL_COUNT / 4];
            if (firstUnit) {
                const uint32_t* w = info.words;
                IndexTime presented{w[TVENC_AU_PRESENTATION_TIME / 4], w[TVENC_AU_PRESENTATION_TIME / 4 + 1],
                                    w[TVENC_AU_PRESENTATION_TIME / 4 + 2]};
                const IndexTime unmoved = presented;
                if (m_profile.gopLength > 1) {
                    presented.seconds -= m_frameDuration[1];
                    if (presented.ticks < m_frameDuration[2]) {
                        presented.ticks += presented.timeScale;
                        presented.seconds -= 1;
                    }
                    presented.ticks -= m_frameDuration[2];
                }
                const IndexTime decoded{w[TVENC_AU_DECODING_TIME / 4], w[TVENC_AU_DECODING_TIME / 4 + 1],
                                        w[TVENC_AU_DECODING_TIME / 4 + 2]};
                const IndexTime frame{m_frameDuration[1], m_frameDuration[2], m_frameDuration[3]};
                UpdatePictureIndexEntry(m_pictureIndexState, w[TVENC_AU_PICTURE_TYPE / 4], presented, decoded, frame,
                                        w[TVENC_AU_SEQUENCE_HEADER / 4] != 0, m_temporalOffset, m_keyFrameOffset,
                                        m_pictureFlags);
                m_pictureNumber = uint32_t(unmoved.value() / m_profile.rateDenominator);
            }
        } else if (lib.CancelAuInfo(Handle()) != TVENC_OK) {
            return ERROR_ENCODING_FRAME;
        }
    } else if (nalMode) {
        return ERROR_ENCODING_FRAME;
    }
    if (record.localDecodedCount > 0 && lib.CancelLocalDecodedFrame(Handle()) != TVENC_OK)
        return ERROR_ENCODING_FRAME;
    if (record.streamCount == 0)
        return ERROR_ENCODING_FRAME;

    if (nalMode) {
        if (!output) {
            lib.CancelStream(Handle());
            return ERROR_INVALID_BITSTREAM_BUFFER_SIZE;
        }
        uint32_t written = 0;
        for (uint32_t n = 0; n < nalCount; ++n) {
            tagTVENC_NALU_INFO nal{};
            if (lib.GetNaluInfo(Handle(), &nal) != TVENC_OK)
                return ERROR_ENCODING_FRAME;
            if (nal.nalUnitType == 7 || nal.nalUnitType == 8) {
                uint8_t scratch[512];
                tagTVENC_STREAM_BUFFER buffer{scratch, sizeof scratch};
                if (lib.GetStream(Handle(), &buffer) != TVENC_OK)
                    return ERROR_ENCODING_FRAME;
                const int64_t id = ReadUnsignedExpGolomb(scratch, buffer.size, nal.nalUnitType == 7 ? 4 : 1);
                if (id < 0) {
                    lib.CancelStream(Handle());
                    return ERROR_ENCODING_FRAME;
                }
                auto& byId = nal.nalUnitType == 7 ? m_spsById : m_ppsById;
                if (byId.find(uint32_t(id)) == byId.end()) {
                    auto copy = std::make_shared<util::byte_buffer>();
                    copy->append(scratch, scratch + buffer.size);
                    byId.emplace(uint32_t(id), copy);
                    if (store) {
                        const bool added = nal.nalUnitType == 7
                                               ? store->AddSequenceParameterSet(scratch, int(buffer.size))
                                               : store->AddPictureParameterSet(scratch, int(buffer.size));
                        if (!added)
                            return ERROR_INITIALISING_PPS_SPS_DATA;
                    }
                }
                continue;
            }
            if (capacity - written < 4) {
                lib.CancelStream(Handle());
                return ERROR_INVALID_BITSTREAM_BUFFER_SIZE;
            }
            tagTVENC_STREAM_BUFFER buffer{output + written + 4, capacity - written - 4};
            if (lib.GetStream(Handle(), &buffer) != TVENC_OK)
                return ERROR_ENCODING_FRAME;
            PutBigEndian32(output + written, buffer.size);
            written += 4 + buffer.size;
        }
        bytes = written;
    } else {
        tagTVENC_STREAM_BUFFER buffer{output, m_maxAccessUnitBytes};
        if (lib.GetStream(Handle(), &buffer) != TVENC_OK)
            return ERROR_ENCODING_FRAME;
        bytes = buffer.size;
    }
    ++m_picturesDelivered;
    return OK;
}

int EncoderContext::GetAVCParameters(AVCParameters& p)
{
    if (!m_initialised)
        return Fail(ERROR_ENCODER_NOT_CREATED);
    const uint64_t size = p.size;
    if (size >= 9) p.profileIdc = uint8_t(m_profile.profile);
    if (size >= 10) p.levelIdc = uint8_t(m_profile.level);
    if (size >= 11) p.constraintFlags = uint8_t(m_profile.constraint);
    if (size >= 16) p.maxBitRate = m_profile.maxBitRate;
    if (size >= 20) p.gopLength = m_profile.gopLength;
    const uint8_t* box = nullptr;
    uint32_t boxSize = 0;
    if (m_isLongGopS && !m_spsById.empty() && !m_ppsById.empty()) {
        if (!m_decoderConfig) {
            const auto sps = m_spsById;
            const auto pps = m_ppsById;
            auto built = std::make_shared<util::byte_buffer>();
            BuildDecoderConfigurationBox(uint8_t(m_profile.profile), uint8_t(m_profile.constraint),
                                         uint8_t(m_profile.level), sps, pps, *built);
            m_decoderConfig = built;
        }
        box = m_decoderConfig->data();
        boxSize = uint32_t(m_decoderConfig->size());
    }
    if (size >= 32) p.decoderConfiguration = box;
    if (size >= 36) p.decoderConfigurationSize = boxSize;
    return Fail(OK);
}

int EncoderContext::GetPictureParameters(AVCPictureParameters& p)
{
    if (!m_initialised)
        return Fail(ERROR_ENCODER_NOT_CREATED);
    if (m_picturesDelivered == 0)
        return Fail(WARNING_ENCODING_BUSY);
    if (p.size >= 9) p.temporalOffset = int8_t(m_temporalOffset);
    if (p.size >= 10) p.keyFrameOffset = int8_t(m_keyFrameOffset);
    if (p.size >= 11) p.flags = m_pictureFlags;
    if (p.size >= 16) p.pictureNumber = m_pictureNumber;
    return OK;
}

int EncoderContext::GetMinimumRenderingDurationInTick(int32_t& ticks, int table, int rowCode, int c, int d, int e,
                                                      int f)
{
    static const int32_t kTable0[4][11] = {
        {180000, 180000, 180000, 180000, 180000, 270000, 360000, 360000, 540000, 540000, 540000},
        {180000, 180000, 270000, 270000, 270000, 270000, 270000, 360000, 360000, 540000, 540000},
        {270000, 270000, 270000, 360000, 360000, 360000, 360000, 360000, 450000, 540000, 630000},
        {180000, 180000, 180000, 180000, 180000, 180000, 180000, 270000, 360000, 450000, 630000}};
    static const int32_t kTable1[3][11] = {
        {360000, 450000, 450000, 450000, 450000, 450000, 630000, 720000, 720000, 720000, 810000},
        {450000, 540000, 540000, 630000, 630000, 720000, 720000, 720000, 720000, 720000, 810000},
        {360000, 450000, 450000, 540000, 540000, 540000, 630000, 720000, 720000, 720000, 810000}};
    if (!m_initialised)
        return Fail(ERROR_ENCODER_NOT_CREATED);
    bool error = false;
    auto inRange = [](int v) { return v >= 1 && v <= 90000; };
    if (!inRange(c) || !inRange(d) || (e != -1 && !inRange(e)) || (f != -1 && !inRange(f))) {
        ticks = 810000;
        error = true;
    }
    int row = 0;
    if (table == 0) {
        switch (rowCode) {
        case 5: row = 0; break;
        case 7: row = 1; break;
        case 8: row = 2; break;
        case 9: row = 3; break;
        default: error = true; break;
        }
    } else if (table == 1) {
        if (rowCode >= 1 && rowCode <= 3)
            row = rowCode - 1;
        else
            error = true;
    } else {
        error = true;
    }
    const int64_t diff = int64_t(f) - d;
    static const int64_t kBounds[] = {-45000, -22500, -7500, -2500, 0, 2500, 7500, 22500, 45000, 67500};
    int column = 10;
    for (int i = 0; i < 10; ++i) {
        if (diff <= kBounds[i]) {
            column = i;
            break;
        }
    }
    if (table == 0)
        ticks = kTable0[row][column];
    else if (table == 1)
        ticks = kTable1[row][column];
    else
        return Fail(ERROR_CALCULATING_MIN_RENDER_TICK);
    if (error)
        return Fail(ERROR_CALCULATING_MIN_RENDER_TICK);
    return OK;
}

namespace {

// A mid-grey picture straight into the frame: parameter sets do not depend
// on the picture.
void FillGrey(const tagTVENC_INPUT_FRAME& f, int frameBits, int chromaFormat)
{
    const uint32_t lines = uint32_t(f.height);
    const uint32_t chromaLines = chromaFormat == 2 ? lines : lines / 2;
    if (frameBits == 10) {
        auto fill16 = [](void* plane, uint64_t samples) {
            uint16_t* p = static_cast<uint16_t*>(plane);
            std::fill(p, p + samples, uint16_t(512));
        };
        fill16(f.plane0, uint64_t(f.pitch0) * lines);
        fill16(f.plane1, uint64_t(f.pitch1) * chromaLines);
    } else {
        std::memset(f.plane0, 127, uint64_t(f.pitch0) * lines);
        std::memset(f.plane1, 128, uint64_t(f.pitch1) * chromaLines);
        std::memset(f.plane2, 128, uint64_t(f.pitch1) * chromaLines);
    }
}

} // namespace

int EncoderContext::PrimeParameterSets(ParameterSetStore& store)
{
    (void)store;
    BasicControl control;
    std::memcpy(&control, m_control, sizeof control);
    for (int pass = 0; pass < 10; ++pass) {
        if (Initialise(m_formatIndex, &control, true, pass) != OK)
            return ERROR_INITIALISING_PPS_SPS_DATA;
        TVENCLib& lib = *m_library;
        if (lib.GetFrameForInput(Handle(), &m_inputFrame, 1) != TVENC_OK)
            return ERROR_ENCODING_FRAME;
        int frameBits, chromaFormat;
        switch (m_inputFrame.format >> 16) {
        case 0x8201: frameBits = 10; chromaFormat = 2; break;
        case 0x8001: frameBits = 10; chromaFormat = 4; break;
        case 0x0300: frameBits = 8; chromaFormat = 2; break;
        case 0x0100: frameBits = 8; chromaFormat = 4; break;
        default: lib.CancelFrameEncode(Handle(), &m_inputFrame); return ERROR_INVALID_INPUT_PIXEL_FORMAT;
        }
        if (uint32_t(m_inputFrame.height) < m_profile.height) {
            lib.CancelFrameEncode(Handle(), &m_inputFrame);
            return ERROR_INVALID_INPUT_PIXEL_FORMAT;
        }
        FillGrey(m_inputFrame, frameBits, chromaFormat);
        tagTVENC_PIC_TIMING timing{};
        timing.timeScale0 = kTimeScale240k;
        if (!m_profile.progressive) {
            timing.timeScale1 = kTimeScale240k;
            timing.pictureNumber[0] = timing.pictureNumber[1] = m_picturesSubmitted;
            timing.structure = 1;
        }
        tagTVENC_PIC_OPTION options{};
        if (lib.FrameEncode(Handle(), &m_inputFrame, &timing, &options) != TVENC_OK)
            return Fail(ERROR_ENCODING_FRAME);
        if (lib.SetEndPoint(Handle()) != TVENC_OK)
            return Fail(ERROR_ENCODING_FRAME);
        m_endPointSet = true;
        std::vector<uint8_t> buffer;
        try {
            buffer.resize(m_maxAccessUnitBytes);
        } catch (const std::bad_alloc&) {
            util::Assert(false, "successful allocation");
        }
        WaitForEncodedPicture(2);
        unsigned size = unsigned(buffer.size());
        const int copied = GetEncodedPicture(buffer.data(), size, true);
        if (copied != OK && copied != WARNING_ENCODING_COMPLETE)
            return copied;
    }
    return Initialise(m_formatIndex, &control, false, 0);
}

ParameterSetKey EncoderContext::CacheKey() const
{
    BasicControl c{};
    const uint64_t size = ControlSize();
    std::memcpy(&c, m_control, std::min<uint64_t>(size, sizeof c));
    return ParameterSetKey{m_formatIndex, size >= 52 ? c.colourDescription : 0,
                           size >= 53 ? uint32_t(c.fullRange != 0) : 0};
}

int EncoderContext::GetSPSPPSDataset(SPSPPSset& sets)
{
    if (!m_initialised)
        return Fail(ERROR_ENCODER_NOT_CREATED);
    if (!m_isLongGopS)
        return Fail(WARNING_GET_PPS_SPS_FOR_XAVC_S_ONLY);
    auto& cache = ParameterSetCache();
    const ParameterSetKey key = CacheKey();
    if (cache.find(key) == cache.end()) {
        ParameterSetStore& store = cache[key];
        const int primed = PrimeParameterSets(store);
        m_lastResult = primed;
        if (primed != OK) {
            // A failed run leaves no half-filled store behind: the next call primes again.
            cache.erase(key);
            return Fail(ERROR_INITIALISING_PPS_SPS_DATA);
        }
    }
    const auto found = cache.find(key);
    if (found == cache.end())
        return Fail(ERROR_INITIALISING_PPS_SPS_DATA);
    found->second.CopyTo(sets);
    return OK;
}

} // namespace kuvo_xavc_encoder
