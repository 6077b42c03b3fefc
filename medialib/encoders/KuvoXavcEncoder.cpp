#include "encoders/KuvoXavcEncoder.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>

#include "KuvoXAVCEncoder.h"
#include "core/ThreadServices.h"
#include "params/IParameterList.h"
#include "params/ParamTypes.h"

using kuvo_xavc_encoder::AVCParameters;
using kuvo_xavc_encoder::AVCPictureParameters;
using kuvo_xavc_encoder::BasicControl;
using kuvo_xavc_encoder::SmartRenderingBlock;
using kuvo_xavc_encoder::SPSPPSset;

namespace {

// A picture is handed over by address: the submit functions cut it into
// planes without copying.
int SubmitPackedPicture(KuvoXAVCEncoderImpl& e, const uint8_t* picture, uint32_t size, void** out, uint32_t* outSize)
{
    unsigned n = outSize ? *outSize : 0;
    const int r = e.LibraryObject()->EncodePicture(picture, size, nullptr, 0, nullptr, 0, false,
                                                   out ? *out : nullptr, n, nullptr);
    if (outSize)
        *outSize = n;
    return r;
}

int SubmitPlanar420Picture(KuvoXAVCEncoderImpl& e, const uint8_t* picture, uint32_t size, void** out,
                           uint32_t* outSize)
{
    const uint32_t y = static_cast<uint32_t>(2u * size) / 3u;
    const uint32_t q = size / 6u;
    unsigned n = outSize ? *outSize : 0;
    const int r = e.LibraryObject()->EncodePicture(picture, y, picture + y, q, picture + y + q, q, false,
                                                   out ? *out : nullptr, n, nullptr);
    if (outSize)
        *outSize = n;
    return r;
}

int SubmitPlanar422Picture(KuvoXAVCEncoderImpl& e, const uint8_t* picture, uint32_t size, void** out,
                           uint32_t* outSize)
{
    const uint32_t y = size / 2u;
    const uint32_t q = size / 4u;
    unsigned n = outSize ? *outSize : 0;
    const int r = e.LibraryObject()->EncodePicture(picture, y, picture + y + q, q, picture + y, q, false,
                                                   out ? *out : nullptr, n, nullptr);
    if (outSize)
        *outSize = n;
    return r;
}

struct StaticTables
{
    std::map<int32_t, BasicControl> controls;
    std::map<int32_t, KuvoXAVCEncoderImpl::SubmitFunction> submit;
    std::map<int32_t, uint32_t> colour;
};

BasicControl ControlRow(uint32_t packing, uint32_t depth, std::initializer_list<uint32_t> layout)
{
    BasicControl c;
    std::memset(&c, 0, sizeof c);
    c.size = sizeof(BasicControl);
    c.inputContainer = packing;
    c.bitDepth = depth;
    c.lumaPitch = 0xFFFFFFFFu;
    c.chromaPitch = 0xFFFFFFFFu;
    uint32_t* words = &c.lumaStep;
    std::size_t i = 0;
    for (uint32_t w : layout)
        words[i++] = w;
    c.submitOnly = 0;
    c.colourDescription = 1;
    c.useLookAhead = 1;
    c.parallelEncoding = 0;
    c.threadCount = 2;
    return c;
}

// Built once per process, safely when two encoders open at once.
const StaticTables& Tables()
{
    static const StaticTables tables = [] {
        StaticTables t;
        t.controls[4098] = ControlRow(2, 10, {0, 0, 0, 0, 0});
        t.controls[8192] = ControlRow(1, 8, {1, 1, 0, 0, 0});
        t.controls[4097] = ControlRow(1, 8, {2, 4, 1, 0, 2});
        t.controls[8199] = ControlRow(0, 10, {2, 2, 0, 0, 0});
        t.submit[4098] = SubmitPackedPicture;
        t.submit[4097] = SubmitPackedPicture;
        t.submit[8192] = SubmitPlanar420Picture;
        t.submit[8199] = SubmitPlanar422Picture;
        t.colour[4] = 1;
        t.colour[0x100000] = 4;
        t.colour[0x1000] = 2;
        t.colour[0x10000] = 2;
        t.colour[0x20000] = 2;
        return t;
    }();
    return tables;
}

int32_t IntSetting(IParameterList& list, const char16_t* key, int32_t missing)
{
    ParameterHandle p = list.FindParameter(key);
    if (!p)
        return missing;
    int32_t v = missing;
    list.GetIntValue(p, v);
    return v;
}

const char* Text(const char* text)
{
    return text ? text : "";
}

} // namespace

uint8_t* XavcFrameGroup::Append(const void* bytes, uint32_t length)
{
    if (!base || cursor + length >= base + capacity)
        return nullptr;
    std::memcpy(cursor, bytes, length);
    uint8_t* copy = cursor;
    cursor += length;
    return copy;
}

uint32_t PictureTypeFromParameters(const void* pictureParameters)
{
    const uint8_t byte10 = static_cast<const uint8_t*>(pictureParameters)[10];
    switch (byte10 & 3) {
    case 0:
        return 0;
    case 2:
        return 1;
    case 3:
        return 2;
    default:
        std::printf("Unknown frame type encountered: 0x%02X\n", byte10);
        return 0;
    }
}

KuvoXAVCEncoderImpl::KuvoXAVCEncoderImpl(int32_t mode, int32_t profileClass, const std::vector<XavcFormatRow>& formats)
    : m_mode(mode), m_profileClass(profileClass), m_formats(&formats)
{
}

KuvoXAVCEncoderImpl::~KuvoXAVCEncoderImpl()
{
    StopWorker();
    if (m_library)
        m_library->DeInitialise();
    if (m_inFlight.load() != 0)
        std::printf("frames left in encoder: %llu\n", static_cast<unsigned long long>(m_inFlight.load()));
    if (m_destroy && m_library) {
        m_destroy(m_library);
        m_library = nullptr;
    }
    m_loader.Unload();
}

HRESULT KuvoXAVCEncoderImpl::GetEncodeOptions(EncodeOptions& options)
{
    options.optionWord = 1;
    return 0;
}

HRESULT KuvoXAVCEncoderImpl::Open(const EncodeOptions* options, const EncoderSettings& settings)
{
    if (!settings)
        return KU_E_INVALIDARG;
    if (!m_loader.IsLoaded()) {
        std::string message;
        if (!m_loader.Load("KuvoXAVCEncoder", message)) {
            std::printf("%s\n", message.c_str());
            return KU_E_ENCODER_MODULE;
        }
    }
    m_create = reinterpret_cast<Library* (*)()>(m_loader.GetSymbol("createKuvoXAVCEncoder"));
    if (!m_create) {
        std::printf(" not found createKuvoXavcEnc \n");
    } else {
        m_destroy = reinterpret_cast<void (*)(Library*)>(m_loader.GetSymbol("destroyKuvoXAVCEncoder"));
        if (!m_destroy)
            std::printf(" not found destroyKuvoXavcEnc \n");
    }
    if (!m_create || !m_destroy) {
        m_create = nullptr;
        m_destroy = nullptr;
        m_loader.Unload();
        return KU_E_ENCODER_MODULE;
    }
    m_library = m_create();
    if (!m_library)
        return KU_E_ENCODER_SETUP;
    std::printf("Kuvo XAVC Encoder version : %s\n", Text(m_library->GetVersion()));

    IParameterList& list = *settings;
    const int32_t formatId = GetXavcDataRateCode(settings);
    ParameterHandle pixelParam = list.FindParameter(u"EncoderPixelType");
    if (!pixelParam)
        return KU_E_ENCODER_SETUP;
    int32_t pixelIndex = 0;
    list.GetIntValue(pixelParam, pixelIndex);
    _KuString pixelLabel;
    list.GetStringAttribute(pixelParam, kAttrChoiceLabel, pixelLabel, static_cast<uint32_t>(pixelIndex));
    if (pixelLabel.empty())
        return KU_E_ENCODER_SETUP;
    const int32_t pixelType = std::atoi(std::string(pixelLabel.begin(), pixelLabel.end()).c_str());

    const StaticTables& tables = Tables();
    SmartRenderingBlock smart{40, -1, -1, -2, -2, -2, -2, -1000, 0};
    smart.reencodeSeconds = IntSetting(list, u"SRReEncodeSec", 0);
    smart.reencodeTicks = IntSetting(list, u"SRReEncodeTick", -1);
    smart.openingCpbDelayVcl = IntSetting(list, u"openingInitialCpbRemovalDelayVcl", -1);
    smart.openingCpbDelayNal = IntSetting(list, u"openingInitialCpbRemovalDelayNal", -1);
    smart.followerCpbDelayVcl = IntSetting(list, u"followerInitialCpbRemovalDelayVcl", -1);
    smart.followerCpbDelayNal = IntSetting(list, u"followerInitialCpbRemovalDelayNal", -1);
    smart.qp = -1000;
    smart.reserved = 0;

    const auto row = tables.controls.find(pixelType);
    if (row == tables.controls.end())
        return KU_E_INVALIDARG;
    BasicControl control = row->second;
    control.submitOnly = 1;
    control.smartRendering = smart;
    control.useLookAhead = 0;
    bool parallel = false;
    if (m_mode == 0 && list.FindParameter(u"AllowParallelEncode")) {
        parallel = true;
        control.parallelEncoding = 1;
        uint32_t workers = std::thread::hardware_concurrency() / 8;
        control.threadCount = workers < 2 ? 2 : workers;
        m_profileClass = 1;
    }
    if (m_mode == 1 && !parallel && list.FindParameter(u"VideoTwoPass")) {
        control.useLookAhead = 1;
        m_profileClass = 3;
    }
    const auto colour = tables.colour.find(IntSetting(list, u"OutputColorSpace", 0));
    if (colour != tables.colour.end())
        control.colourDescription = colour->second;

    unsigned streamBufferSize = 0;
    unsigned unused = 0;
    if (m_library->Initialise(static_cast<unsigned>(formatId), control, streamBufferSize, unused) != 0) {
        std::cerr << "Failed to initialize encoder; error='" << Text(m_library->GetLastError()) << "'\n";
        return KU_E_ENCODER_SETUP;
    }
    m_staging.resize(streamBufferSize);
    AVCParameters avc;
    std::memset(&avc, 0, sizeof avc);
    avc.size = sizeof avc;
    if (m_library->GetAVCParameters(avc) != 0) {
        std::cerr << "Failed to get AVC parameters from encoder; error='" << Text(m_library->GetLastError())
                  << "'\n";
        return KU_E_ENCODER_SETUP;
    }
    m_avcParameters.assign(reinterpret_cast<const uint8_t*>(&avc), reinterpret_cast<const uint8_t*>(&avc) + sizeof avc);
    if (m_mode == 2) {
        auto sets = std::make_unique<SPSPPSset>();
        std::memset(sets.get(), 0, sizeof(SPSPPSset));
        if (m_library->GetSPSPPSDataset(*sets) != 0) {
            std::cerr << Text(m_library->GetLastError()) << "'\n";
            return KU_E_ENCODER_SETUP;
        }
    }
    m_nominalBitRate = GetMaxBitRate(formatId);
    m_submit = tables.submit.at(pixelType);
    m_stop = false;
    m_workerEnded = false;
    m_worker = std::thread([this] { Worker(); });
    m_groupDelivery = options ? options->groupDelivery != 0 : false;
    return 0;
}

uint32_t KuvoXAVCEncoderImpl::PicturesPerGroup() const
{
    if (m_avcParameters.size() < 20)
        return 0;
    uint32_t g = 0;
    std::memcpy(&g, m_avcParameters.data() + 16, 4);
    return g;
}

HRESULT KuvoXAVCEncoderImpl::GetOutputBufferRequirements(uint32_t&, uint32_t&, uint32_t&)
{
    return KU_E_NOTIMPL;
}

HRESULT KuvoXAVCEncoderImpl::GetOutputBufferSize(uint32_t& size, uint32_t& alignment)
{
    uint32_t count = 0;
    return GetOutputBufferRequirements(size, alignment, count);
}

namespace {
constexpr uint32_t kGroupSlack = 4194304;
}

HRESULT Kuvo_Intra_XAVC_Encoder::GetOutputBufferRequirements(uint32_t& size, uint32_t& alignment, uint32_t& count)
{
    size = StagingSize();
    alignment = 16;
    count = 3;
    SetBufferSize(size);
    return 0;
}

HRESULT Kuvo_LongGOP_XAVC_Encoder::GetOutputBufferRequirements(uint32_t& size, uint32_t& alignment, uint32_t& count)
{
    const uint32_t g = PicturesPerGroup();
    const uint32_t r = static_cast<uint32_t>(NominalBitRate());
    size = g != 0 ? g * (StagingSize() + kGroupSlack) : 2u * (r / 8u);
    alignment = 16;
    count = 3;
    SetBufferSize(size);
    return 0;
}

HRESULT Kuvo_XAVCS_Encoder::GetOutputBufferRequirements(uint32_t& size, uint32_t& alignment, uint32_t& count)
{
    const uint32_t g = PicturesPerGroup();
    const uint32_t s = StagingSize();
    const uint32_t r = static_cast<uint32_t>(NominalBitRate());
    if (g != 0) {
        size = g * (s + kGroupSlack);
    } else {
        size = 2u * (r / 8u);
        if (s != 0)
            size = (size / (s + kGroupSlack) + 1u) * (s + kGroupSlack);
    }
    alignment = 16;
    count = 3;
    SetBufferSize(size);
    return 0;
}

HRESULT KuvoXAVCEncoderImpl::AddOutputBuffer(uint8_t* buffer, uint32_t size)
{
    if (!m_library || !m_library->IsInitialised())
        return KU_E_ENCODER_NOT_OPEN;
    uint32_t required = 0, alignment = 1, count = 0;
    const HRESULT hr = GetOutputBufferRequirements(required, alignment, count);
    if (hr < 0)
        return hr;
    if (size < required)
        return KU_E_BUFFER_TOO_SMALL;
    if (alignment > 1 && reinterpret_cast<uintptr_t>(buffer) % alignment != 0)
        return KU_E_BUFFER_ALIGNMENT;
    if (!m_buffers.Push({buffer, buffer, size}))
        return KU_E_BUFFER_QUEUE_FULL;
    return 0;
}

HRESULT KuvoXAVCEncoderImpl::EncodePicture(const uint8_t* picture, uint32_t size)
{
    if (!m_library || !m_submit)
        return KU_E_ENCODER_NOT_OPEN;
    const int wait = m_library->WaitUntilCanEncodePicture();
    if (wait != 0) {
        std::printf("Error waiting for encoder: %s\n", Text(m_library->GetError(wait)));
        return KU_E_PICTURE_REFUSED;
    }
    void* out = nullptr;
    uint32_t outSize = 0;
    if (m_submit(*this, picture, size, &out, &outSize) != 0) {
        std::cerr << Text(m_library->GetLastError()) << "\n";
        return KU_E_PICTURE_REFUSED;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_inFlight;
        m_pictureReady.notify_one();
    }
    return 0;
}

bool KuvoXAVCEncoderImpl::HasEncodedFrame()
{
    return !m_groupDelivery && (!m_pendingFrames.empty() || !m_groups.Empty());
}

HRESULT KuvoXAVCEncoderImpl::GetEncodedFrame(EncodedFrame& frame)
{
    if (m_groupDelivery)
        return KU_E_WRONG_DELIVERY;
    // Groups of several pictures are handed out one frame at a time.
    if (m_pendingFrames.empty()) {
        std::vector<EncodedFrame> group;
        if (!m_groups.Pop(group))
            return KU_E_NO_ENCODED_FRAME;
        m_pendingFrames.assign(group.rbegin(), group.rend());
    }
    if (m_pendingFrames.empty())
        return KU_E_NO_ENCODED_FRAME;
    frame = m_pendingFrames.back();
    m_pendingFrames.pop_back();
    return 0;
}

HRESULT KuvoXAVCEncoderImpl::GetEncodedFrameData(uint8_t*& data, int& size, int& pictureType)
{
    EncodedFrame frame;
    const HRESULT hr = GetEncodedFrame(frame);
    data = frame.data;
    size = static_cast<int>(frame.size);
    pictureType = static_cast<int>(frame.pictureType);
    return hr;
}

bool KuvoXAVCEncoderImpl::HasEncodedGroup()
{
    return m_groupDelivery && !m_groups.Empty();
}

HRESULT KuvoXAVCEncoderImpl::GetEncodedGroup(std::vector<EncodedFrame>& group)
{
    if (!m_groupDelivery)
        return KU_E_NO_ENCODED_FRAME;
    std::vector<EncodedFrame> popped;
    if (!m_groups.Pop(popped))
        return KU_E_NO_ENCODED_FRAME;
    group = std::move(popped);
    return 0;
}

HRESULT KuvoXAVCEncoderImpl::Finish(bool)
{
    if (!m_library)
        return KU_E_ENCODER_NOT_OPEN;
    if (m_library->SetLastPicture() != 0) {
        m_finished = true;
        return KU_E_FINISH_FAILED;
    }
    // Every mode waits until the worker has taken each picture back (or has
    // ended): a fixed pause could stop it with pictures still inside.
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_drained.wait(lock, [this] { return m_inFlight.load() == 0 || m_workerEnded.load(); });
    }
    const bool lost = m_workerEnded.load() && m_inFlight.load() != 0;
    StopWorker();
    if (lost) {
        // The worker ended on a library error: pictures will never come back.
        std::cerr << "encoder stopped with " << m_inFlight.load() << " pictures not encoded\n";
        m_finished = true;
        return KU_E_FINISH_FAILED;
    }
    if (m_current && !m_current->frames.empty()) {
        if (!m_groups.Push(m_current->frames)) {
            std::cerr << "comparessed frame queue is full\n";
            return KU_E_GROUP_QUEUE_FULL;
        }
        m_current.reset();
    }
    RaiseEvent(2);
    RaiseEvent(1);
    RaiseEvent(4);
    m_finished = true;
    return 0;
}

HRESULT KuvoXAVCEncoderImpl::TakeOutputBuffers(std::vector<EncodedFrame>& buffers)
{
    QueuedBuffer b;
    while (m_buffers.Pop(b)) {
        EncodedFrame f;
        f.data = b.write;
        f.size = b.size;
        buffers.push_back(f);
    }
    return 0;
}

HRESULT KuvoXAVCEncoderImpl::SetOutputCallback(std::function<void(const uint8_t*, int)> callback)
{
    callback = nullptr;
    return KU_E_NOTIMPL;
}

HRESULT KuvoXAVCEncoderImpl::SetEventCallback(std::function<void(int)> callback)
{
    m_eventCallback = std::move(callback);
    return 0;
}

HRESULT KuvoXAVCEncoderImpl::StopWorker()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
        m_pictureReady.notify_all();
    }
    if (m_worker.joinable())
        m_worker.join();
    m_worker = std::thread();
    return 0;
}

void KuvoXAVCEncoderImpl::RaiseEvent(int event)
{
    if (m_eventCallback)
        m_eventCallback(event);
}

bool KuvoXAVCEncoderImpl::TakeGroupBuffer(EncodedGroup& group)
{
    QueuedBuffer b;
    if (!m_buffers.Pop(b)) {
        std::cerr << "add buffer is not called from caller\n";
        SleepMilliseconds(10);
        if (m_finished) {
            std::cerr << "worker done\n";
            return false;
        }
        if (!m_buffers.Pop(b)) {
            // The library ran ahead of the caller's buffers: the group gets a
            // buffer of the encoder's own (kept until the encoder goes), so
            // that no picture is dropped.
            // Room for a whole picture and its parameter sets.
            const uint32_t size = (m_bufferSize ? m_bufferSize : static_cast<uint32_t>(m_staging.size())) + 65536u;
            m_ownBuffers.emplace_back(new uint8_t[size]);
            b = {m_ownBuffers.back().get(), m_ownBuffers.back().get(), size};
        }
    }
    group.cursor = b.write;
    group.base = b.base;
    group.capacity = b.size;
    return true;
}

void KuvoXAVCEncoderImpl::WorkerEnded()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_workerEnded = true;
    m_drained.notify_all();
}

void KuvoXAVCEncoderImpl::Worker()
{
    SetCurrentThreadName("KuvoXAVCEncoder:worker");
    constexpr int kCompleteRetries = 500; // 5 s
    int completeRetries = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_pictureReady.wait(lock, [this] { return m_inFlight.load() != 0 || m_stop.load(); });
        }
        if (m_stop)
            break;
        const int ready = m_library->WaitForEncodedPicture();
        if (ready < 0)
            break;
        if (ready == 3) {
            // After the last picture was marked the library may call the
            // stream complete while pictures are still on their way out:
            // wait for them a while rather than drop them.
            if (m_inFlight.load() == 0 || ++completeRetries > kCompleteRetries)
                break;
            SleepMilliseconds(10);
            continue;
        }
        if (ready > 0) {
            SleepMilliseconds(10);
            continue;
        }
        completeRetries = 0;
        unsigned size = static_cast<unsigned>(m_staging.size());
        if (m_library->GetEncodedPicture(m_staging.data(), size) != 0)
            break;
        AVCPictureParameters picture;
        std::memset(&picture, 0, sizeof picture);
        picture.size = sizeof picture;
        if (m_library->GetPictureParameters(picture) != 0)
            break;
        AVCParameters avc;
        std::memset(&avc, 0, sizeof avc);
        avc.size = sizeof avc;
        if (m_library->GetAVCParameters(avc) != 0) {
            std::cerr << "Failed to get AVC parameters from encoder for frame " << picture.pictureNumber
                      << "; error='" << Text(m_library->GetLastError()) << "'\n";
            break;
        }
        const uint32_t type = PictureTypeFromParameters(&picture);
        if (type == 0) {
            RaiseEvent(2);
            if (m_current && !m_current->frames.empty()) {
                if (!m_groups.Push(m_current->frames)) {
                    std::cerr << "compressed frame queue is full\n";
                    break;
                }
                m_current.reset();
                RaiseEvent(1);
            }
        }
        if (!m_current) {
            m_current = std::make_unique<EncodedGroup>();
            if (!TakeGroupBuffer(*m_current))
                break;
        }
        EncodedGroup& g = *m_current;
        EncodedFrame frame;
        frame.size = size;
        frame.pictureType = type;
        frame.data = g.Append(m_staging.data(), size);
        frame.extraSize = avc.decoderConfigurationSize;
        if (avc.decoderConfiguration && avc.decoderConfigurationSize) {
            frame.extraData =
                reinterpret_cast<uint64_t>(g.Append(avc.decoderConfiguration, avc.decoderConfigurationSize));
        }
        g.frames.push_back(frame);
        RaiseEvent(3);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            --m_inFlight;
            m_drained.notify_all();
        }
    }
    WorkerEnded();
}

Kuvo_Intra_XAVC_Encoder::Kuvo_Intra_XAVC_Encoder() : KuvoXAVCEncoderImpl(0, 0, IntraXavcFormats()) {}
Kuvo_LongGOP_XAVC_Encoder::Kuvo_LongGOP_XAVC_Encoder() : KuvoXAVCEncoderImpl(1, 2, LongGopXavcFormats()) {}
Kuvo_XAVCS_Encoder::Kuvo_XAVCS_Encoder() : KuvoXAVCEncoderImpl(2, 2, XavcSFormats()) {}

std::shared_ptr<IEncodeVideo> MakeKuvoIntraXavcEncoder()
{
    return std::make_shared<Kuvo_Intra_XAVC_Encoder>();
}

std::shared_ptr<IEncodeVideo> MakeKuvoLongGopXavcEncoder()
{
    return std::make_shared<Kuvo_LongGOP_XAVC_Encoder>();
}

std::shared_ptr<IEncodeVideo> MakeKuvoXavcSEncoder()
{
    return std::make_shared<Kuvo_XAVCS_Encoder>();
}
