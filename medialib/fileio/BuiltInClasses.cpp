#include "fileio/BuiltInClasses.h"

#include "core/GuidText.h"
#include "core/KuGuids.h"

namespace {

GUID Guid(const char* text)
{
    GUID guid{};
    StringToGuidNarrow(text, guid);
    return guid;
}

// Class ids of the formats, shared by the reader and renderer rows.
const GUID& WavReaderId() { static const GUID id = Guid("7E446748-D944-42AB-BB21-1E5942D6FB7F"); return id; }
const GUID& WavRendererId() { static const GUID id = Guid("9AD80030-9FD2-41F3-9BE7-040A565D83B8"); return id; }
const GUID& W64ReaderId() { static const GUID id = Guid("605F1174-83E4-4420-85A1-B5A4DC1EA028"); return id; }
const GUID& W64RendererId() { static const GUID id = Guid("3B30A8F4-FD3B-4162-9ED4-D33F5AA1F80E"); return id; }
const GUID& AiffReaderId() { static const GUID id = Guid("E7D220F5-66B5-43D9-8123-9EE632AFC763"); return id; }
const GUID& AiffRendererId() { static const GUID id = Guid("F05EE472-1234-4C6C-B40D-8D8B97A34BC7"); return id; }
const GUID& Mp3ReaderId() { static const GUID id = Guid("34574D42-2ED0-40FD-BF65-8E4849864FA9"); return id; }
const GUID& Mp3RendererId() { static const GUID id = Guid("1165D1D0-5D83-11E1-B276-ED064924019B"); return id; }
const GUID& FlacReaderId() { static const GUID id = Guid("F09CB4C7-ECA2-4164-BB87-D0DECAD03655"); return id; }
const GUID& FlacRendererId() { static const GUID id = Guid("0A4625BB-396A-4640-BAF9-110FB31AFECB"); return id; }
const GUID& OggReaderId() { static const GUID id = Guid("65BA858F-1E62-4356-8B72-DF882A22A500"); return id; }
const GUID& OggRendererId() { static const GUID id = Guid("EA034530-06E6-46D5-AB1E-DD344C7D87BE"); return id; }
const GUID& IpeReaderId() { static const GUID id = Guid("55A823D7-59F5-4D54-B027-62FC1BF041F2"); return id; }

BuiltInClassInfo Own(const char* name, const char* id, int32_t kinds, int32_t attribute,
                     std::vector<const char16_t*> typeIds, std::vector<const char16_t*> extensions,
                     const char16_t* displayName)
{
    const GUID guid = Guid(id);
    return {name, guid, guid, kinds, attribute, std::move(typeIds), std::move(extensions), displayName};
}

constexpr int32_t kAudio = 1;
constexpr int32_t kVideo = 2;
constexpr int32_t kAudioVideo = 3;
constexpr int32_t kImageSequence = 6;
constexpr int32_t kAnyKind = -1;

} // namespace

HRESULT BuiltInReadFileClass::Initialize(const std::shared_ptr<IPEVideoDecoderPool>&)
{
    return KU_S_OK;
}

HRESULT BuiltInReadFileClass::GetClassID(GUID* id)
{
    if (!id)
        return KU_E_POINTER;
    *id = m_info.classId;
    return KU_S_OK;
}

HRESULT BuiltInReadFileClass::GetRenderClassID(GUID* id)
{
    if (!id)
        return KU_E_POINTER;
    *id = m_info.partnerId;
    return KU_S_OK;
}

namespace {

void AppendFileTypes(const BuiltInClassInfo& from, FileTypeInfo& info)
{
    for (const char16_t* typeId : from.typeIds)
        info.typeIds.emplace_back(typeId);
    for (const char16_t* extension : from.extensions)
        info.extensions.emplace_back(extension);
    info.displayName = from.displayName;
}

} // namespace

HRESULT BuiltInReadFileClass::GetFileTypeInfo(FileTypeInfo& info)
{
    AppendFileTypes(m_info, info);
    return KU_S_OK;
}

bool BuiltInReadFileClass::CanRead(const uint8_t*, uint32_t, const _KuString&)
{
    return false;
}

bool BuiltInReadFileClass::ReservedSlot7(std::shared_ptr<void>)
{
    return false;
}

HRESULT BuiltInReadFileClass::OpenFile(std::shared_ptr<IKuReadFile>& out, const _KuString& path)
{
    return OpenFileWithPool(out, path, nullptr);
}

HRESULT BuiltInReadFileClass::OpenFileWithPool(std::shared_ptr<IKuReadFile>&, const _KuString&,
                                               std::shared_ptr<IBufferPool>)
{
    return KU_E_NOTIMPL;
}

HRESULT BuiltInRenderFileClass::GetClassID(GUID* id)
{
    if (!id)
        return KU_E_POINTER;
    *id = m_info.classId;
    return KU_S_OK;
}

HRESULT BuiltInRenderFileClass::GetReadClassID(GUID* id)
{
    if (!id)
        return KU_E_POINTER;
    *id = m_info.partnerId;
    return KU_S_OK;
}

HRESULT BuiltInRenderFileClass::GetCapabilities(const std::shared_ptr<IParameterList>& list)
{
    return list ? KU_E_NOTIMPL : KU_E_INVALIDARG;
}

HRESULT BuiltInRenderFileClass::GetFileTypeInfo(FileTypeInfo& info)
{
    AppendFileTypes(m_info, info);
    return KU_S_OK;
}

HRESULT BuiltInRenderFileClass::GetTemplates(std::vector<KuRenderTemplate>&)
{
    return KU_E_NOTIMPL;
}

HRESULT BuiltInRenderFileClass::MakeSettings(std::shared_ptr<IParameterList>&, const std::shared_ptr<IParameterList>&,
                                             int32_t)
{
    return KU_E_NOTIMPL;
}

HRESULT BuiltInRenderFileClass::CreateRenderFile(std::shared_ptr<IKuRenderFile>&, const std::vector<KuRenderTarget>&,
                                                 const std::vector<std::shared_ptr<IKuReadAudioStream>>&,
                                                 const std::vector<std::shared_ptr<IKuReadVideoStream>>&)
{
    return KU_E_NOTIMPL;
}

HRESULT BuiltInRenderFileClass::GetCompatibleAudioFormat(KuAudioRenderFormat&, const KuAudioRenderFormat&)
{
    return KU_E_NOTIMPL;
}

HRESULT BuiltInRenderFileClass::GetAudioFormats(std::vector<KuAudioRenderFormat>&)
{
    return KU_E_NOTIMPL;
}

HRESULT BuiltInRenderFileClass::GetFormatConstraints(std::shared_ptr<IKuFormatConstraints>&)
{
    return KU_E_NOTIMPL;
}

HRESULT BuiltInRenderFileClass::CreateAudioRenderFile(std::shared_ptr<IKuRenderFile>&, const _KuString&,
                                                      const KuAudioRenderFormat&, std::shared_ptr<IKuReadAudioStream>,
                                                      _KuString)
{
    return KU_E_NOTIMPL;
}

const std::vector<BuiltInClassInfo>& MediaReaderClasses()
{
    static const std::vector<BuiltInClassInfo> rows = {
        Own("M2TSReadFileClass", "13B21A7C-F4BA-4F88-B2F1-15862860EB8B", kAudioVideo, 2, {u"com.kuvo.m2ts"},
            {u"m2ts", u"ts", u"mts", u"m2t"}, u"M2TS (Kuvo)"),
        Own("MPEGPSReadFileClass", "BBE766DF-BBC0-4C03-8E21-C1D4F3F268A6", kAudioVideo, 2, {u"com.kuvo.mpg"},
            {u"mpg"}, u"MPEG-PS (Kuvo)"),
        Own("IPEReadFileClass", "55A823D7-59F5-4D54-B027-62FC1BF041F2", kAudioVideo, 2, {u"com.kuvo.ipesr"},
            {u"mxf", u"avi", u"mp4", u"mov"},
            u"MXF (Kuvo - Mpeg2, AVC, XAVC, RAW, Zelt, DNxHD, DV); MOV (MPEG2, AVC, DNxHD, VC-3, DV); "
            u"MP4 (Kuvo BorlixEX, XAVC-S, AVC, MPEG2); AVI (DV, Uncompressed)"),
        Own("StillImageReadFileClass", "3534478D-9C22-4464-B8A8-96B28DBB30D2", kVideo, 2,
            {u"com.kuvo.jpg", u"com.kuvo.png"}, {u"jpg", u"png"}, u"Still Image"),
    };
    return rows;
}

const std::vector<BuiltInClassInfo>& CoreReaderClasses()
{
    static const std::vector<BuiltInClassInfo> rows = {
        {"FlacReadFileClass", FlacReaderId(), FlacRendererId(), kAudio, 2, {u"org.xiph.flac"}, {u"flac"}, u"FLAC"},
        {"OggReadFileClass", OggReaderId(), OggRendererId(), kAudio, 2, {u"org.xiph.ogg"}, {u"ogg"}, u"OGG"},
        {"MP3ReadFileClass", Mp3ReaderId(), Mp3RendererId(), kAudio, 2, {u"public.mp3"}, {u"mp3"}, u"MP3"},
        {"CKuWAVReadFileClass", WavReaderId(), WavRendererId(), kAudio, 2, {u"com.microsoft.waveform-audio"},
         {u"wav"}, u"WAV"},
        {"CKuWAV64ReadFileClass", W64ReaderId(), W64RendererId(), kAudio, 2, {}, {u"w64"},
         u"Kuvo W64 (WAV for 2GB+ file sizes)"},
    };
    return rows;
}

const std::vector<BuiltInClassInfo>& MediaRendererClasses()
{
    static const std::vector<BuiltInClassInfo> rows = {
        {"AvcAacRenderFileClass", Guid("D18889B0-7297-436C-A572-30ECAED9C952"), CLSID_KuSystemAudioReaderClass,
         kAudioVideo, 2, {u"com.kuvo.MCAvcAac"}, {u"mp4"}, u"AVC/AAC (*.mp4)"},
        Own("MxfDNxHDRenderFileClass", "FB490517-EF1E-4004-8978-DA014C802F14", kAnyKind, 1, {u"com.kuvo.DNxHD"},
            {u"MXF"}, u"DNxHD"),
        Own("DpxRenderFileClass", "9DCDFAEA-9017-4DAB-970E-E0CBA6C0BFC7", kImageSequence, 1, {u"com.kuvo.DPX"},
            {u"dpx"}, u"DPX"),
        Own("OpenExrRenderFileClass", "711CF5FC-0684-4CE5-8263-2A92BD3FBCBB", kImageSequence, 1,
            {u"com.kuvo.OpenExr"}, {u"exr"}, u"OpenEXR"),
        Own("XavcRenderFileClass", "FCA02C8A-9707-4714-AD35-89C9F733ECD4", kAnyKind, 1, {u"com.kuvo.XAVC"}, {u"MXF"},
            u"XAVC Intra"),
        {"XavcLongRenderFileClass", Guid("2BEB83F6-D0DE-4D77-8E99-7D3A0FB0134F"), IpeReaderId(), kAudioVideo, 2,
         {u"com.kuvo.XAVC Long GOP"}, {u"MXF"}, u"XAVC Long"},
        Own("ZeltRenderFileClass", "CC81A9FB-E6C1-4073-A52C-596FEDBC8F16", kAnyKind, 1, {u"com.kuvo.Zelt"}, {u"MXF"},
            u"Zelt"),
        {"BorlixRenderFileClass", Guid("DD72C866-F2C7-41AD-89D5-8550EBCDEBC5"), IpeReaderId(), kAudioVideo, 2,
         {u"com.kuvo.MPEG2"}, {u"MXF"}, u"Borlix"},
        {"XavcSRenderFileClass", Guid("F213D518-1FCA-4C19-9279-1F8F30100544"), IpeReaderId(), kAudioVideo, 2,
         {u"com.kuvo.XAVC S"}, {u"mp4"}, u"XAVC S"},
        Own("DetectCutRenderFileClass", "89698672-A328-4F1A-8E21-0C3C3B80C5A4", kVideo, 2,
            {u"com.kuvo.qdlr.detectcut"}, {}, u"Kuvo (QDLR) Detect and Cut renderer plug-in "),
    };
    return rows;
}

const std::vector<BuiltInClassInfo>& CoreRendererClasses()
{
    static const std::vector<BuiltInClassInfo> rows = {
        {"FlacRenderFileClass", FlacRendererId(), FlacReaderId(), kAudio, 2, {u"org.xiph.flac"}, {u"flac"}, u"FLAC"},
        {"OggRenderFileClass", OggRendererId(), OggReaderId(), kAudio, 2, {u"org.xiph.ogg"}, {u"ogg"},
         u"OGG(Vorbis)"},
        {"Mp3RenderFileClass", Mp3RendererId(), Mp3ReaderId(), kAudio, 2, {u"kuvo.mp3"}, {u"mp3"}, u"MP3 Audio"},
        {"CKuWAVRenderFileClass", WavRendererId(), WavReaderId(), kAudio, 2, {u"com.microsoft.waveform-audio"},
         {u"wav"}, u"WAV"},
        {"CKuWAV64RenderFileClass", W64RendererId(), W64ReaderId(), kAudio, 2, {}, {u"w64"},
         u"Kuvo W64 (WAV for 2GB+ file sizes)"},
    };
    return rows;
}

const BuiltInClassInfo& AiffReaderClass()
{
    static const BuiltInClassInfo row = {"CKuAIFReadFileClass", AiffReaderId(), AiffRendererId(), kAudio, 2,
                                         {u"public.aiff-audio", u"public.aifc-audio"},
                                         {u"aif", u"aiff", u"aifc", u"snd"},
                                         u"Audio Interchange File Format (AIFF)"};
    return row;
}

const BuiltInClassInfo& AiffRendererClass()
{
    static const BuiltInClassInfo row = {"CKuAIFRenderFileClass", AiffRendererId(), AiffReaderId(), kAudio, 2,
                                         {u"public.aiff-audio"}, {u"aif", u"aiff"},
                                         u"Audio Interchange File Format (AIFF)"};
    return row;
}

const BuiltInClassInfo& WebMRendererClass()
{
    static const BuiltInClassInfo row = {"WebMRenderFileClass", CLSID_WEBMRenderClass, CLSID_WEBMRenderClass,
                                         kAnyKind, 2, {u"com.kuvo.webm"}, {u"webm"}, u"WebM (Kuvo)"};
    return row;
}

const BuiltInClassInfo& SpeechRecognitionDataRendererClass()
{
    static const BuiltInClassInfo row = {"SpeechRecognitionDataRenderFileClass",
                                         CLSID_SpeechRecognitionDataRenderClass,
                                         CLSID_SpeechRecognitionDataRenderClass,
                                         kAudio,
                                         2,
                                         {u"com.kuvo.speechwav"},
                                         {u""},
                                         u"wav for Speech recognition (Kuvo YDT internal)"};
    return row;
}
