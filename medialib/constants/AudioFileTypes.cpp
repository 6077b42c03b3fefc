#include "constants/AudioFileTypes.h"

#include "core/KuGuids.h"
#include "core/KuPresetGuids.h"

namespace {

// Reader classes that have no constant of their own elsewhere.
constexpr GUID kMp3ReaderClass = {0x34574D42, 0x2ED0, 0x40FD, {0xBF, 0x65, 0x8E, 0x48, 0x49, 0x86, 0x4F, 0xA9}};
constexpr GUID kFlacReaderClass = {0xF09CB4C7, 0xECA2, 0x4164, {0xBB, 0x87, 0xD0, 0xDE, 0xCA, 0xD0, 0x36, 0x55}};
constexpr GUID kOggReaderClass = {0x65BA858F, 0x1E62, 0x4356, {0x8B, 0x72, 0xDF, 0x88, 0x2A, 0x22, 0xA5, 0x00}};
constexpr GUID kNone = {};

const std::vector<AudioFileTypeRow> g_types = {
    {AudioFileType("AIFF"), CLSID_KuAiffReaderClass, CLSID_KuAiffRenderClass},
    {AudioFileType("AIFC"), CLSID_KuAiffReaderClass, CLSID_KuAiffRenderClass},
    {AudioFileType("WAVE"), CLSID_KuWaveReaderClass, CLSID_KuWaveRenderClass},
    {AudioFileType("WV64"), CLSID_KuW64ReaderClass, CLSID_KuW64RenderClass},
    {AudioFileType("Sd2f"), kNone, kNone},
    {AudioFileType("NeXT"), CLSID_KuSystemAudioReaderClass, CLSID_KuSystemAudioRenderClass},
    {AudioFileType("MPG3"), kMp3ReaderClass, CLSID_MP3AudioRenderClass},
    {AudioFileType("MPG2"), kNone, kNone},
    {AudioFileType("MPG1"), kNone, kNone},
    {AudioFileType("ac-3"), kNone, kNone},
    {AudioFileType("adts"), CLSID_KuSystemAudioReaderClass, CLSID_KuSystemAudioRenderClass},
    {AudioFileType("mp4f"), CLSID_KuSystemAudioReaderClass, CLSID_KuSystemAudioRenderClass},
    {AudioFileType("m4af"), CLSID_KuSystemAudioReaderClass, CLSID_KuSystemAudioRenderClass},
    {AudioFileType("m4bf"), CLSID_KuSystemAudioReaderClass, CLSID_KuSystemAudioRenderClass},
    {AudioFileType("caff"), CLSID_KuSystemAudioReaderClass, CLSID_KuSystemAudioRenderClass},
    {AudioFileType("3gpp"), CLSID_KuSystemAudioReaderClass, CLSID_KuSystemAudioRenderClass},
    {AudioFileType("3gp2"), CLSID_KuSystemAudioReaderClass, CLSID_KuSystemAudioRenderClass},
    {AudioFileType("amrf"), kNone, kNone},
    {AudioFileType("FLAC"), kFlacReaderClass, CLSID_FlacRenderClass},
    {AudioFileType("OGGV"), kOggReaderClass, CLSID_OggRenderClass},
};

const std::vector<WavRenderPresetRow> g_wavPresets = {
#include "constants/WavPresetRows.inc"
};

} // namespace

const std::vector<AudioFileTypeRow>& AudioFileTypeTable()
{
    return g_types;
}

GUID RenderClassOfFileType(uint32_t fileType)
{
    for (const AudioFileTypeRow& row : g_types) {
        if (row.fileType == fileType)
            return row.renderClass;
    }
    return kNone;
}

GUID RenderClassOfReaderClass(const GUID& readerClass)
{
    for (const AudioFileTypeRow& row : g_types) {
        if (row.readerClass == readerClass)
            return row.renderClass;
    }
    return kNone;
}

GUID RenderClassOfAudioFile(uint32_t fileType, const GUID& readerClass)
{
    const GUID byType = RenderClassOfFileType(fileType);
    return byType == kNone ? RenderClassOfReaderClass(readerClass) : byType;
}

const std::vector<WavRenderPresetRow>& WavRenderPresets()
{
    return g_wavPresets;
}
