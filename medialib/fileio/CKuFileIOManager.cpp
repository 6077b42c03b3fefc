#include "fileio/CKuFileIOManager.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

#include "core/GuidText.h"
#include "core/KuGuids.h"
#include "fileio/AudioFormats.h"
#include "fileio/BuiltInClasses.h"
#include "fileio/SharedByteStreams.h"
#include "files/AiffHandlerCollection.h"
#include "fs/KuFileOperations.h"
#include "fs/KuPath.h"
#include "imaging/Pools.h"
#include "pipeline/VideoDecoderPool.h"
#include "pipeline/ipe/IpeReadFileClass.h"
#include "pipeline/mpegps/MpegPsReadFile.h"
#include "streams/M2TSReadFileClass.h"

namespace {

std::mutex g_processSettingsLock;
FileIOProcessSettings g_processSettings;

GUID Guid(const char* text)
{
    GUID guid{};
    StringToGuidNarrow(text, guid);
    return guid;
}

const GUID kNoGuid{};

bool IsNone(const GUID& guid)
{
    return guid == kNoGuid;
}

struct AudioFileTypeRow
{
    uint32_t code;
    GUID reader;
    GUID renderer;
};

const std::vector<AudioFileTypeRow>& AudioFileTypeTable()
{
    static const std::vector<AudioFileTypeRow> rows = [] {
        const GUID aiffReader = Guid("E7D220F5-66B5-43D9-8123-9EE632AFC763");
        const GUID aiffRenderer = Guid("F05EE472-1234-4C6C-B40D-8D8B97A34BC7");
        const GUID sysReader = CLSID_KuSystemAudioReaderClass;
        const GUID sysRenderer = CLSID_KuSystemAudioRenderClass;
        return std::vector<AudioFileTypeRow>{
            {AudioFile_AIFF, aiffReader, aiffRenderer},
            {AudioFile_AIFC, aiffReader, aiffRenderer},
            {AudioFile_WAVE, Guid("7E446748-D944-42AB-BB21-1E5942D6FB7F"), Guid("9AD80030-9FD2-41F3-9BE7-040A565D83B8")},
            {AudioFile_WAVE64, Guid("605F1174-83E4-4420-85A1-B5A4DC1EA028"),
             Guid("3B30A8F4-FD3B-4162-9ED4-D33F5AA1F80E")},
            {AudioFile_SoundDesigner2, kNoGuid, kNoGuid},
            {AudioFile_Next, sysReader, sysRenderer},
            {AudioFile_MP3, Guid("34574D42-2ED0-40FD-BF65-8E4849864FA9"), Guid("1165D1D0-5D83-11E1-B276-ED064924019B")},
            {AudioFile_MP2, kNoGuid, kNoGuid},
            {AudioFile_MP1, kNoGuid, kNoGuid},
            {AudioFile_AC3, kNoGuid, kNoGuid},
            {AudioFile_AAC_ADTS, sysReader, sysRenderer},
            {AudioFile_MPEG4, sysReader, sysRenderer},
            {AudioFile_M4A, sysReader, sysRenderer},
            {AudioFile_M4B, sysReader, sysRenderer},
            {AudioFile_CAF, sysReader, sysRenderer},
            {AudioFile_3GP, sysReader, sysRenderer},
            {AudioFile_3GP2, sysReader, sysRenderer},
            {AudioFile_AMR, kNoGuid, kNoGuid},
            {AudioFile_FLAC, Guid("F09CB4C7-ECA2-4164-BB87-D0DECAD03655"), Guid("0A4625BB-396A-4640-BAF9-110FB31AFECB")},
            {AudioFile_OggVorbis, Guid("65BA858F-1E62-4356-8B72-DF882A22A500"),
             Guid("EA034530-06E6-46D5-AB1E-DD344C7D87BE")},
        };
    }();
    return rows;
}

_KuString AsciiUpper(_KuString text)
{
    for (char16_t& c : text) {
        if (c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - u'a' + u'A');
    }
    return text;
}

_KuString AsciiLower(_KuString text)
{
    for (char16_t& c : text) {
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    }
    return text;
}

// The extension of the path's last component, without its ".": empty for
// names without one and for names that only begin with a ".".
_KuString PathExtension(const _KuString& path)
{
    const _KuString::size_type slash = path.find_last_of(u"/\\");
    const _KuString name = slash == _KuString::npos ? path : _KuString(path.substr(slash + 1));
    if (name == u"." || name == u"..")
        return {};
    const _KuString::size_type dot = name.rfind(u'.');
    if (dot == _KuString::npos || dot == 0)
        return {};
    return _KuString(name.substr(dot + 1));
}

bool Contains(const std::vector<_KuString>& texts, const _KuString& text)
{
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// W64 chunk and form GUIDs in their stored byte order.
const uint8_t kW64Riff[16] = {0x72, 0x69, 0x66, 0x66, 0x2E, 0x91, 0xCF, 0x11,
                              0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00};

bool IsRefusedW64Form(const uint8_t* form)
{
    static const char* const kForms[] = {"46C429EF-904A-11D2-8722-00C04F8EDB8A", "4D60BD88-5877-11D4-883A-00B0D0223D2B",
                                         "533C1BF6-D635-43F3-8A90-64B887231F7F", "E13F6219-907F-4CED-A703-EEEE867A3E7C",
                                         "B3153884-DA08-4485-B22A-5B70A13215FF"};
    for (const char* text : kForms) {
        const GUID guid = Guid(text);
        // Stored as W64 stores it: the first three groups little-endian.
        uint8_t stored[16];
        for (int i = 0; i < 4; ++i)
            stored[i] = static_cast<uint8_t>(guid.Data1 >> (8 * i));
        stored[4] = static_cast<uint8_t>(guid.Data2);
        stored[5] = static_cast<uint8_t>(guid.Data2 >> 8);
        stored[6] = static_cast<uint8_t>(guid.Data3);
        stored[7] = static_cast<uint8_t>(guid.Data3 >> 8);
        std::memcpy(stored + 8, guid.Data4, 8);
        if (std::memcmp(form, stored, 16) == 0)
            return true;
    }
    return false;
}

} // namespace

FileIOProcessSettings GetFileIOProcessSettings()
{
    std::lock_guard<std::mutex> lock(g_processSettingsLock);
    return g_processSettings;
}

bool IsRefusedFileHead(const uint8_t* head, uint32_t length)
{
    if (!head || length <= 11)
        return false;
    if (std::memcmp(head, "RIFF", 4) == 0) {
        for (const char* form : {"ZOLK", "ZYPJ", "ZYPL", "ZYSS", "ZYXX"}) {
            if (std::memcmp(head + 8, form, 4) == 0)
                return true;
        }
        const uint32_t size = uint32_t(head[4]) | uint32_t(head[5]) << 8 | uint32_t(head[6]) << 16 |
                              uint32_t(head[7]) << 24;
        return size == 0;
    }
    if (std::memcmp(head, "ZYPK", 4) == 0 || std::memcmp(head, "MThd", 4) == 0)
        return true;
    if (length <= 40)
        return false;
    if (std::memcmp(head, kW64Riff, 16) == 0)
        return IsRefusedW64Form(head + 24);
    return false;
}

CKuFileIOManager::CKuFileIOManager() : m_decoderPool(MakeVideoDecoderPool()) {}

CKuFileIOManager::~CKuFileIOManager()
{
    m_decoderPool.reset();
    m_renderClasses.clear();
    m_readClasses.clear();
}

HRESULT CKuFileIOManager::Initialize(bool checkExtensions, bool audioOnly)
{
    m_checkExtensions = checkExtensions;
    m_audioOnly = audioOnly;
    if (m_initialised)
        return KU_S_OK;
    const HRESULT result = RebuildClassLists(audioOnly);
    m_initialised = true;
    return result;
}

HRESULT CKuFileIOManager::InitializeWithSettings(FileIOManagerSettings settings)
{
    m_checkExtensions = settings.checkExtensions;
    m_audioOnly = settings.audioOnly;
    {
        std::lock_guard<std::mutex> lock(g_processSettingsLock);
        g_processSettings.decodeOption = settings.decodeOption;
        if (settings.appSettings)
            g_processSettings.appSettings = settings.appSettings;
    }
    settings.appSettings.reset();
    if (m_initialised)
        return KU_S_OK;
    const HRESULT result = RebuildClassLists(settings.audioOnly);
    m_initialised = true;
    return result;
}

template <typename Class>
HRESULT CKuFileIOManager::AddClassEntry(const std::shared_ptr<Class>& classObject, const GUID& keyId,
                                        std::vector<ClassEntry<Class>>& list)
{
    if (!classObject)
        return KU_E_POINTER;
    try {
        ClassEntry<Class> entry;
        entry.classObject = classObject;
        entry.keyId = keyId;
        classObject->GetClassID(&entry.classId);
        entry.mediaKinds = classObject->GetMediaKinds();
        entry.classAttribute = classObject->GetClassAttribute();
        FileTypeInfo info;
        const HRESULT result = classObject->GetFileTypeInfo(info);
        if (result < 0)
            return result;
        entry.displayName = info.displayName;
        entry.typeIds = info.typeIds;
        entry.extensions = info.extensions;
        entry.subFormats = info.subFormats;
        list.push_back(std::move(entry));
        return result;
    } catch (const std::bad_alloc&) {
        return KU_E_OUTOFMEMORY;
    } catch (...) {
        return KU_E_FAIL;
    }
}

HRESULT CKuFileIOManager::AddReadClass(const std::shared_ptr<IKuReadFileClass>& readClass, const GUID& keyId)
{
    return AddClassEntry(readClass, keyId, m_readClasses);
}

HRESULT CKuFileIOManager::AddRenderClass(const std::shared_ptr<IKuRenderFileClass>& renderClass, const GUID& keyId)
{
    return AddClassEntry(renderClass, keyId, m_renderClasses);
}

void CKuFileIOManager::AddMediaClasses()
{
    for (const BuiltInClassInfo& info : MediaReaderClasses()) {
        // The decoding pipeline's reader of MXF files takes that row's place.
        if (info.classId == IpeReaderClassId()) {
            auto ipe = std::make_shared<IPEReadFileClass>();
            if (ipe->Init(m_decoderPool) >= 0)
                AddReadClass(ipe, info.classId);
            continue;
        }
        // The program-stream reader stays listed when its module is missing.
        if (info.classId == MPEGPSReadFileClass::ClassId()) {
            auto mpegps = std::make_shared<MPEGPSReadFileClass>();
            mpegps->Init(nullptr);
            AddReadClass(mpegps, info.classId);
            continue;
        }
        // The transport-stream reader likewise.
        if (info.classId == M2TSReadFileClass::ClassId()) {
            auto m2ts = std::make_shared<M2TSReadFileClass>();
            if (m2ts->Initialize(m_decoderPool) >= 0)
                AddReadClass(m2ts, info.classId);
            continue;
        }
        auto readClass = std::make_shared<BuiltInReadFileClass>(info);
        if (readClass->Initialize(m_decoderPool) >= 0)
            AddReadClass(readClass, info.classId);
    }
    for (const BuiltInClassInfo& info : MediaRendererClasses()) {
        try {
            AddRenderClass(MakeRenderFileClass(info), info.classId);
        } catch (const std::bad_alloc&) {
            // A renderer that cannot be made is left out.
        }
    }
}

void CKuFileIOManager::AddCoreClasses()
{
    const std::vector<BuiltInClassInfo>& readers = CoreReaderClasses();
    const std::vector<BuiltInClassInfo>& renderers = CoreRendererClasses();
    for (size_t i = 0; i < readers.size(); ++i) {
        auto readClass = std::make_shared<BuiltInReadFileClass>(readers[i]);
        if (readClass->Initialize(m_decoderPool) >= 0)
            AddReadClass(readClass, readers[i].classId);
        AddRenderClass(std::make_shared<BuiltInRenderFileClass>(renderers[i]), renderers[i].classId);
    }
}

HRESULT CKuFileIOManager::AddCollectionClasses(IKuFileIOHandlerCollection& collection, bool readers)
{
    GUID keyId{};
    collection.GetCollectionID(&keyId);
    std::vector<GUID> ids;
    if (readers)
        collection.GetReadClassIDs(ids);
    else
        collection.GetRenderClassIDs(ids);
    HRESULT result = KU_S_OK;
    for (const GUID& id : ids) {
        if (readers) {
            std::shared_ptr<IKuReadFileClass> readClass;
            result = collection.CreateReadClass(readClass, id);
            if (result >= 0)
                result = AddReadClass(readClass, keyId);
        } else {
            std::shared_ptr<IKuRenderFileClass> renderClass;
            result = collection.CreateRenderClass(renderClass, id);
            if (result >= 0)
                result = AddRenderClass(renderClass, keyId);
        }
        if (result == KU_E_OUTOFMEMORY)
            break;
    }
    return result;
}

HRESULT CKuFileIOManager::RebuildClassLists(bool audioOnly)
{
    m_readClasses.clear();
    m_renderClasses.clear();
    try {
        if (!audioOnly)
            AddMediaClasses();
        AddCoreClasses();
    } catch (const std::bad_alloc&) {
        return KU_E_OUTOFMEMORY;
    }
    std::shared_ptr<IKuFileIOHandlerCollection> collection;
    if (CreateHandlerCollection(collection) >= 0 && collection) {
        if (AddCollectionClasses(*collection, true) == KU_E_OUTOFMEMORY)
            return KU_E_OUTOFMEMORY;
        if (AddCollectionClasses(*collection, false) == KU_E_OUTOFMEMORY)
            return KU_E_OUTOFMEMORY;
    }
    return KU_S_OK;
}

HRESULT CKuFileIOManager::GetReadFileClass(std::shared_ptr<IKuReadFileClass>& out, const GUID* classId)
{
    out.reset();
    if (!classId || IsNone(*classId))
        return KU_E_NO_CLASS;
    for (const ReadEntry& entry : m_readClasses) {
        if (entry.classId == *classId) {
            out = entry.classObject;
            return KU_S_OK;
        }
    }
    return KU_E_NO_CLASS;
}

HRESULT CKuFileIOManager::GetRenderFileClass(std::shared_ptr<IKuRenderFileClass>& out, const GUID* classId)
{
    out.reset();
    if (!classId || IsNone(*classId))
        return KU_E_NO_CLASS;
    for (const RenderEntry& entry : m_renderClasses) {
        if (entry.classId == *classId) {
            out = entry.classObject;
            return KU_S_OK;
        }
    }
    return KU_E_NO_CLASS;
}

_KuString CKuFileIOManager::ChoicePath(const _KuString& path) const
{
    if (KuFileExists(path))
        return path;
    _KuString before;
    KuStripUrlQuery(path, before);
    return before;
}

HRESULT CKuFileIOManager::ChooseReadClass(const _KuString& path, GUID& classId,
                                          std::shared_ptr<CIpeByteStream>& stream)
{
    classId = GUID{};
    stream = OpenSharedByteStream(path.c_str());
    if (!stream || !stream->is_open())
        return KU_E_OPEN_FAILED;

    // One head buffer per thread, reused by every choice on it.
    thread_local std::vector<uint8_t> head(kReaderChoiceHeadBytes);
    // The head is the file's first bytes, wherever another holder of the
    // shared stream left its position; that position is put back after.
    const int64_t previous = stream->tellg();
    stream->clear();
    stream->seekg(0);
    stream->read(head.data(), kReaderChoiceHeadBytes, false);
    const bool failed = stream->fail();
    const int64_t delivered = stream->gcount();
    stream->clear();
    stream->seekg(previous);
    if (failed || delivered < 0)
        return KU_E_OPEN_FAILED;
    const uint32_t n = static_cast<uint32_t>(std::min<int64_t>(delivered, kReaderChoiceHeadBytes));

    if (IsRefusedFileHead(head.data(), n))
        return KU_E_NO_CLASS;

    const _KuString ext = AsciiUpper(PathExtension(path));
    std::vector<GUID> tried;
    if (!ext.empty()) {
        for (const ReadEntry& entry : m_readClasses) {
            const bool listsExtension = std::any_of(entry.extensions.begin(), entry.extensions.end(),
                                                    [&](const _KuString& e) { return AsciiUpper(e) == ext; });
            if (!listsExtension)
                continue;
            if (entry.enabled->load() && entry.classObject->CanRead(head.data(), n, path)) {
                classId = entry.classId;
                return KU_S_OK;
            }
            tried.push_back(entry.classId);
        }
    }
    for (const _KuString* name : {&ext, &path}) {
        for (const ReadEntry& entry : m_readClasses) {
            if (std::find(tried.begin(), tried.end(), entry.classId) != tried.end() || !entry.enabled->load())
                continue;
            if (entry.classObject->CanRead(head.data(), n, *name)) {
                classId = entry.classId;
                return KU_S_OK;
            }
        }
    }
    return KU_E_NO_CLASS;
}

bool CKuFileIOManager::CanOpenFile(const _KuString& path)
{
    GUID classId{};
    std::shared_ptr<CIpeByteStream> stream;
    return ChooseReadClass(ChoicePath(path), classId, stream) >= 0;
}

bool CKuFileIOManager::IsExtensionSupported(const _KuString& extension)
{
    if (!m_checkExtensions)
        return true;
    if (extension.empty())
        return false;
    _KuString text = AsciiLower(extension);
    if (!text.empty() && text[0] == u'.')
        text.erase(0, 1);
    for (const ReadEntry& entry : m_readClasses) {
        if (entry.enabled->load() && Contains(entry.extensions, text))
            return true;
    }
    return false;
}

HRESULT CKuFileIOManager::OpenFile(std::shared_ptr<IKuReadFile>& out, const _KuString& path)
{
    return OpenFileWithPool(out, path, MakeBufferPool());
}

HRESULT CKuFileIOManager::OpenFileWithPool(std::shared_ptr<IKuReadFile>& out, const _KuString& path,
                                           std::shared_ptr<IBufferPool> pool)
{
    const _KuString choicePath = ChoicePath(path);
    GUID classId{};
    std::shared_ptr<CIpeByteStream> stream;
    HRESULT result = ChooseReadClass(choicePath, classId, stream);
    if (result < 0)
        return result;
    std::shared_ptr<IKuReadFileClass> readClass;
    result = GetReadFileClass(readClass, &classId);
    if (result < 0)
        return result;
    std::shared_ptr<IKuReadFile> file;
    result = readClass->OpenFileWithPool(file, choicePath, std::move(pool));
    if (result >= 0)
        out = file;
    return result;
}

HRESULT CKuFileIOManager::GetFileTypes(std::vector<FileTypeEntry>& out, int32_t mediaKindMask, int32_t which)
{
    out.clear();
    if (which == 2) {
        for (const RenderEntry& entry : m_renderClasses) {
            if (!entry.enabled->load() || (entry.mediaKinds & mediaKindMask) == 0)
                continue;
            FileTypeEntry row;
            row.displayName = entry.displayName;
            row.extensions = entry.extensions;
            row.classId = entry.classId;
            row.mediaKinds = entry.mediaKinds;
            out.push_back(std::move(row));
        }
        return KU_S_OK;
    }
    if (which != 1)
        return KU_E_INVALIDARG;

    std::vector<_KuString> seenTypeIds, seenExtensions;
    // The system audio reader's rows only list what no other class did.
    auto filter = [&](FileTypeEntry& row) {
        if (row.classId == CLSID_KuSystemAudioReaderClass) {
            auto seen = [](const std::vector<_KuString>& set) {
                return [&set](const _KuString& t) { return Contains(set, t); };
            };
            row.typeIds.erase(std::remove_if(row.typeIds.begin(), row.typeIds.end(), seen(seenTypeIds)),
                              row.typeIds.end());
            row.extensions.erase(std::remove_if(row.extensions.begin(), row.extensions.end(), seen(seenExtensions)),
                                 row.extensions.end());
        } else {
            seenTypeIds.insert(seenTypeIds.end(), row.typeIds.begin(), row.typeIds.end());
            seenExtensions.insert(seenExtensions.end(), row.extensions.begin(), row.extensions.end());
        }
        return !row.typeIds.empty() || !row.extensions.empty();
    };
    for (const ReadEntry& entry : m_readClasses) {
        if (!entry.enabled->load() || (entry.mediaKinds & mediaKindMask) == 0)
            continue;
        FileTypeEntry main{entry.displayName, entry.typeIds, entry.extensions, entry.classId, entry.mediaKinds, 0};
        if (!filter(main))
            continue;
        out.push_back(std::move(main));
        int32_t index = 0;
        for (const FileFormatInfo& sub : entry.subFormats) {
            FileTypeEntry row{sub.displayName, sub.typeIds, sub.extensions, entry.classId, entry.mediaKinds, ++index};
            if (filter(row))
                out.push_back(std::move(row));
        }
    }
    return KU_S_OK;
}

HRESULT CKuFileIOManager::GetRenderClassIDForAudioFileType(GUID* out, uint32_t audioFileType)
{
    if (!out)
        return KU_E_POINTER;
    *out = GUID{};
    for (const AudioFileTypeRow& row : AudioFileTypeTable()) {
        if (row.code == audioFileType) {
            *out = row.renderer;
            break;
        }
    }
    return KU_S_OK;
}

HRESULT CKuFileIOManager::GetRenderClassIDForReadFile(GUID* out, const std::shared_ptr<IKuReadFile>& file)
{
    if (!out)
        return KU_E_POINTER;
    *out = GUID{};
    if (!file)
        return KU_E_INVALIDARG;
    const uint32_t code = file->GetFileType();
    GetRenderClassIDForAudioFileType(out, code);
    if (IsNone(*out)) {
        GUID readerId{};
        if (std::shared_ptr<IKuReadFileClass> readClass = file->GetReadFileClass())
            readClass->GetClassID(&readerId);
        for (const AudioFileTypeRow& row : AudioFileTypeTable()) {
            if (row.reader == readerId) {
                *out = row.renderer;
                break;
            }
        }
    }
    // The system audio renderer carries the file type in its first word.
    if (*out == CLSID_KuSystemAudioRenderClass)
        out->Data1 = code;
    return KU_S_OK;
}

void CKuFileIOManager::ForEachReadFileClass(const std::function<void(IKuReadFileClass*)>& visit)
{
    for (const ReadEntry& entry : m_readClasses)
        visit(entry.classObject.get());
}

void CKuFileIOManager::ForEachRenderFileClass(const std::function<void(IKuRenderFileClass*)>& visit)
{
    for (const RenderEntry& entry : m_renderClasses)
        visit(entry.classObject.get());
}

void CKuFileIOManager::SetRenderFileClassEnabled(IKuRenderFileClass* renderClass, bool enabled)
{
    for (const RenderEntry& entry : m_renderClasses) {
        if (entry.classObject.get() == renderClass) {
            entry.enabled->store(enabled);
            return;
        }
    }
}

void CKuFileIOManager::SetReadFileClassEnabled(IKuReadFileClass* readClass, bool enabled)
{
    for (const ReadEntry& entry : m_readClasses) {
        if (entry.classObject.get() == readClass) {
            entry.enabled->store(enabled);
            return;
        }
    }
}

bool CKuFileIOManager::GetRenderFileClassEnabled(IKuRenderFileClass* renderClass)
{
    for (const RenderEntry& entry : m_renderClasses) {
        if (entry.classObject.get() == renderClass)
            return entry.enabled->load();
    }
    return false;
}

bool CKuFileIOManager::GetReadFileClassEnabled(IKuReadFileClass* readClass)
{
    for (const ReadEntry& entry : m_readClasses) {
        if (entry.classObject.get() == readClass)
            return entry.enabled->load();
    }
    return false;
}
