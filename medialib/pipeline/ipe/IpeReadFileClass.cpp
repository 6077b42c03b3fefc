#include "pipeline/ipe/IpeReadFileClass.h"

#include "CLumriAudioFormat.h"
#include "CLumriVideoFormat.h"
#include "core/GuidText.h"
#include "fileio/SharedByteStreams.h"
#include "fs/KuPath.h"
#include "model/quicktime/QtFile.h"
#include "model/riff/AviFile.h"
#include "mxf/CZtLumriMXFFileZarkit.h"
#include "pipeline/ipe/IpeReadFile.h"

namespace {

GUID Guid(const char* text)
{
    GUID guid{};
    StringToGuidNarrow(text, guid);
    return guid;
}

const char16_t* const kExtensions[] = {u"mxf", u"avi", u"mp4", u"mov"};

bool AcceptedMxfVideo(uint64_t code)
{
    switch (code) {
    case 16: case 24: case 32: case 40: case 96: case 112: case 144: case 152: case 160: case 168: case 176:
    case 184: // ProRes in MXF, decoded by the library's own decoder
    case 192: case 200: case 208:
        return true;
    default:
        return false;
    }
}

bool AcceptedMxfAudio(uint64_t flag)
{
    return flag == 0x1000 || flag == 0x5000 || flag == 0x6000 || flag == 0xB000;
}

bool AcceptedQuickTimeVideo(uint64_t code)
{
    switch (code) {
    case 8: case 40: case 96: case 112: case 144: case 168: case 176: case 184:
        return true;
    default:
        return false;
    }
}

bool ProbeQuickTime(const std::shared_ptr<CIpeByteStream>& stream)
{
    CZtLumriQTFile file(stream);
    if (file.Parse() != 0)
        return false;
    uint16_t index = 0;
    if (file.FindNextVideoStream(index) == 0) {
        // A video stream decides alone: its audio is not looked at.
        CLumriVideoFormat* video = nullptr;
        return file.GetVideoFormat(&video, index) == 0 && video && AcceptedQuickTimeVideo(video->GetCodec());
    }
    index = 0;
    CLumriAudioFormat* audio = nullptr;
    return file.FindNextAudioStream(index) == 0 && file.GetAudioFormat(&audio, index) == 0 && audio &&
           audio->GetAudioCodecFlag() == 0xA000;
}

bool ProbeAvi(const std::shared_ptr<CIpeByteStream>& stream)
{
    CZtLumriRIFFFile file(stream);
    if (file.Parse() != 0)
        return false;
    uint16_t index = 0;
    CLumriVideoFormat* video = nullptr;
    if (file.FindNextVideoStream(index) != 0 || file.GetVideoFormat(&video, index) != 0 || !video)
        return false;
    const uint64_t code = video->GetCodec();
    return code == 8 || code == 40;
}

} // namespace

const GUID& IpeReaderClassId()
{
    static const GUID id = Guid("55A823D7-59F5-4D54-B027-62FC1BF041F2");
    return id;
}

const GUID& IpeCollectionClassId()
{
    static const GUID id = Guid("658B152C-F6CF-46B8-9FED-33A7B7FB3498");
    return id;
}

HRESULT IPEReadFileClass::Init(std::shared_ptr<IPEVideoDecoderPool> pool)
{
    m_decoderPool = std::move(pool);
    return KU_S_OK;
}

HRESULT IPEReadFileClass::GetClassID(GUID* id)
{
    if (!id)
        return KU_E_POINTER;
    *id = IpeReaderClassId();
    return KU_S_OK;
}

HRESULT IPEReadFileClass::GetRenderClassID(GUID* id)
{
    if (!id)
        return KU_E_POINTER;
    *id = IpeCollectionClassId();
    return KU_S_OK;
}

HRESULT IPEReadFileClass::GetFileTypeInfo(FileTypeInfo& info)
{
    info.typeIds.emplace_back(u"com.kuvo.ipesr");
    for (const char16_t* extension : kExtensions)
        info.extensions.emplace_back(extension);
    info.displayName = u"MXF (Kuvo - Mpeg2, AVC, XAVC, RAW, Zelt, DNxHD, DV); MOV (MPEG2, AVC, DNxHD, VC-3, DV); "
                       u"MP4 (Kuvo BorlixEX, XAVC-S, AVC, MPEG2); AVI (DV, Uncompressed)";
    return KU_S_OK;
}

bool IPEReadFileClass::CanRead(const uint8_t*, uint32_t, const _KuString& name)
{
    _KuString extension = KuGetExtension(name);
    if (!extension.empty()) {
        const size_t dot = extension.find(u'.');
        if (dot != _KuString::npos)
            extension.erase(dot, 1);
    }
    for (char16_t& c : extension)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    FileTypeInfo info;
    if (GetFileTypeInfo(info) < 0 || info.extensions.empty())
        return false;
    bool listed = false;
    for (const _KuString& e : info.extensions)
        listed = listed || e == extension;
    return listed && Probe(name);
}

bool IPEReadFileClass::Probe(const _KuString& path)
{
    std::shared_ptr<CIpeByteStream> stream = OpenSharedByteStream(path.c_str());
    if (!stream || !stream->is_open())
        return false;
    _KuString extension = KuGetExtension(path);
    for (char16_t& c : extension)
        if (c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - u'a' + u'A');
    if (extension == u".MXF" && IsMxfStream(stream)) {
        CZtLumriMXFFileZarkit file(stream);
        if (file.Parse() == 0) {
            uint16_t index = 0;
            CLumriVideoFormat* video = nullptr;
            const bool haveVideo = file.FindNextVideoStream(index) == 0;
            if (haveVideo && file.GetVideoFormat(&video, index) == 0 && video && AcceptedMxfVideo(video->GetCodec()))
                return true;
            uint16_t audioIndex = haveVideo ? index : 0;
            CLumriAudioFormat* audio = nullptr;
            if (file.FindNextAudioStream(audioIndex) == 0 && file.GetAudioFormat(&audio, audioIndex) == 0 && audio &&
                AcceptedMxfAudio(audio->GetAudioCodecFlag()))
                return true;
        }
    }
    // The other branches do not look at the extension: an ".mxf" that is
    // not MXF is still tried as QuickTime and AVI.
    if (CZtLumriQTFileElement::IsQuickTimeStream(*stream) && ProbeQuickTime(stream))
        return true;
    return IsAviStream(*stream) && ProbeAvi(stream);
}

bool IPEReadFileClass::ReservedSlot7(std::shared_ptr<void> unused)
{
    unused.reset();
    return false;
}

HRESULT IPEReadFileClass::OpenFile(std::shared_ptr<IKuReadFile>& out, const _KuString& path)
{
    return OpenFileWithPool(out, path, nullptr);
}

HRESULT IPEReadFileClass::OpenFileWithPool(std::shared_ptr<IKuReadFile>& out, const _KuString& path,
                                           std::shared_ptr<IBufferPool> pool)
{
    std::shared_ptr<IPEReadFile> reader;
    try {
        reader = std::make_shared<IPEReadFile>(shared_from_this(), std::move(pool), m_decoderPool, path);
    } catch (const std::bad_alloc&) {
        return KU_E_OUTOFMEMORY;
    }
    const HRESULT result = reader->Open();
    if (result < 0)
        return result;
    out = reader;
    return result;
}
