// Picture and sound descriptors into format records; the audio cadence;
// master metadata, start timecode and NRT text; codec data of the first
// I-frame.
#include "mxf/CMXFFileParserZarkit.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <vector>

#include "CLumriAudioFormat.h"
#include "CameraMetadata.h"
#include "CLumriFrameIndex.h"
#include "CLumriFrameMap.h"
#include "CLumriVideoFormat.h"
#include "CMediaFile.h"

using namespace zarkit;

namespace {

using VF = CLumriVideoFormat;

constexpr uint32_t kFourCCZrkt = ('z' << 24) | ('r' << 16) | ('k' << 8) | 't';

// How a row of the picture coding table is compared and what it sets.
enum class Match { Exact, Family };
enum class ScanRule { Keep, Fixed, Rule, RuleIfDominance, FrameLayout, Uncompressed };

struct CodingRow
{
    std::vector<KLVKey> labels;
    Match match;
    uint32_t codec;
    ScanRule scan;
    uint32_t fixedScan = 0;
    uint32_t subsampling = 0;   // 0 keeps the default; ~0u: 4:4:4 for RGB else 4:2:2
    uint64_t bitRate = 0;
    uint32_t bitDepth = 0;
    uint32_t colorspace = 0;
};

// Bytes 4 to 15 of a label.
KLVKey L(std::initializer_list<uint8_t> tail)
{
    KLVKey k{0x06, 0x0E, 0x2B, 0x34};
    size_t i = 4;
    for (uint8_t b : tail)
        k[i++] = b;
    return k;
}

std::vector<KLVKey> Tails(std::initializer_list<uint8_t> head, std::initializer_list<std::vector<uint8_t>> tails)
{
    std::vector<KLVKey> out;
    for (const auto& tail : tails)
    {
        KLVKey k{0x06, 0x0E, 0x2B, 0x34};
        size_t i = 4;
        for (uint8_t b : head)
            k[i++] = b;
        for (uint8_t b : tail)
            k[i++] = b;
        out.push_back(k);
    }
    return out;
}

const std::vector<CodingRow>& CodingTable()
{
    constexpr uint32_t kRgbOr422 = ~0u;
    static const std::vector<CodingRow> table = [] {
        std::vector<CodingRow> t;
        t.push_back({Tails({4, 1, 1, 3, 4, 1, 2, 2, 1, 0x20, 2}, {{1}, {2}, {3}, {4}}), Match::Exact,
                     VF::kCodecMpeg4, ScanRule::Keep, 0, VF::k420});
        const std::initializer_list<uint8_t> plenar = {4, 1, 1, 1, 4, 1, 2, 2, 1, 2, 1};
        t.push_back({Tails(plenar, {{1}}), Match::Exact, VF::kCodecPlenar50, ScanRule::Fixed, 1, 0, 50000000});
        t.push_back({Tails(plenar, {{2}}), Match::Exact, VF::kCodecPlenar50, ScanRule::Rule, 0, 0, 50000000});
        t.push_back({Tails(plenar, {{3}}), Match::Exact, VF::kCodecPlenar40, ScanRule::Fixed, 1, 0, 40000000});
        t.push_back({Tails(plenar, {{4}}), Match::Exact, VF::kCodecPlenar40, ScanRule::Rule, 0, 0, 40000000});
        t.push_back({Tails(plenar, {{5}}), Match::Exact, VF::kCodecPlenar30, ScanRule::Fixed, 1, 0, 30000000});
        t.push_back({Tails(plenar, {{6}}), Match::Exact, VF::kCodecPlenar30, ScanRule::Rule, 0, 0, 30000000});
        t.push_back({Tails({4, 1, 1, 0, 4, 1, 2, 2, 1}, {{1}, {2}, {3}, {4}, {5}}), Match::Family,
                     VF::kCodecMpeg2Lgop, ScanRule::RuleIfDominance});
        t.push_back({Tails({4, 1, 1, 3, 0x0E, 6, 0x41, 2, 1}, {{3, 3, 1}, {5, 3, 1}, {4, 3, 1}}), Match::Exact,
                     VF::kCodecMpeg2Lgop, ScanRule::RuleIfDominance});
        const std::initializer_list<uint8_t> dv = {4, 1, 1, 1, 4, 1, 2, 2};
        t.push_back({Tails(dv, {{2, 1, 0, 0}, {2, 0, 0, 0}, {2, 1, 1, 0}, {2, 1, 3, 0}, {2, 2, 0, 0},
                                {2, 2, 1, 0}, {2, 1, 2, 0}, {2, 1, 4, 0}, {2, 2, 2, 0}}),
                     Match::Exact, VF::kCodecDv25, ScanRule::Fixed, 2, VF::k420, 25000000});
        t.push_back({Tails(dv, {{2, 2, 3, 0}}), Match::Exact, VF::kCodecDv50, ScanRule::Fixed, 2, 0, 50000000});
        t.push_back({Tails(dv, {{2, 2, 4, 0}}), Match::Exact, VF::kCodecDv50, ScanRule::Fixed, 1, 0, 50000000});
        t.push_back({Tails(dv, {{2, 2, 5, 0}, {2, 2, 6, 0}, {2, 2, 7, 0}, {2, 2, 8, 0}}), Match::Exact,
                     VF::kCodecDv100, ScanRule::Keep, 0, 0, 100000000});
        {
            auto labels = Tails({4, 1, 1, 3, 4, 1, 2, 2, 1, 0x20, 0x10}, {{1}, {2}, {3}, {4}});
            auto more = Tails({4, 1, 1, 0x0B, 4, 1, 2, 2, 1, 0x20, 0x10}, {{5}, {6}});
            labels.insert(labels.end(), more.begin(), more.end());
            t.push_back({labels, Match::Exact, VF::kCodecStrovaZelt, ScanRule::FrameLayout, 0, kRgbOr422});
        }
        const std::initializer_list<uint8_t> raw = {4, 1, 1, 6, 0x0E, 6, 4, 1, 2};
        t.push_back({Tails(raw, {{3, 1, 1}, {3, 2, 1}, {3, 3, 1}, {3, 4, 1}}), Match::Exact, VF::kCodecRawM80,
                     ScanRule::Keep, 0, 0, 0, 0, VF::kRgb});
        t.push_back({Tails(raw, {{3, 1, 2}, {3, 2, 2}, {3, 3, 2}, {3, 4, 2}}), Match::Exact, VF::kCodecRawM80Hfr,
                     ScanRule::Keep, 0, 0, 0, 0, VF::kRgb});
        t.push_back({Tails(raw, {{4, 2, 1}, {4, 3, 1}}), Match::Exact, VF::kCodecRawM70, ScanRule::Keep, 0, 0, 0, 0,
                     VF::kRgb});
        t.push_back({Tails({4, 1, 1, 0, 4, 1, 2, 2, 1, 0x32}, {{0x31}, {0x32}}), Match::Family, VF::kCodecXavc,
                     ScanRule::FrameLayout, 0, VF::k422});
        t.push_back({Tails({4, 1, 1, 0, 4, 1, 2, 2, 1, 0x32}, {{0x21}}), Match::Family, VF::kCodecXavc,
                     ScanRule::FrameLayout, 0, VF::k420});
        {
            auto labels = Tails({4, 1, 1, 0x0A, 4, 1, 2, 2, 1, 0x32}, {{0x30, 1}});
            auto more = Tails({4, 1, 1, 0x0D, 4, 1, 2, 2, 1, 0x31}, {{0x60, 1}});
            labels.insert(labels.end(), more.begin(), more.end());
            t.push_back({labels, Match::Exact, VF::kCodecXavc, ScanRule::FrameLayout, 0, VF::k422});
        }
        {
            auto labels =
                Tails({4, 1, 1, 0x0D, 4, 1, 2, 2, 1, 0x31}, {{0x10, 1}, {0x20, 1}, {0x30, 1}, {0x40, 1}, {0x50, 1}});
            auto more = Tails({4, 1, 1, 0x0A, 4, 1, 2, 2, 1, 0x32}, {{0x20, 1}});
            labels.insert(labels.end(), more.begin(), more.end());
            t.push_back({labels, Match::Exact, VF::kCodecXavc, ScanRule::FrameLayout, 0, VF::k420});
        }
        t.push_back({Tails({4, 1, 1, 0x0D, 4, 1, 2, 2, 1, 0x31}, {{0x70, 1}}), Match::Exact, VF::kCodecXavc,
                     ScanRule::FrameLayout, 0, VF::k444});
        t.push_back({Tails({4, 1, 1, 0x0A, 4, 1, 2, 2, 1, 0x31}, {{0x11, 1}, {0x11, 2}}), Match::Exact,
                     VF::kCodecAvc, ScanRule::Keep, 0, VF::k420});
        {
            std::vector<KLVKey> labels{L({4, 1, 1, 1, 0x0E, 4, 2, 1, 2, 4, 1, 0})};
            for (uint8_t nn : {0x01, 0x03, 0x04, 0x07, 0x08, 0x09, 0x0A, 0x10, 0x11, 0x12, 0x13, 0x16, 0x18, 0x19, 0x1A})
                labels.push_back(L({4, 1, 1, 0x0A, 4, 1, 2, 2, 0x71, nn, 0, 0}));
            t.push_back({labels, Match::Exact, VF::kCodecDnxhd, ScanRule::Keep});
        }
        // ProRes profiles 1..6 (422 Proxy .. 4444 XQ).
        t.push_back({Tails({4, 1, 1, 0x0D, 4, 1, 2, 2, 3, 6}, {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}}),
                     Match::Exact, VF::kCodecProRes, ScanRule::Keep});
        const std::initializer_list<uint8_t> unc = {4, 1, 1, 0x0A, 4, 1, 2, 1};
        t.push_back({Tails(unc, {{1, 1, 1, 1}, {1, 2, 1, 2}}), Match::Exact, VF::kCodecUncompressed,
                     ScanRule::Uncompressed, 0, VF::k444, 0, 0, VF::kYCbCr});
        t.push_back({Tails(unc, {{1, 2, 1, 1}, {1, 2, 1, 3}}), Match::Exact, VF::kCodecUncompressed,
                     ScanRule::Uncompressed, 0, VF::k422, 0, 0, VF::kYCbCr});
        t.push_back({Tails(unc, {{1, 2, 2, 1}, {1, 2, 2, 2}}), Match::Exact, VF::kCodecUncompressed,
                     ScanRule::Uncompressed, 0, VF::k422, 0, 10, VF::kYCbCr});
        t.push_back({Tails(unc, {{1, 2, 3, 1}}), Match::Exact, VF::kCodecUncompressed, ScanRule::Uncompressed, 0,
                     VF::k422, 0, 12, VF::kYCbCr});
        t.push_back({Tails(unc, {{1, 2, 4, 1}}), Match::Exact, VF::kCodecUncompressed, ScanRule::Uncompressed, 0,
                     VF::k422, 0, 16, VF::kYCbCr});
        t.push_back({Tails(unc, {{1, 3, 1, 2}}), Match::Exact, VF::kCodecUncompressed, ScanRule::Uncompressed, 0,
                     VF::k420, 0, 0, VF::kYCbCr});
        t.push_back({{L({4, 1, 1, 0, 4, 1, 2, 1})}, Match::Family, VF::kCodecUncompressed, ScanRule::Uncompressed});
        t.push_back({{L({4, 1, 1, 0x0A, 4, 1, 2, 1, 0x7F, 0, 0, 0})}, Match::Exact, VF::kCodecUncompressed,
                     ScanRule::Uncompressed});
        return t;
    }();
    return table;
}

uint32_t ScanOfDominance(int f)
{
    return f == 1 ? VF::kScanUpperFirst : f == 0 ? VF::kScanLowerFirst : VF::kScanProgressive;
}

} // namespace

bool UnwrapKlvFrame(const CLumriVideoFormat*, const uint8_t** data, int32_t* size)
{
    if (!data || !*data || !size || *size < 17)
        return false;
    const uint8_t* p = *data;
    const uint8_t first = p[16];
    uint64_t length = first;
    int32_t header = 17;
    if (first & 0x80)
    {
        const int n = first & 0x7F;
        if (n < 1 || n > 8 || *size < 17 + n)
            return false;
        length = 0;
        for (int i = 0; i < n; ++i)
            length = (length << 8) | p[17 + i];
        header = 17 + n;
    }
    if (length > static_cast<uint64_t>(*size - header))
        return false;
    *data = p + header;
    *size = static_cast<int32_t>(length);
    return true;
}

int CameraMakerFromName(const std::string& name)
{
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    static const std::pair<const char*, int> makers[] = {
        {"kuvo", 1}, {"canon", 2}, {"gopro", 3}, {"panasonic", 4}, {"jvc", 5}};
    for (const auto& maker : makers)
        if (lower.find(maker.first) != std::string::npos)
            return maker.second;
    return 0;
}

MXFRational CMXFFileParserZarkit::PictureEditRate() const
{
    MXFRational rate;
    if (pictureDescriptor && pictureDescriptor->hasSampleRate())
        rate = pictureDescriptor->getSampleRate();
    return rate;
}

void CMXFFileParserZarkit::InitAudioCadence()
{
    const int32_t numerator = PictureEditRate().numerator;
    for (uint32_t i = 0; i < 5; ++i)
    {
        uint32_t samples;
        switch (numerator)
        {
        case 24: samples = 2000; break;
        case 25: samples = 1920; break;
        case 30: samples = 1600; break;
        case 50: samples = 960; break;
        case 60: samples = 800; break;
        case 24000: samples = 2002; break;
        case 30000: samples = i % 2 == 0 ? 1602 : 1601; break;
        case 60000: samples = i == 2 ? 800 : 801; break;
        default: throw int(kMxfKitError);
        }
        audioCadence[i] = samples;
    }
}

int32_t CMXFFileParserZarkit::InsertVideoFormat(const std::shared_ptr<FileDescriptor>& descriptor, uint32_t channelId)
{
    auto d = std::dynamic_pointer_cast<PictureDescriptor>(descriptor);
    if (!d)
        return kMxfKitError;
    // Owned here until a channel takes it: the descriptor's getters throw
    // for malformed values.
    auto owned = std::make_unique<CLumriVideoFormat>();
    CLumriVideoFormat* format = owned.get();
    if (essenceKind != kEssenceMpegGop && !IsOpAtom(operationalPattern))
        format->SetFrameDataHook(&UnwrapKlvFrame);

    const bool hasDominance = d->hasFieldDominance();
    int f = hasDominance ? d->getFieldDominance() : 0;
    std::vector<int32_t> lineMap;
    try
    {
        if (d->hasVideoLineMap())
            lineMap = d->getVideoLineMap();
    }
    catch (const std::exception&)
    {
        mediaFile->AddParseError(0, "Unable to retrieve video line map. ");
        lineMap.clear();
    }
    if (lineMap.size() >= 2 && (lineMap[1] & 1))
        f ^= 1;

    const MXFRational rate = d->hasSampleRate() ? d->getSampleRate() : MXFRational{};
    format->SetFPSNumerator(static_cast<uint32_t>(rate.numerator));
    format->SetFPSDenominator(static_cast<uint32_t>(rate.denominator));
    format->SetScan(VF::kScanProgressive);
    format->SetBitDepth(8);
    format->SetColorspace(rgbPicture ? VF::kRgb : VF::kYCbCr);
    format->SetSubsampling(VF::k422);

    const uint8_t frameLayout = d->hasFrameLayout() ? d->getFrameLayout() : 0;
    const KLVKey coding = d->hasPictureEssenceCoding() ? d->getPictureEssenceCoding() : KLVKey();
    uint32_t codec = VF::kCodecUnknown;
    for (const CodingRow& row : CodingTable())
    {
        const bool hit = std::any_of(row.labels.begin(), row.labels.end(), [&](const KLVKey& label) {
            return row.match == Match::Exact ? coding == label : coding.matches(label);
        });
        if (!hit)
            continue;
        codec = row.codec;
        switch (row.scan)
        {
        case ScanRule::Keep: break;
        case ScanRule::Fixed: format->SetScan(row.fixedScan); break;
        case ScanRule::Rule: format->SetScan(ScanOfDominance(f)); break;
        case ScanRule::RuleIfDominance:
            if (hasDominance)
                format->SetScan(ScanOfDominance(f));
            break;
        case ScanRule::FrameLayout: format->SetScan(frameLayout == 0 ? uint32_t(VF::kScanProgressive) : 1u); break;
        case ScanRule::Uncompressed:
            format->SetEncodeFlags(static_cast<uint32_t>(coding[12]) << 24 | static_cast<uint32_t>(coding[13]) << 16 |
                                   static_cast<uint32_t>(coding[14]) << 8 | coding[15]);
            format->SetScan(hasDominance ? ScanOfDominance(f) : 1);
            break;
        }
        if (row.subsampling == ~0u)
            format->SetSubsampling(rgbPicture ? VF::k444 : VF::k422);
        else if (row.subsampling)
            format->SetSubsampling(row.subsampling);
        if (row.bitRate)
        {
            format->SetAvgBitRate(row.bitRate);
            format->SetMaxBitRate(row.bitRate);
        }
        if (row.bitDepth)
            format->SetBitDepth(row.bitDepth);
        if (row.colorspace)
            format->SetColorspace(row.colorspace);
        break;
    }
    format->SetCodec(codec);
    format->SetFourCC(kFourCCZrkt);

    // A stored height counts one field when the frame layout is not full
    // frame.
    const uint32_t fieldFactor = frameLayout != 0 ? 2 : 1;
    const uint32_t storedWidth = d->hasStoredWidth() ? d->getStoredWidth() : 0;
    const uint32_t storedHeight = d->hasStoredHeight() ? d->getStoredHeight() : 0;
    format->SetContentSizeX(storedWidth);
    format->SetContentSizeY(storedHeight * fieldFactor);
    format->SetScreenSizeX(d->hasDisplayWidth() ? d->getDisplayWidth() : storedWidth);
    format->SetScreenSizeY((d->hasDisplayHeight() ? d->getDisplayHeight() : storedHeight) * fieldFactor);
    const uint32_t sourceX = d->hasDisplayXOffset() ? static_cast<uint32_t>(d->getDisplayXOffset()) : 0;
    format->SetSourceX(sourceX);
    if (d->hasDisplayYOffset())
        format->SetSourceY(static_cast<uint32_t>(d->getDisplayYOffset()) * fieldFactor);
    format->SetSourceSizeX(d->hasDisplayWidth() ? d->getDisplayWidth() : format->GetContentSizeX() - sourceX);
    format->SetSourceSizeY(d->hasDisplayHeight() ? d->getDisplayHeight() * fieldFactor : format->GetContentSizeY());
    if (codec == VF::kCodecDv25)
    {
        format->SetSourceY(0);
        if (format->GetScreenSizeY() == 486)
        {
            format->SetContentSizeY(480);
            format->SetSourceSizeY(480);
            format->SetScreenSizeY(480);
        }
    }
    const MXFRational aspect = d->hasAspectRatio() ? d->getAspectRatio() : MXFRational{};
    format->SetScreenAspectX(static_cast<uint32_t>(aspect.numerator));
    format->SetScreenAspectY(static_cast<uint32_t>(aspect.denominator));
    format->SetDestinationSizeX(format->GetScreenSizeX());
    format->SetDestinationSizeY(format->GetScreenSizeY());
    format->SetOffsetX(0);
    format->SetOffsetY(0);

    // Read before the format goes to its channel: a malformed property
    // throws and must leave no half-made channel behind.
    std::vector<uint8_t> codecData;
    const KLVKey dark = L({4, 1, 1, 1, 0x0E, 6, 6, 2, 2, 1, 0, 0});
    if (codec == VF::kCodecMpeg4 && d->hasDarkProperty(dark))
        codecData = d->getDarkProperty(dark);

    CXMFMetaChannel* channel = mediaFile->AddChannel();
    if (!channel)
        return CMediaFile::kNoChannel;
    uint32_t rc = mediaFile->SetChannelId(channelId, channel);
    if (rc == CMediaFile::kOk)
        rc = mediaFile->SetChannelVideoFormat(format, channel);
    if (rc != CMediaFile::kOk)
        return static_cast<int32_t>(rc);
    owned.release();
    auto camera = std::make_unique<CameraMetadata>();
    rc = mediaFile->SetChannelCameraMetadata(camera.get(), channel);
    if (rc != CMediaFile::kOk)
        return static_cast<int32_t>(rc);
    camera.release();
    if (!codecData.empty())
        format->SetCodecData(codecData.data(), codecData.size());
    return 0;
}

int32_t CMXFFileParserZarkit::InsertAudioFormat(const std::shared_ptr<SoundDescriptor>& d, uint32_t channelId)
{
    if (!d)
        return kMxfKitError;
    auto owned = std::make_unique<CLumriAudioFormat>();
    CLumriAudioFormat* format = owned.get();
    format->SetSampleTypeFlag(512);
    format->SetFourCC(kFourCCZrkt);
    const KLVKey alaw = L({4, 1, 1, 0, 0x0D, 1, 3, 1, 2, 0x0A, 3, 0});
    const KLVKey container = d->hasEssenceContainer() ? d->getEssenceContainer() : KLVKey();
    if (container == alaw)
        format->SetAudioCodecFlag(CLumriAudioFormat::kCodecALaw);
    else if (essenceKind == kEssenceAac15)
        format->SetAudioCodecFlag(CLumriAudioFormat::kCodecAac);
    else
        format->SetAudioCodecFlag(CLumriAudioFormat::kCodecPcm);
    const MXFRational rate = d->hasAudioSamplingRate() ? d->getAudioSamplingRate() : MXFRational{};
    format->SetSamplesPerSecond(rate.denominator > 0 && rate.numerator > 0
                                    ? static_cast<uint32_t>(rate.numerator / rate.denominator)
                                    : 0);
    const uint32_t bits = d->hasQuantizationBits() ? d->getQuantizationBits() : 0;
    // Counts from the file: one audio channel per sub-channel, 16 bits wide.
    const uint32_t channels = std::min<uint32_t>(d->hasChannelCount() ? d->getChannelCount() : 0, UINT16_MAX);
    if (bits == 0 || bits > 64 || channels == 0)
        return kMxfKitError;
    format->SetBitsPerSample(bits);
    format->SetChannelCount(channels);
    if (essenceKind != kEssenceD10)
    {
        format->SetBytesPerPack(channels * bits / 8);
        format->SetSampleBitPitch(channels * bits);
    }
    else
    {
        format->SetBytesPerPack(32);
        format->SetSampleBitPitch(256);
        format->SetFirstSampleBitOffset(28 - std::min<uint32_t>(bits, 28));
        format->SetSubSampleBitPitch(32);
    }
    format->SetSamplesPerPack(1);
    CXMFMetaChannel* channel = mediaFile->AddChannel();
    if (!channel)
        return kMxfKitError;
    uint32_t rc = mediaFile->SetChannelId(channelId, channel);
    if (rc == CMediaFile::kOk)
        rc = mediaFile->SetChannelAudioFormat(format, channel);
    if (rc != CMediaFile::kOk)
        return kMxfKitError;
    owned.release();
    return 0;
}

void CMXFFileParserZarkit::ApplyMasterMetadata(const std::shared_ptr<Preface>& preface, CLumriVideoFormat* format)
{
    std::shared_ptr<ZarkitMasterMetadata> metadata;
    try
    {
        metadata = createZarkitMasterMetadata(preface);
    }
    catch (const std::exception&)
    {
        auto fallback = std::make_shared<ZarkitDefaultMetadata>();
        if (preface->hasLastModifiedDate())
            fallback->setLastModifiedDate(preface->getLastModifiedDate());
        if (preface->hasVersion())
            fallback->setVersion(preface->getVersion());
        if (size_t n = preface->countIdentifications())
            if (auto id = preface->getIdentificationAt(n - 1))
            {
                ProductIdentification product;
                if (id->hasCompanyName())
                    product.companyName = id->getCompanyName();
                if (id->hasProductName())
                    product.productName = id->getProductName();
                if ((product.hasProductVersion = id->hasProductVersion()))
                    product.productVersion = id->getProductVersion();
                if (id->hasVersionString())
                    product.versionString = id->getVersionString();
                if (id->hasProductUID())
                    product.productUID = id->getProductUID();
                fallback->setProductIdentification(product);
            }
        if (auto storage = preface->getContentStorage())
        {
            if (storage->countEssenceContainerData())
                if (auto data = storage->getEssenceContainerDataAt(0))
                {
                    if (data->hasLinkedPackageUID())
                        fallback->setSourcePackageUID(data->getLinkedPackageUID());
                    fallback->setIndexSID(data->hasIndexSID() ? data->getIndexSID() : 0);
                    if (data->hasBodySID())
                        fallback->setBodySID(data->getBodySID());
                }
            const KLVKey timecodeDefinition = L({4, 1, 1, 1, 1, 3, 2, 1, 1, 0, 0, 0});
            for (size_t p = 0; p < storage->countPackages(); ++p)
            {
                auto package = storage->getPackageAt(p);
                if (!package)
                    continue;
                if (package->hasPackageUID() && std::dynamic_pointer_cast<MaterialPackage>(package))
                    fallback->setMaterialPackageUID(package->getPackageUID());
                for (size_t t = 0; t < package->countTracks(); ++t)
                {
                    auto track = package->getTrackAt(t);
                    auto segment = track ? track->getSegment() : nullptr;
                    if (!segment || !segment->hasDataDefinition() || segment->getDataDefinition() != timecodeDefinition)
                        continue;
                    if (segment->hasDuration())
                        fallback->setDuration(segment->getDuration());
                    if (auto timeline = std::dynamic_pointer_cast<TimelineTrack>(track))
                        if (timeline->hasEditRate())
                            fallback->setEditRate(timeline->getEditRate());
                    std::shared_ptr<Component> component = segment;
                    if (auto sequence = std::dynamic_pointer_cast<Sequence>(segment))
                        component = sequence->countStructuralComponents() ? sequence->getStructuralComponentAt(0)
                                                                          : nullptr;
                    if (auto timecode = std::dynamic_pointer_cast<TimecodeComponent>(component))
                    {
                        if (timecode->hasStartTimecode())
                            fallback->setStartTimecode(timecode->getStartTimecode());
                        if (timecode->hasDropFrame())
                            fallback->setDropFrame(timecode->getDropFrame());
                    }
                    break;
                }
            }
        }
        metadata = fallback;
    }
    masterMetadata = metadata;

    if (format)
    {
        format->SetBitDepth(metadata->componentDepth());
        format->SetMaxBitRate(metadata->bitRate());
        if (metadata->isProgressive())
            format->SetScan(VF::kScanProgressive);
        format->SetProfileAndLevel(metadata->profileAndLevel());
        format->SetProfileConstraint(metadata->profileConstraint() & 0xFF);
        if (metadata->transferCharacteristic() == L({4, 1, 1, 0x0E, 4, 1, 1, 1, 1, 9, 0, 0}))
            format->SetTransferCharacteristics(2);
        const uint32_t h = metadata->horizontalSubsampling(), v = metadata->verticalSubsampling();
        if (h == 1 && v == 1)
            format->SetSubsampling(VF::k444);
        else if (h == 2 && v == 1)
            format->SetSubsampling(VF::k422);
        else if (h == 2 && v == 2)
            format->SetSubsampling(VF::k420);
        else if (h == 4 && v == 1)
            format->SetSubsampling(VF::k411);
        else if (h == 0 && v == 0)
            format->SetSubsampling(0);
    }
    mediaFile->m_startTimecode = metadata->startTimecode();
    mediaFile->m_dropFrame = metadata->dropFrame();
}

void CMXFFileParserZarkit::ReadNRTMetadata()
{
    if (!mediaFile->m_nrtMetadata.empty() || !masterMetadata)
        return;
    try
    {
        const std::string text = masterMetadata->nrtDescriptiveMetadata();
        // Without a descriptive text the record would be written by the
        // kit's NRT coder, which this kit does not have yet.
        if (!text.empty())
            mediaFile->SetNRTMetadata(text);
    }
    catch (...)
    {
        mediaFile->AddParseError(0, "Unable to create NRT metadata. ");
    }
}

void CMXFFileParserZarkit::ReadCodecData()
{
    CXMFMetaChannel* video = nullptr;
    uint32_t rc = mediaFile->GetChannelById(&video, 0);
    if (rc != CMediaFile::kOk)
        throw rc;
    CLumriVideoFormat* format = nullptr;
    CLumriFrameMap* map = nullptr;
    if ((rc = mediaFile->FetchChannelVideoFormat(&format, video)) != CMediaFile::kOk)
        throw rc;
    if ((rc = mediaFile->FetchChannelFrameMap(&map, video)) != CMediaFile::kOk)
        throw rc;
    if (format->GetCodec() == VF::kCodecStrovaZelt)
        return;
    CLumriFrameIndex index;
    bool refine = false;
    if (!map->GetFirstIFrameIndex(index, refine))
        throw int(kMxfKitError);
    // The size is the file's: it must lie inside the stream before anything
    // is allocated for it.
    input->clear();
    input->seekg(0, std::ios::end);
    const auto streamSize = static_cast<uint64_t>(std::max<std::streamoff>(input->tellg(), 0));
    if (index.GetFrameStart() > streamSize || index.GetFrameSize() > streamSize - index.GetFrameStart() ||
        index.GetFrameSize() > INT32_MAX)
        throw int(kMxfReadError);
    std::vector<uint8_t> frame(static_cast<size_t>(index.GetFrameSize()));
    size_t got = 0;
    if (!ReadAt(index.GetFrameStart(), frame.data(), frame.size(), &got) || got != frame.size())
        throw int(kMxfReadError);
    const uint8_t* data = frame.data();
    auto length = static_cast<uint32_t>(frame.size());
    if (!format->UnwrapFrameData(data, length))
        throw int(kMxfReadError);
    if (format->GetCodec() == VF::kCodecMpeg2Lgop)
        format->SetDataFromMPEGFrame(data, length);
    else if (format->GetCodec() == VF::kCodecDnxhd && !format->SetDataFromDNxHDFrame(data, length))
        throw int(kMxfReadError);
    format->SetCodecData(data, length);
}
