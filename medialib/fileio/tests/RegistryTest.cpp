#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "core/GuidText.h"
#include "core/KuGuids.h"
#include "fileio/AudioFormats.h"
#include "fileio/BuiltInClasses.h"
#include "fileio/CKuFileIOManager.h"
#include "pipeline/ipe/IpeReadFileClass.h"
#include "pipeline/mpegps/MpegPsReadFile.h"
#include "streams/M2TSReadFileClass.h"
#include "fileio/FIOHost.h"
#include "fileio/SharedByteStreams.h"

namespace fs = std::filesystem;

namespace {

GUID Guid(const char* text)
{
    GUID guid{};
    StringToGuidNarrow(text, guid);
    return guid;
}

std::string Narrow(const _KuString& text)
{
    return std::string(text.begin(), text.end());
}

// A reader class of the tests: accepts by a rule and logs every question.
class ScriptedReadClass : public BuiltInReadFileClass
{
public:
    enum Accepts { Never, PathOnly, ExtensionOnly, Always };

    ScriptedReadClass(const char* name, const char* id, std::vector<const char16_t*> extensions, Accepts rule,
                      std::vector<std::string>* log)
        : BuiltInReadFileClass(m_info), m_rule(rule), m_log(log)
    {
        m_info = {name, Guid(id), Guid(id), 1, 2, {}, std::move(extensions), u"Scripted"};
    }

    bool CanRead(const uint8_t* head, uint32_t length, const _KuString& name) override
    {
        lastHead.assign(head, head + length);
        const bool isPath = name.find(u'/') != _KuString::npos;
        if (m_log)
            m_log->push_back(std::string(m_info.name) + ":" + (isPath ? "path" : Narrow(name)));
        return m_rule == Always || (m_rule == PathOnly && isPath) || (m_rule == ExtensionOnly && !isPath);
    }

    HRESULT OpenFileWithPool(std::shared_ptr<IKuReadFile>&, const _KuString& path,
                             std::shared_ptr<IBufferPool>) override
    {
        openedPath = path;
        return KU_S_OK;
    }

    std::vector<uint8_t> lastHead;
    _KuString openedPath;

private:
    BuiltInClassInfo m_info;
    Accepts m_rule;
    std::vector<std::string>* m_log;
};

class RegistryTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_folder = fs::temp_directory_path() / ("kufileio-registry-" + std::to_string(::getpid()));
        fs::create_directories(m_folder);
    }
    void TearDown() override { fs::remove_all(m_folder); }

    _KuString Write(const std::string& name, const std::string& bytes)
    {
        std::ofstream(m_folder / name, std::ios::binary) << bytes;
        return (m_folder / name).u16string();
    }

    std::shared_ptr<ScriptedReadClass> Add(CKuFileIOManager& registry, const char* name, const char* id,
                                           std::vector<const char16_t*> extensions, ScriptedReadClass::Accepts rule)
    {
        auto readClass = std::make_shared<ScriptedReadClass>(name, id, std::move(extensions), rule, &m_log);
        GUID classId{};
        readClass->GetClassID(&classId);
        EXPECT_EQ(registry.AddReadClass(readClass, classId), KU_S_OK);
        return readClass;
    }

    fs::path m_folder;
    std::vector<std::string> m_log;
};

std::vector<std::string> ClassNames(CKuFileIOManager& registry, bool readers)
{
    std::vector<std::string> names;
    if (readers)
        registry.ForEachReadFileClass([&](IKuReadFileClass* c) {
            // The decoding pipeline's reader stands in its table row.
            if (dynamic_cast<IPEReadFileClass*>(c))
                names.push_back("IPEReadFileClass");
            else if (dynamic_cast<M2TSReadFileClass*>(c))
                names.push_back("M2TSReadFileClass");
            else if (dynamic_cast<MPEGPSReadFileClass*>(c))
                names.push_back("MPEGPSReadFileClass");
            else
                names.push_back(static_cast<BuiltInReadFileClass*>(c)->Name());
        });
    else
        registry.ForEachRenderFileClass(
            [&](IKuRenderFileClass* c) { names.push_back(static_cast<BuiltInRenderFileClass*>(c)->Name()); });
    return names;
}

} // namespace

TEST_F(RegistryTest, HostListsEveryClassInRegistrationOrder)
{
    FIOHost host;
    EXPECT_EQ(ClassNames(host, true),
              (std::vector<std::string>{"M2TSReadFileClass", "MPEGPSReadFileClass", "IPEReadFileClass",
                                        "StillImageReadFileClass", "FlacReadFileClass", "OggReadFileClass",
                                        "MP3ReadFileClass", "CKuWAVReadFileClass", "CKuWAV64ReadFileClass",
                                        "CKuAIFReadFileClass"}));
    EXPECT_EQ(ClassNames(host, false),
              (std::vector<std::string>{
                  "AvcAacRenderFileClass", "MxfDNxHDRenderFileClass", "DpxRenderFileClass", "OpenExrRenderFileClass",
                  "XavcRenderFileClass", "XavcLongRenderFileClass", "ZeltRenderFileClass", "BorlixRenderFileClass",
                  "XavcSRenderFileClass", "DetectCutRenderFileClass", "FlacRenderFileClass", "OggRenderFileClass",
                  "Mp3RenderFileClass", "CKuWAVRenderFileClass", "CKuWAV64RenderFileClass", "CKuAIFRenderFileClass",
                  "WebMRenderFileClass", "SpeechRecognitionDataRenderFileClass"}));

    // Found by id whatever the list position; the WAV reader's id is the
    // catalogue's.
    std::shared_ptr<IKuReadFileClass> readClass;
    EXPECT_EQ(host.GetReadFileClass(readClass, &CLSID_KuWaveReaderClass), KU_S_OK);
    ASSERT_NE(readClass, nullptr);
    EXPECT_STREQ(static_cast<BuiltInReadFileClass*>(readClass.get())->Name(), "CKuWAVReadFileClass");
    std::shared_ptr<IKuRenderFileClass> renderClass;
    EXPECT_EQ(host.GetRenderFileClass(renderClass, &CLSID_SpeechRecognitionDataRenderClass), KU_S_OK);
    const GUID none{};
    EXPECT_EQ(host.GetReadFileClass(readClass, &none), KU_E_NO_CLASS);
    EXPECT_EQ(readClass, nullptr);
}

TEST_F(RegistryTest, AudioOnlyLeavesTheMediaClassesOut)
{
    CKuFileIOManager registry;
    ASSERT_EQ(registry.Initialize(true, true), KU_S_OK);
    EXPECT_EQ(ClassNames(registry, true).front(), "FlacReadFileClass");
    EXPECT_EQ(ClassNames(registry, false).front(), "FlacRenderFileClass");
    std::shared_ptr<IKuReadFileClass> readClass;
    const GUID m2ts = Guid("13B21A7C-F4BA-4F88-B2F1-15862860EB8B");
    EXPECT_EQ(registry.GetReadFileClass(readClass, &m2ts), KU_E_NO_CLASS);
    EXPECT_FALSE(registry.IsExtensionSupported(u"mxf"));
}

TEST_F(RegistryTest, ExtensionsAreCheckedOnlyWhenAsked)
{
    CKuFileIOManager registry;
    registry.Initialize(false, false);
    EXPECT_TRUE(registry.IsExtensionSupported(u"anything"));
    // A second initialisation switches checking on and keeps the classes.
    registry.Initialize(true, true);
    EXPECT_EQ(ClassNames(registry, true).size(), 10u);
    EXPECT_TRUE(registry.IsExtensionSupported(u".WAV"));
    EXPECT_TRUE(registry.IsExtensionSupported(u"mxf"));
    EXPECT_FALSE(registry.IsExtensionSupported(u""));
    EXPECT_FALSE(registry.IsExtensionSupported(u"..wav"));

    std::shared_ptr<IKuReadFileClass> wav;
    registry.GetReadFileClass(wav, &CLSID_KuWaveReaderClass);
    registry.SetReadFileClassEnabled(wav.get(), false);
    EXPECT_FALSE(registry.GetReadFileClassEnabled(wav.get()));
    EXPECT_FALSE(registry.IsExtensionSupported(u".WAV"));
    // Unknown classes are ignored and read as disabled.
    ScriptedReadClass stranger("Stranger", "00000001-0000-0000-0000-000000000000", {}, ScriptedReadClass::Always,
                               nullptr);
    registry.SetReadFileClassEnabled(&stranger, true);
    EXPECT_FALSE(registry.GetReadFileClassEnabled(&stranger));
}

TEST_F(RegistryTest, ReaderChoicePasses)
{
    CKuFileIOManager registry;
    registry.Initialize(false, true);
    auto byExtension = Add(registry, "ByExt", "00000001-0000-0000-0000-000000000000", {u"abc"},
                           ScriptedReadClass::Never);
    auto extensionOnly = Add(registry, "ExtOnly", "00000002-0000-0000-0000-000000000000", {},
                             ScriptedReadClass::ExtensionOnly);
    auto pathOnly = Add(registry, "PathOnly", "00000003-0000-0000-0000-000000000000", {}, ScriptedReadClass::PathOnly);
    const _KuString file = Write("take.abc", "plain bytes of a file");

    struct Case { bool extensionOnlyEnabled; GUID expected; std::vector<std::string> log; };
    const Case cases[] = {
        // Pass 1 asks the class listing the extension with the path; pass 2
        // every other enabled class with the bare upper-case extension.
        {true, Guid("00000002-0000-0000-0000-000000000000"), {"ByExt:path", "ExtOnly:ABC"}},
        // Pass 3 asks them again with the path.
        {false, Guid("00000003-0000-0000-0000-000000000000"), {"ByExt:path", "PathOnly:ABC", "PathOnly:path"}},
    };
    for (const Case& c : cases) {
        registry.SetReadFileClassEnabled(extensionOnly.get(), c.extensionOnlyEnabled);
        m_log.clear();
        GUID chosen{};
        std::shared_ptr<CIpeByteStream> stream;
        EXPECT_EQ(registry.ChooseReadClass(file, chosen, stream), KU_S_OK);
        EXPECT_EQ(chosen, c.expected);
        EXPECT_EQ(m_log, c.log);
        EXPECT_EQ(std::string(byExtension->lastHead.begin(), byExtension->lastHead.end()), "plain bytes of a file");
    }

    // A disabled class is never chosen, not even by its extension alone.
    registry.SetReadFileClassEnabled(extensionOnly.get(), true);
    registry.SetReadFileClassEnabled(pathOnly.get(), false);
    auto wouldAccept = Add(registry, "Accepts", "00000004-0000-0000-0000-000000000000", {u"xyz"},
                           ScriptedReadClass::Always);
    registry.SetReadFileClassEnabled(wouldAccept.get(), false);
    registry.SetReadFileClassEnabled(extensionOnly.get(), false);
    GUID chosen{};
    std::shared_ptr<CIpeByteStream> stream;
    EXPECT_EQ(registry.ChooseReadClass(Write("take.xyz", "bytes"), chosen, stream), KU_E_NO_CLASS);
    std::shared_ptr<IKuReadFileClass> found;
    const GUID acceptsId = Guid("00000004-0000-0000-0000-000000000000");
    EXPECT_EQ(registry.GetReadFileClass(found, &acceptsId), KU_S_OK);

    EXPECT_EQ(registry.ChooseReadClass((m_folder / "missing.abc").u16string(), chosen, stream), KU_E_OPEN_FAILED);
}

TEST_F(RegistryTest, HeadIsTheFileStartWhereverTheSharedStreamStands)
{
    CKuFileIOManager registry;
    registry.Initialize(false, true);
    auto accepts = Add(registry, "Accepts", "00000004-0000-0000-0000-000000000000", {}, ScriptedReadClass::Always);
    const _KuString file = Write("moved.bin", "HEAD and the rest");
    auto held = OpenSharedByteStream(file.c_str());
    held->seekg(5);
    GUID chosen{};
    std::shared_ptr<CIpeByteStream> stream;
    ASSERT_EQ(registry.ChooseReadClass(file, chosen, stream), KU_S_OK);
    EXPECT_EQ(stream, held);
    EXPECT_EQ(std::string(accepts->lastHead.begin(), accepts->lastHead.end()), "HEAD and the rest");
    EXPECT_EQ(held->tellg(), 5);
}

TEST_F(RegistryTest, RefusedHeads)
{
    auto riff = [](const char* form, uint32_t size) {
        std::string head = "RIFF";
        for (int i = 0; i < 4; ++i)
            head += static_cast<char>((size >> (8 * i)) & 0xFF);
        return head + form + std::string(20, 'x');
    };
    const uint8_t w64Riff[16] = {0x72, 0x69, 0x66, 0x66, 0x2E, 0x91, 0xCF, 0x11,
                                 0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00};
    // {46C429EF-904A-11D2-8722-00C04F8EDB8A} and the WAVE form as stored.
    const uint8_t refusedForm[16] = {0xEF, 0x29, 0xC4, 0x46, 0x4A, 0x90, 0xD2, 0x11,
                                     0x87, 0x22, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A};
    const uint8_t waveForm[16] = {0x77, 0x61, 0x76, 0x65, 0xF3, 0xAC, 0xD3, 0x11,
                                  0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A};
    auto w64 = [&](const uint8_t* form) {
        std::string head(reinterpret_cast<const char*>(w64Riff), 16);
        head += std::string(8, '\x10');
        head += std::string(reinterpret_cast<const char*>(form), 16);
        return head + std::string(8, 'x');
    };
    struct Case { const char* what; std::string head; bool refused; };
    const Case cases[] = {
        {"RIFF ZYPJ", riff("ZYPJ", 100), true},
        {"RIFF ZOLK", riff("ZOLK", 100), true},
        {"RIFF ZYXX", riff("ZYXX", 100), true},
        {"RIFF WAVE", riff("WAVE", 100), false},
        {"RIFF size 0", riff("WAVE", 0), true},
        {"MIDI", "MThd" + std::string(20, '\0'), true},
        {"ZYPK", "ZYPK" + std::string(20, '\0'), true},
        {"11 bytes", riff("ZYPJ", 100).substr(0, 11), false},
        {"12 bytes", riff("ZYPJ", 100).substr(0, 12), true},
        {"W64 refused form", w64(refusedForm), true},
        {"W64 WAVE form", w64(waveForm), false},
        {"W64 of 40 bytes", w64(refusedForm).substr(0, 40), false},
        {"other", std::string(64, 'a'), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsRefusedFileHead(reinterpret_cast<const uint8_t*>(c.head.data()), uint32_t(c.head.size())),
                  c.refused)
            << c.what;
    }

    // A refused file reaches no class.
    CKuFileIOManager registry;
    registry.Initialize(false, true);
    Add(registry, "Accepts", "00000004-0000-0000-0000-000000000000", {}, ScriptedReadClass::Always);
    GUID chosen{};
    std::shared_ptr<CIpeByteStream> stream;
    EXPECT_EQ(registry.ChooseReadClass(Write("song.mid", "MThd" + std::string(20, '\0')), chosen, stream),
              KU_E_NO_CLASS);
    EXPECT_TRUE(m_log.empty());
}

TEST_F(RegistryTest, QueryIsStrippedFromPathsThatNameNoFile)
{
    CKuFileIOManager registry;
    registry.Initialize(false, true);
    auto mxf = Add(registry, "Mxf", "00000005-0000-0000-0000-000000000000", {u"mxf"}, ScriptedReadClass::Always);
    const _KuString file = Write("clip.mxf", "mxf bytes");
    std::shared_ptr<IKuReadFile> opened;
    EXPECT_EQ(registry.OpenFile(opened, file + u"?track=2"), KU_S_OK);
    EXPECT_EQ(mxf->openedPath, file);
    EXPECT_TRUE(registry.CanOpenFile(file + u"?track=2"));
    // A file whose name holds the "?" keeps it.
    const _KuString odd = Write("odd?name.mxf", "mxf bytes");
    EXPECT_EQ(registry.OpenFile(opened, odd), KU_S_OK);
    EXPECT_EQ(mxf->openedPath, odd);
}

TEST_F(RegistryTest, FileTypesFilteredByKindStateAndDuplicates)
{
    CKuFileIOManager registry;
    registry.Initialize(false, false);
    std::vector<FileTypeEntry> rows(3);
    EXPECT_EQ(registry.GetFileTypes(rows, -1, 3), KU_E_INVALIDARG);
    EXPECT_TRUE(rows.empty());

    // Video readers: the four media classes (the still-image reader is video
    // only).
    ASSERT_EQ(registry.GetFileTypes(rows, 2, 1), KU_S_OK);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].displayName, u"M2TS (Kuvo)");
    EXPECT_EQ(rows[0].extensions, (std::vector<_KuString>{u"m2ts", u"ts", u"mts", u"m2t"}));
    EXPECT_EQ(rows[3].displayName, u"Still Image");

    // Renderers of images only.
    ASSERT_EQ(registry.GetFileTypes(rows, 4, 2), KU_S_OK);
    std::vector<_KuString> names;
    for (const FileTypeEntry& row : rows)
        names.push_back(row.displayName);
    // Kinds -1 share every bit; 6 the image bit.
    EXPECT_EQ(names, (std::vector<_KuString>{u"DNxHD", u"DPX", u"OpenEXR", u"XAVC Intra", u"Zelt"}));

    // The system audio reader only lists what no other class did; a row left
    // empty is dropped, and so are disabled classes.
    struct SystemAudio : BuiltInReadFileClass {
        BuiltInClassInfo info;
        SystemAudio(std::vector<const char16_t*> ext)
            : BuiltInReadFileClass(info),
              info{"SystemAudio", CLSID_KuSystemAudioReaderClass, CLSID_KuSystemAudioRenderClass, 1, 2, {}, ext,
                   u"System"} {}
    };
    auto partlyNew = std::make_shared<SystemAudio>(std::vector<const char16_t*>{u"wav", u"caf"});
    auto allSeen = std::make_shared<SystemAudio>(std::vector<const char16_t*>{u"flac"});
    registry.AddReadClass(partlyNew, CLSID_KuSystemAudioReaderClass);
    registry.AddReadClass(allSeen, CLSID_KuSystemAudioReaderClass);
    std::shared_ptr<IKuReadFileClass> ogg;
    const GUID oggId = Guid("65BA858F-1E62-4356-8B72-DF882A22A500");
    registry.GetReadFileClass(ogg, &oggId);
    registry.SetReadFileClassEnabled(ogg.get(), false);
    ASSERT_EQ(registry.GetFileTypes(rows, 1, 1), KU_S_OK);
    names.clear();
    for (const FileTypeEntry& row : rows)
        names.push_back(row.displayName);
    EXPECT_EQ(names, (std::vector<_KuString>{u"M2TS (Kuvo)", u"MPEG-PS (Kuvo)", u"MXF (Kuvo - Mpeg2, AVC, XAVC, RAW, "
                                              u"Zelt, DNxHD, DV); MOV (MPEG2, AVC, DNxHD, VC-3, DV); MP4 (Kuvo "
                                              u"BorlixEX, XAVC-S, AVC, MPEG2); AVI (DV, Uncompressed)",
                                              u"FLAC", u"MP3", u"WAV", u"Kuvo W64 (WAV for 2GB+ file sizes)",
                                              u"Audio Interchange File Format (AIFF)", u"System"}));
    EXPECT_EQ(rows.back().extensions, (std::vector<_KuString>{u"caf"}));
}

namespace {

class TypedReadFile : public IKuReadFile
{
public:
    TypedReadFile(uint32_t type, std::shared_ptr<IKuReadFileClass> readClass)
        : m_type(type), m_class(std::move(readClass)) {}
    HRESULT Close() override { return KU_S_OK; }
    bool IsOpen() override { return true; }
    HRESULT Open() override { return KU_S_OK; }
    HRESULT GetPath(_KuString&) override { return KU_S_OK; }
    int64_t GetDuration() override { return 0; }
    uint32_t GetFileType() override { return m_type; }
    HRESULT GetAudioFormat(KuAudioRenderFormat&) override { return KU_S_OK; }
    int32_t GetAudioStreamCount() override { return 0; }
    HRESULT GetAudioStream(std::shared_ptr<IKuReadAudioStream>&, int32_t) override { return KU_E_NO_STREAM; }
    int32_t GetVideoStreamCount() override { return 0; }
    HRESULT GetVideoStream(std::shared_ptr<IKuReadVideoStream>&, uint32_t, const StreamDecodeOptions*,
                           std::shared_ptr<IImagePool>) override { return KU_E_NOT_OFFERED; }
    HRESULT GetVideoOutputInfo(KuVideoOutputInfo&) override { return KU_E_NOT_OFFERED; }
    HRESULT GetMetadataParameters(const std::shared_ptr<IParameterList>&, int32_t) override { return KU_S_OK; }
    HRESULT GetMetadata(KuPropertyMap&) override { return KU_S_OK; }
    HRESULT MoveTo(const _KuString&) override { return KU_S_OK; }
    std::shared_ptr<IKuReadFileClass> GetReadFileClass() override { return m_class; }

private:
    uint32_t m_type;
    std::shared_ptr<IKuReadFileClass> m_class;
};

} // namespace

TEST_F(RegistryTest, RenderClassForAReadFile)
{
    CKuFileIOManager registry;
    registry.Initialize(false, true);
    std::shared_ptr<IKuReadFileClass> flac;
    const GUID flacReader = Guid("F09CB4C7-ECA2-4164-BB87-D0DECAD03655");
    registry.GetReadFileClass(flac, &flacReader);

    struct Case { uint32_t type; std::shared_ptr<IKuReadFileClass> readClass; GUID expected; };
    const Case cases[] = {
        // The system audio renderer carries the file type in its first word.
        {AudioFile_AAC_ADTS, nullptr, Guid("61647473-BC31-4F4B-AA72-E00C0166DCF9")},
        {AudioFile_WAVE, nullptr, Guid("9AD80030-9FD2-41F3-9BE7-040A565D83B8")},
        {AudioFile_AIFC, nullptr, Guid("F05EE472-1234-4C6C-B40D-8D8B97A34BC7")},
        // No row for the type: the reader class decides.
        {0, flac, Guid("0A4625BB-396A-4640-BAF9-110FB31AFECB")},
        {AudioFile_MP2, nullptr, GUID{}},
    };
    for (const Case& c : cases) {
        GUID id{};
        EXPECT_EQ(registry.GetRenderClassIDForReadFile(&id, std::make_shared<TypedReadFile>(c.type, c.readClass)),
                  KU_S_OK);
        EXPECT_EQ(GuidToStringNarrow(id), GuidToStringNarrow(c.expected)) << std::hex << c.type;
    }
    GUID id{};
    registry.GetRenderClassIDForAudioFileType(&id, AudioFile_OggVorbis);
    EXPECT_EQ(id, Guid("EA034530-06E6-46D5-AB1E-DD344C7D87BE"));
}

TEST_F(RegistryTest, SettingsReachTheProcessStore)
{
    CKuFileIOManager registry;
    FileIOManagerSettings settings;
    settings.checkExtensions = true;
    settings.audioOnly = true;
    settings.decodeOption = 3;
    EXPECT_EQ(registry.InitializeWithSettings(settings), KU_S_OK);
    EXPECT_EQ(GetFileIOProcessSettings().decodeOption, 3);
    EXPECT_EQ(ClassNames(registry, true).front(), "FlacReadFileClass");
    EXPECT_FALSE(registry.IsExtensionSupported(u"m2ts"));
}
