// The audio vocabulary of the library: format flags of KuAudioStreamDesc,
// the sample-type codes the sample converters work in, linear-PCM
// descriptions, the file type and format codes with their names, and the
// moving of an audio file with its sidecars.
#pragma once

#include <cstdint>

#include "fileio/KuReadStream.h"
#include "fileio/_KuString.h"

// A four-character code with the first character in the most significant
// byte: KuFourCC("lpcm") is 0x6C70636D.
constexpr uint32_t KuFourCC(const char (&code)[5])
{
    return (static_cast<uint32_t>(static_cast<unsigned char>(code[0])) << 24) |
           (static_cast<uint32_t>(static_cast<unsigned char>(code[1])) << 16) |
           (static_cast<uint32_t>(static_cast<unsigned char>(code[2])) << 8) |
           static_cast<uint32_t>(static_cast<unsigned char>(code[3]));
}

// Format flags.
enum KuAudioFormatFlag : uint32_t {
    kAudioFlagFloat = 1,
    kAudioFlagBigEndian = 2,
    kAudioFlagUnsigned = 4,
    kAudioFlagAlignedLow = 8,
    kAudioFlagAlignedHigh = 16,
};

// Sample-type codes: container bytes in the high half, the variant below.
enum KuSampleType : uint32_t {
    KUSAMPLETYPE_UNKNOWN = 0,
    KUSAMPLETYPE_PCM_8 = 0x10000,
    KUSAMPLETYPE_PCM_8_UNSIGNED = 0x10000,
    KUSAMPLETYPE_PCM_8_SIGNED = 0x10001,
    KUSAMPLETYPE_PCM_16 = 0x20000,
    KUSAMPLETYPE_PCM_16_BIGENDIAN = 0x20001,
    KUSAMPLETYPE_PCM_24 = 0x30000,
    KUSAMPLETYPE_PCM_24_BIGENDIAN = 0x30001,
    KUSAMPLETYPE_PCM_32 = 0x40000,
    KUSAMPLETYPE_PCM_32_BIGENDIAN = 0x40001,
    KUSAMPLETYPE_PCM_16_RIGHT_ALIGNED = 0x40002,
    KUSAMPLETYPE_PCM_24_RIGHT_ALIGNED = 0x40003,
    KUSAMPLETYPE_PCM_24_UNPACKED = 0x40004,
    KUSAMPLETYPE_FLOAT = 0x40005,
    KUSAMPLETYPE_FLOAT_BIGENDIAN = 0x40006,
    KUSAMPLETYPE_DOUBLE = 0x80000,
    KUSAMPLETYPE_DOUBLE_BIGENDIAN = 0x80001,
};

// Audio file type codes.
constexpr uint32_t AudioFile_AIFF = KuFourCC("AIFF");
constexpr uint32_t AudioFile_AIFC = KuFourCC("AIFC");
constexpr uint32_t AudioFile_WAVE64 = KuFourCC("WV64");
constexpr uint32_t AudioFile_SoundDesigner2 = KuFourCC("Sd2f");
constexpr uint32_t AudioFile_3GP2 = KuFourCC("3gp2");
constexpr uint32_t AudioFile_3GP = KuFourCC("3gpp");
constexpr uint32_t AudioFile_Next = KuFourCC("NeXT");
constexpr uint32_t AudioFile_WAVE = KuFourCC("WAVE");
constexpr uint32_t AudioFile_AAC_ADTS = KuFourCC("adts");
constexpr uint32_t AudioFile_CAF = KuFourCC("caff");
constexpr uint32_t AudioFile_MPEG4 = KuFourCC("mp4f");
constexpr uint32_t AudioFile_M4A = KuFourCC("m4af");
constexpr uint32_t AudioFile_M4B = KuFourCC("m4bf");
constexpr uint32_t AudioFile_MP3 = KuFourCC("MPG3");
constexpr uint32_t AudioFile_MP2 = KuFourCC("MPG2");
constexpr uint32_t AudioFile_MP1 = KuFourCC("MPG1");
constexpr uint32_t AudioFile_AC3 = KuFourCC("ac-3");
constexpr uint32_t AudioFile_AMR = KuFourCC("amrf");
constexpr uint32_t VideoFile_MOV = KuFourCC("movi");
constexpr uint32_t AudioFile_FLAC = KuFourCC("FLAC");
constexpr uint32_t AudioFile_OggVorbis = KuFourCC("OGGV");
// File types the library's own readers answer beside the audio ones.
constexpr uint32_t FileType_TransportStream = KuFourCC("m2ts");
constexpr uint32_t FileType_ProgramStream = KuFourCC("m2ps");
constexpr uint32_t FileType_StillImage = KuFourCC("oiio");

// Audio format ids.
constexpr uint32_t FormatCode_Unspecified = 0;
constexpr uint32_t AudioFormat_LinearPCM = KuFourCC("lpcm");
constexpr uint32_t AudioFormat_AC3 = KuFourCC("ac-3");
constexpr uint32_t AudioFormat_60958AC3 = KuFourCC("cac3");
constexpr uint32_t AudioFormat_AppleIMA4 = KuFourCC("ima4");
constexpr uint32_t AudioFormat_MPEG4AAC = KuFourCC("aac ");
constexpr uint32_t AudioFormat_MPEG4CELP = KuFourCC("celp");
constexpr uint32_t AudioFormat_MPEG4HVXC = KuFourCC("hvxc");
constexpr uint32_t AudioFormat_MPEG4TwinVQ = KuFourCC("twvq");
constexpr uint32_t AudioFormat_MACE3 = KuFourCC("MAC3");
constexpr uint32_t AudioFormat_MACE6 = KuFourCC("MAC6");
constexpr uint32_t AudioFormat_ULaw = KuFourCC("ulaw");
constexpr uint32_t AudioFormat_ALaw = KuFourCC("alaw");
constexpr uint32_t AudioFormat_QDesign = KuFourCC("QDMC");
constexpr uint32_t AudioFormat_QDesign2 = KuFourCC("QDM2");
constexpr uint32_t AudioFormat_QUALCOMM = KuFourCC("Qclp");
constexpr uint32_t AudioFormat_MPEGLayer1 = KuFourCC(".mp1");
constexpr uint32_t AudioFormat_MPEGLayer2 = KuFourCC(".mp2");
constexpr uint32_t AudioFormat_MPEGLayer3 = KuFourCC(".mp3");
constexpr uint32_t AudioFormat_TimeCode = KuFourCC("time");
constexpr uint32_t AudioFormat_MIDIStream = KuFourCC("midi");
constexpr uint32_t AudioFormat_ParameterValueStream = KuFourCC("apvs");
constexpr uint32_t AudioFormat_AppleLossless = KuFourCC("alac");
constexpr uint32_t AudioFormat_MPEG4AAC_HE = KuFourCC("aach");
constexpr uint32_t AudioFormat_MPEG4AAC_LD = KuFourCC("aacl");
constexpr uint32_t AudioFormat_MPEG4AAC_ELD = KuFourCC("aace");
constexpr uint32_t AudioFormat_MPEG4AAC_ELD_SBR = KuFourCC("aacf");
constexpr uint32_t AudioFormat_MPEG4AAC_HE_V2 = KuFourCC("aacp");
constexpr uint32_t AudioFormat_MPEG4AAC_Spatial = KuFourCC("aacs");
constexpr uint32_t AudioFormat_AMR = KuFourCC("samr");
constexpr uint32_t AudioFormat_Audible = KuFourCC("AUDB");
constexpr uint32_t AudioFormat_iLBC = KuFourCC("ilbc");
constexpr uint32_t AudioFormat_DVIIntelIMA = 0x6D730011;
constexpr uint32_t AudioFormat_MicrosoftGSM = 0x6D730031;
constexpr uint32_t AudioFormat_AES3 = KuFourCC("aes3");
constexpr uint32_t AudioFormat_FLAC = KuFourCC("flac");
constexpr uint32_t AudioFormat_OggVorbis = KuFourCC("oggv");

// A linear-PCM description of the sample type; false (and an all-zero
// record) for a code without one.
bool MakeLpcmDescFromSampleType(KuAudioStreamDesc& desc, uint32_t sampleType, double sampleRate,
                                uint32_t channelCount, uint32_t channelFlags);
// The sample type a description stores, 0 when none fits.
uint32_t SampleTypeOfDesc(const KuAudioStreamDesc& desc);
// A packed linear-PCM description; false (all zero) when the bits are not
// whole bytes.
bool MakeLpcmDesc(KuAudioStreamDesc& desc, uint32_t formatFlags, double sampleRate, uint32_t bitsPerSample,
                  uint32_t channelCount, uint32_t channelFlags);
bool AudioDescEqual(const KuAudioStreamDesc& a, const KuAudioStreamDesc& b);
// The four bytes lowest first: 'lpcm' gives "mcpl".
_KuString FourCCToString(uint32_t code);
// Name of every channel layout the audio renderers offer.
int32_t NotDoneOnWindows(_KuString& text, int32_t unused1 = 0, int32_t unused2 = 0);
// Moves an audio file and then its sidecars (marker list, peak file) that
// exist; the first failure is returned and ends the moves.
int32_t MoveFileWithSidecars(const _KuString& source, const _KuString& target);
