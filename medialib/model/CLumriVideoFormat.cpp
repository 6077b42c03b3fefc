#include "CLumriVideoFormat.h"

#include <climits>

#include <algorithm>
#include <cmath>
#include <cstring>

#include <boost/format.hpp>

#include "model/BitstreamReader.h"
#include "model/H264Syntax.h"
#include "model/Mpeg2HeaderScanner.h"

namespace {

void StoreBytes(std::unique_ptr<uint8_t[]>& array, uint32_t& stored, const uint8_t* data,
                uint32_t length)
{
    array.reset();
    stored = 0;
    if (!data || length == 0)
        return;
    array.reset(new uint8_t[length]);
    std::memcpy(array.get(), data, length);
    stored = length;
}

bool SameBytes(const uint8_t* a, const uint8_t* b, uint32_t length)
{
    return length == 0 || (a && b && std::memcmp(a, b, length) == 0);
}

uint32_t ReadBe32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

std::string Pair(const char* format, uint32_t a, uint32_t b)
{
    return (boost::format(format) % a % b).str();
}

struct DnxhdCompression
{
    uint32_t id;
    uint32_t frameBytes;
    uint32_t bitDepth;
    uint32_t scan;
    uint32_t narrowWidth;   // content width of the 4:3 pixel formats, else 0
    bool rgb444;
};

constexpr DnxhdCompression kDnxhdCompressions[] = {
    {1235, 917504, 10, 3, 0, false},   {1237, 606208, 8, 3, 0, false},
    {1238, 917504, 8, 3, 0, false},    {1241, 917504, 10, 1, 0, false},
    {1242, 606208, 8, 1, 0, false},    {1243, 917504, 8, 1, 0, false},
    {1244, 606208, 8, 1, 1440, false}, {1250, 458752, 10, 3, 0, false},
    {1251, 458752, 8, 3, 0, false},    {1252, 303104, 8, 3, 0, false},
    {1253, 188416, 8, 3, 0, false},    {1256, 1835008, 10, 3, 0, true},
    {1258, 212992, 8, 3, 960, false},  {1259, 417792, 8, 3, 1440, false},
    {1260, 417792, 8, 1, 1440, false},
};

uint32_t SubsamplingFromChroma(uint32_t chromaFormat)
{
    switch (chromaFormat) {
    case 1: return CLumriVideoFormat::k420;
    case 2: return CLumriVideoFormat::k422;
    case 3: return CLumriVideoFormat::k444;
    default: return 0;
    }
}

} // namespace

CLumriVideoFormat::CLumriVideoFormat(const CLumriVideoFormat& other)
{
    CopyFrom(other);
}

CLumriVideoFormat& CLumriVideoFormat::operator=(const CLumriVideoFormat& other)
{
    if (this != &other)
        CopyFrom(other);
    return *this;
}

// Every field but the source position, which belongs to the target.
void CLumriVideoFormat::CopyFrom(const CLumriVideoFormat& other)
{
    version_ = other.version_;
    structureSize_ = other.structureSize_;
    flags_ = other.flags_;
    fourCC_ = other.fourCC_;
    frameCount_ = other.frameCount_;
    SetFPSNumerator(other.fpsNumerator_);
    SetFPSDenominator(other.fpsDenominator_);
    avgBitRate_ = other.avgBitRate_;
    maxBitRate_ = other.maxBitRate_;
    transferCharacteristics_ = other.transferCharacteristics_;
    bitDepth_ = other.bitDepth_;
    screenSizeX_ = other.screenSizeX_;
    screenSizeY_ = other.screenSizeY_;
    screenAspectX_ = other.screenAspectX_;
    screenAspectY_ = other.screenAspectY_;
    contentSizeX_ = other.contentSizeX_;
    contentSizeY_ = other.contentSizeY_;
    pixelAspectX_ = other.pixelAspectX_;
    pixelAspectY_ = other.pixelAspectY_;
    sourceSizeX_ = other.sourceSizeX_;
    sourceSizeY_ = other.sourceSizeY_;
    destinationSizeX_ = other.destinationSizeX_;
    destinationSizeY_ = other.destinationSizeY_;
    offsetX_ = other.offsetX_;
    offsetY_ = other.offsetY_;
    encodeFlags_ = other.encodeFlags_;
    startOffset_ = other.startOffset_;
    profileAndLevel_ = other.profileAndLevel_;
    profileConstraint_ = other.profileConstraint_;
    fieldBasedIndex_ = other.fieldBasedIndex_;
    videoIsValid_ = other.videoIsValid_;
    SetCodecData(other.codecData_.get(), other.codecDataLength_);
    SetAuxData(other.auxData_.get(), other.auxDataLength_);
    frameDataHook_ = other.frameDataHook_;
}

float CLumriVideoFormat::GetDuration() const
{
    const double fps = GetFPS();
    if (fps == 0.0)
        return 0.0f;
    const uint32_t frames = frameCount_ - static_cast<uint32_t>(startOffset_);
    return static_cast<float>(frames / fps);
}

void CLumriVideoFormat::GetFourCCstring(std::string& text) const
{
    text.assign({static_cast<char>(fourCC_ >> 24), static_cast<char>(fourCC_ >> 16),
                 static_cast<char>(fourCC_ >> 8), static_cast<char>(fourCC_)});
}

bool CLumriVideoFormat::UnwrapFrameData(const uint8_t*& data, uint32_t& size) const
{
    if (!data)
        return false;
    if (!frameDataHook_)
        return true;
    if (size > static_cast<uint32_t>(INT32_MAX))
        return false;
    const uint8_t* at = data;
    auto length = static_cast<int32_t>(size);
    if (!frameDataHook_(this, &at, &length) || !at || length < 0 || at < data ||
        static_cast<uint64_t>(at - data) + static_cast<uint64_t>(length) > size)
        return false;
    data = at;
    size = static_cast<uint32_t>(length);
    return true;
}

void CLumriVideoFormat::SetCodecData(const uint8_t* data, uint64_t size)
{
    StoreBytes(codecData_, codecDataLength_, data,
               static_cast<uint32_t>(std::min<uint64_t>(size, kMaxCodecDataLength)));
}

void CLumriVideoFormat::SetAuxData(const uint8_t* data, uint32_t size)
{
    StoreBytes(auxData_, auxDataLength_, data, size);
}

uint32_t CLumriVideoFormat::GetCodecData(uint8_t* buffer, const uint32_t* length) const
{
    if (buffer && length && codecData_)
        std::memcpy(buffer, codecData_.get(), std::min(*length, codecDataLength_));
    return codecDataLength_;
}

uint32_t CLumriVideoFormat::GetAuxData(uint8_t* buffer, const uint32_t* length) const
{
    if (buffer && length && auxData_)
        std::memcpy(buffer, auxData_.get(), std::min(*length, auxDataLength_));
    return auxDataLength_;
}

bool CLumriVideoFormat::IsEqual(const CLumriVideoFormat* o) const
{
    if (!o)
        return false;
    return version_ == o->version_ && frameDataHook_ == o->frameDataHook_ &&
           structureSize_ == o->structureSize_ && flags_ == o->flags_ &&
           fpsNumerator_ == o->fpsNumerator_ && fpsDenominator_ == o->fpsDenominator_ &&
           avgBitRate_ == o->avgBitRate_ && maxBitRate_ == o->maxBitRate_ &&
           bitDepth_ == o->bitDepth_ && screenSizeX_ == o->screenSizeX_ &&
           screenSizeY_ == o->screenSizeY_ && screenAspectX_ == o->screenAspectX_ &&
           screenAspectY_ == o->screenAspectY_ && contentSizeX_ == o->contentSizeX_ &&
           contentSizeY_ == o->contentSizeY_ && sourceSizeX_ == o->sourceSizeX_ &&
           sourceSizeY_ == o->sourceSizeY_ && pixelAspectX_ == o->pixelAspectX_ &&
           pixelAspectY_ == o->pixelAspectY_ && destinationSizeX_ == o->destinationSizeX_ &&
           destinationSizeY_ == o->destinationSizeY_ && offsetX_ == o->offsetX_ &&
           offsetY_ == o->offsetY_ && encodeFlags_ == o->encodeFlags_ &&
           codecDataLength_ == o->codecDataLength_ && startOffset_ == o->startOffset_ &&
           profileAndLevel_ == o->profileAndLevel_ &&
           profileConstraint_ == o->profileConstraint_ &&
           fieldBasedIndex_ == o->fieldBasedIndex_ &&
           SameBytes(codecData_.get(), o->codecData_.get(), codecDataLength_) &&
           auxDataLength_ == o->auxDataLength_ &&
           SameBytes(auxData_.get(), o->auxData_.get(), auxDataLength_);
}

bool CLumriVideoFormat::IsEqualCodec(const CLumriVideoFormat* other) const
{
    if (!other)
        return false;
    if (GetCodec() == kCodecXavc)
        return GetScan() == other->GetScan() && GetSubsampling() == other->GetSubsampling();
    return IsEqual(other);
}

bool CLumriVideoFormat::IsCodecPlenar() const
{
    const uint64_t c = GetCodec();
    return c == kCodecPlenar30 || c == kCodecPlenar40 || c == kCodecPlenar50;
}

bool CLumriVideoFormat::IsCodecSD() const
{
    return IsCodecPlenar() || GetCodec() == kCodecDv25;
}

bool CLumriVideoFormat::IsCodecAVC() const
{
    const uint64_t c = GetCodec();
    return c == kCodecAvc || c == kCodecXavc || c == kCodecXavcS;
}

bool CLumriVideoFormat::IsCodecProRes() const
{
    return GetCodec() == kCodecProRes;
}

bool CLumriVideoFormat::IsCodecRAW() const
{
    const uint64_t c = GetCodec();
    return c >= kCodecRawM80 && c <= kCodecRawMx900;
}

bool CLumriVideoFormat::IsCodecHasCameraMeta() const
{
    const uint64_t c = GetCodec();
    return c == kCodecStrovaZelt || c == kCodecXavc || c == kCodecXavcS || c == kCodecDnxhd ||
           IsCodecRAW();
}

std::string CLumriVideoFormat::GetCodecString() const
{
    switch (GetCodec()) {
    case kCodecUncompressed: {
        std::string fcc;
        GetFourCCstring(fcc);
        return "Uncompressed - " + fcc;
    }
    case kCodecPlenar30: return "PLENAR_30";
    case kCodecPlenar40: return "PLENAR_40";
    case kCodecPlenar50: return "PLENAR_50";
    case kCodecDv25: return "DV_25";
    case kCodecDv50: return "DV_50";
    case kCodecHdv25: return "HDV_25";
    case kCodecHdv50: return "HDV_50";
    case kCodecStrova: return "STROVA";
    case kCodecStrovaSrYuv: return "STROVA_SR_YUV";
    case kCodecStrovaSrRgb: return "STROVA_SR_RGB";
    case kCodecMpeg2Lgop: return "MPEG2_LGOP";
    case kCodecMpeg4: return "MPEG-4";
    case kCodecDv100: return "DV_100";
    case kCodecM2t: return "M2T";
    case kCodecAvc: return "AVC";
    case kCodecStrovaZelt: return "STROVA_Zelt";
    case kCodecXavc: return "XAVC";
    case kCodecXavcS: return "XAVC-S";
    case kCodecDnxhd: return "DNxHD";
    case kCodecProRes: return "ProRes";
    case kCodecRawM80: return "KUVORAW_M80";
    case kCodecRawM80Hfr: return "KUVORAW_M80HFR";
    case kCodecRawM70: return "KUVORAW_M70";
    case kCodecRawM7: return "KUVORAW_M7";
    case kCodecRawMx900: return "KUVORAW_MX900";
    case kCodecRaw: return "KUVORAW";
    case kCodecHevc: return "HEVC";
    default: return "Unknown";
    }
}

std::string CLumriVideoFormat::GetScanString() const
{
    switch (GetScan()) {
    case kScanUpperFirst: return "Interlaced/Upper First";
    case kScanLowerFirst: return "Interlaced/Lower First";
    case kScanProgressive: return "Progressive";
    default: return "Unknown";
    }
}

std::string CLumriVideoFormat::GetColorspaceString() const
{
    switch (GetColorspace()) {
    case kYCbCr: return "YCbCr";
    case kRgb: return "RGB";
    case kAlphaOnly: return "AlphaOnly";
    default: return "Unknown";
    }
}

std::string CLumriVideoFormat::GetSubsamplingString() const
{
    switch (GetSubsampling()) {
    case k444: return "444";
    case k422: return "422";
    case k420: return "420";
    case k411: return "411";
    default: return "Unknown";
    }
}

std::string CLumriVideoFormat::GetSubsamplingStringExt() const
{
    switch (GetSubsampling()) {
    case k444: return "4:4:4";
    case k422: return "4:2:2";
    case k420: return "4:2:0";
    case k411: return "4:1:1";
    default: return "Unknown";
    }
}

std::string CLumriVideoFormat::GetAlphatypeString() const
{
    switch (GetAlphatype()) {
    case kAlphaNone: return "None";
    case kAlphaInterleaved: return "Interleaved";
    case kAlphaAppended: return "Appended";
    default: return "Unknown";
    }
}

std::string CLumriVideoFormat::GetBottomUpBitmapString() const
{
    return GetBottomUpBitmap() ? "NO" : "YES";
}

std::string CLumriVideoFormat::GetTransferCharacteristicsString() const
{
    switch (transferCharacteristics_) {
    case 1: return "Rec.709";
    case 2: return "Rec.2020";
    default: return "Unknown";
    }
}

std::string CLumriVideoFormat::GetFPSString() const
{
    return (boost::format("%4.4f") % GetFPS()).str();
}

std::string CLumriVideoFormat::GetRateString() const { return Pair("%d/%d", fpsNumerator_, fpsDenominator_); }
std::string CLumriVideoFormat::GetScreenSizeString() const { return Pair("%dx%d", screenSizeX_, screenSizeY_); }
std::string CLumriVideoFormat::GetScreenAspectString() const { return Pair("%dx%d", screenAspectX_, screenAspectY_); }
std::string CLumriVideoFormat::GetPixelAspectString() const { return Pair("%dx%d", pixelAspectX_, pixelAspectY_); }
std::string CLumriVideoFormat::GetContentSizeString() const { return Pair("%dx%d", contentSizeX_, contentSizeY_); }
std::string CLumriVideoFormat::GetResolutionString() const { return Pair("%dx%d", destinationSizeX_, destinationSizeY_); }
std::string CLumriVideoFormat::GetDestinationSizeString() const { return Pair("(%d, %d)", destinationSizeX_, destinationSizeY_); }
std::string CLumriVideoFormat::GetOffsetString() const { return Pair("(%d, %d)", offsetX_, offsetY_); }
std::string CLumriVideoFormat::GetCsvDestinationSizeString() const { return Pair("(%d %d)", destinationSizeX_, destinationSizeY_); }
std::string CLumriVideoFormat::GetCsvOffsetString() const { return Pair("(%d %d)", offsetX_, offsetY_); }

std::string CLumriVideoFormat::toString() const
{
    const auto number = [](const char* label, uint64_t v) {
        return (boost::format("%-16s: %15d\r\n") % label % v).str();
    };
    const auto text = [](const char* label, const std::string& v) {
        return (boost::format("%-16s: %15s\r\n") % label % v).str();
    };
    std::string fcc;
    GetFourCCstring(fcc);
    std::string s;
    s += number("Version", version_);
    s += number("Structure Size", structureSize_);
    s += number("Frame Count", frameCount_);
    s += (boost::format("%-16s: %15.2f\r\n") % "Duration (sec)" % GetDuration()).str();
    s += text("FPS", GetFPSString());
    s += text("Screen Size", GetScreenSizeString());
    s += text("Screen Aspect", GetScreenAspectString());
    s += text("Pixel Aspect", GetPixelAspectString());
    s += text("Content Size", GetContentSizeString());
    s += number("SourceSizeX", sourceSizeX_);
    s += number("SourceSizeY", sourceSizeY_);
    s += text("Dest Size", GetDestinationSizeString());
    s += text("Offset", GetOffsetString());
    s += text("Rate", GetRateString());
    s += text("Scan", GetScanString());
    s += text("Resolution", GetResolutionString());
    s += text("Codec", GetCodecString());
    s += text("FCC", fcc);
    s += text("Colorspace", GetColorspaceString());
    s += text("Subsampling", GetSubsamplingString());
    s += number("Bit Depth", bitDepth_);
    s += number("Max Bit Rate", maxBitRate_);
    s += number("Avg Bit Rate", avgBitRate_);
    return s;
}

std::string CLumriVideoFormat::toCsvTitleString()
{
    std::string s;
    for (const char* title :
         {"Frames", "Secs", "FPS", "Screen", "Aspect", "Content", "Pitch", "Height", "Dest",
          "Offset", "Rate", "Scan", "Res", "Codec", "ClrSp", "Depth", "BkgdClr", "Subsamp",
          "Alpha", "PreAlphaPad", "InStream Fmt", "Bottom-up"})
        s += (boost::format(", %s") % title).str();
    return s;
}

std::string CLumriVideoFormat::toCsvEmptyString()
{
    std::string s;
    for (int i = 0; i < 22; ++i)
        s += (boost::format(", %s") % " ").str();
    return s;
}

std::string CLumriVideoFormat::toCsvString() const
{
    std::string s = (boost::format(", %d") % frameCount_).str();
    s += (boost::format(", %1.2f") % GetDuration()).str();
    for (const std::string& v : {GetFPSString(), GetScreenSizeString(), GetScreenAspectString(),
                                 GetPixelAspectString(), GetContentSizeString()})
        s += (boost::format(", %s") % v).str();
    s += (boost::format(", %d") % sourceSizeX_).str();
    s += (boost::format(", %d") % sourceSizeY_).str();
    for (const std::string& v : {GetCsvDestinationSizeString(), GetCsvOffsetString(),
                                 GetRateString(), GetScanString(), GetResolutionString(),
                                 GetCodecString(), GetColorspaceString()})
        s += (boost::format(", %s") % v).str();
    s += (boost::format(", %d") % bitDepth_).str();
    s += (boost::format(", %s") % GetSubsamplingString()).str();
    for (int i = 0; i < 4; ++i)
        s += (boost::format(", %s") % " ").str();
    return s;
}

bool CLumriVideoFormat::FindCodecConfigBoxes(const uint8_t* buffer, uint32_t length,
                                             std::vector<CodecConfigBox>& list, uint32_t& largest,
                                             bool avc)
{
    largest = 0;
    if (!buffer || length < 16)
        return false;
    const uint32_t tag = avc ? 0x61766343u /* avcC */ : 0x68766343u /* hvcC */;
    const uint32_t entryCount = ReadBe32(buffer + 12);
    // The declared size is trusted only as far as the bytes handed in.
    const uint32_t end = std::min(ReadBe32(buffer), length);
    uint32_t found = 0;
    uint32_t window = 0;
    for (uint32_t j = 4; j < end; ++j) {
        window = (window << 8) | buffer[j];
        if (j < 7 || window != tag)
            continue;
        const uint32_t start = j - 7;
        const uint32_t size = ReadBe32(buffer + start);
        if (size > end - start)
            break;   // a box running past the description ends the scan
        list.emplace_back(buffer + start, size);
        largest = std::max(largest, size);
        if (++found == entryCount)
            return true;
    }
    if (found == entryCount)
        return true;
    list.clear();
    return false;
}

namespace {

// The NAL length size and the first SPS and PPS of an "avcC" box, read
// within the box.
struct AvcConfig
{
    uint8_t lengthSize = 0;
    const uint8_t* sps = nullptr;
    uint16_t spsLength = 0;
    const uint8_t* pps = nullptr;
    uint16_t ppsLength = 0;
};

bool ReadAvcConfig(const uint8_t* box, uint32_t size, AvcConfig& config)
{
    // size, "avcC", version, profile, compatibility, level, length size, SPS count
    if (size < 14)
        return false;
    config.lengthSize = static_cast<uint8_t>((box[12] & 3) + 1);
    const uint8_t* p = box + 14;
    const uint8_t* end = box + size;
    const unsigned spsCount = box[13] & 0x1F;
    for (unsigned i = 0; i < spsCount; ++i) {
        if (end - p < 2)
            return false;
        const uint16_t n = static_cast<uint16_t>((p[0] << 8) | p[1]);
        if (end - p - 2 < n)
            return false;
        if (i == 0)
            config.sps = p + 2, config.spsLength = n;
        p += 2 + n;
    }
    if (end - p < 1)
        return true;
    const unsigned ppsCount = *p++;
    if (ppsCount > 0 && end - p >= 2) {
        const uint16_t n = static_cast<uint16_t>((p[0] << 8) | p[1]);
        if (end - p - 2 >= n)
            config.pps = p + 2, config.ppsLength = n;
    }
    return true;
}

void ParseUnit(H264NalInfo& info, const uint8_t* data, size_t size)
{
    BitstreamReader reader(data, size, true);
    ParseH264NalUnit(info, reader, -1);
}

} // namespace

bool CLumriVideoFormat::SetDataFromAVCFrame(const uint8_t* data, uint32_t size)
{
    if (!data)
        return false;
    H264NalInfo info;
    uint8_t lengthSize = 0;
    if (codecData_ && codecDataLength_ > 0) {
        std::vector<CodecConfigBox> boxes;
        uint32_t largest = 0;
        FindCodecConfigBoxes(codecData_.get(), codecDataLength_, boxes, largest, true);
        if (boxes.empty())
            return false;
        AvcConfig config;
        if (!ReadAvcConfig(boxes[0].first, boxes[0].second, config))
            return false;
        lengthSize = config.lengthSize;
        if (config.sps)
            ParseUnit(info, config.sps, config.spsLength);
        if (config.pps)
            ParseUnit(info, config.pps, config.ppsLength);
    }
    if (GetScan() == 0)
        SetScan(kScanProgressive);
    // Without a length size the walk cannot advance: it ends at once.
    uint32_t slices = 0;
    bool firstIsField = false;
    for (uint32_t at = 0; lengthSize > 0 && size - at > lengthSize;) {
        uint32_t n = 0;
        for (uint8_t i = 0; i < lengthSize; ++i)
            n = (n << 8) | data[at + i];
        // A length that runs past the frame ends the walk.
        if (n > size - at - lengthSize)
            break;
        ParseUnit(info, data + at + lengthSize, n);
        at += lengthSize + n;
        if (info.nal_unit_type != 1 && info.nal_unit_type != 5)
            continue;
        if (++slices == 1 && info.pic_struct_present_flag) {
            if (info.field_pic_flag) {
                firstIsField = true;
                SetScan(info.bottom_field_flag ? kScanLowerFirst : kScanUpperFirst);
            } else {
                switch (info.pic_struct) {
                case 0: SetScan(kScanProgressive); break;
                case 1: case 3: SetScan(kScanUpperFirst); break;
                case 2: case 4: SetScan(kScanLowerFirst); break;
                default: break;
                }
            }
        }
    }
    if (firstIsField && slices == 1)
        fieldBasedIndex_ = true;
    switch (info.chroma_format_idc) {
    case 1: SetSubsampling(k420); break;
    case 2: SetSubsampling(k422); break;
    case 3: SetSubsampling(k444); break;
    default: break;
    }
    if (info.peak_bit_rate != 0)
        maxBitRate_ = info.peak_bit_rate;
    profileAndLevel_ = static_cast<uint16_t>(info.profile_idc * 256 + info.level_idc);
    uint32_t x = 1, y = 1;
    info.GetSampleAspectRatio(x, y);
    SetPixelAspectRatio(x, y);
    if (info.colour_description_present_flag && info.colour_primaries == 9 && info.transfer_characteristics == 14 &&
        info.matrix_coefficients == 9)
        transferCharacteristics_ = 2;
    return true;
}

bool CLumriVideoFormat::SetDataFromDNxHDFrame(const uint8_t* data, uint32_t size)
{
    // The compression id sits at bytes 40-43: a shorter frame is not used.
    if (!data || size < 44)
        return false;
    if (data[0] != 0x00 && data[1] != 0x00 && data[2] != 0x02 && data[3] != 0x80 &&
        data[4] != 0x01)
        return false;
    SetColorspace(kYCbCr);
    SetSubsampling(k422);
    SetPixelAspectRatio(1, 1);
    const uint32_t id = ReadBe32(data + 40);
    const auto* c = std::find_if(std::begin(kDnxhdCompressions), std::end(kDnxhdCompressions),
                                 [id](const DnxhdCompression& d) { return d.id == id; });
    if (c == std::end(kDnxhdCompressions))
        return false;
    bitDepth_ = c->bitDepth;
    SetScan(c->scan);
    if (c->narrowWidth) {
        contentSizeX_ = sourceSizeX_ = c->narrowWidth;
        SetPixelAspectRatio(4, 3);
    }
    if (c->rgb444) {
        SetColorspace(kRgb);
        SetSubsampling(k444);
    }

    const double r = GetFPS();
    const struct
    {
        double rate, tolerance;
        uint32_t num, den;
    } snaps[] = {{23.976, 0.005, 24000, 1001}, {24, 0.005, 24, 1},   {25, 0.005, 25, 1},
                 {29.97, 0.005, 30000, 1001},  {50, 0.04, 50, 1},    {59.94, 0.005, 60000, 1001}};
    for (const auto& s : snaps) {
        if (std::fabs(r - s.rate) < s.tolerance) {
            fpsNumerator_ = s.num;
            fpsDenominator_ = s.den;
            break;
        }
    }
    avgBitRate_ = maxBitRate_ = uint64_t(c->frameBytes) * fpsNumerator_ * 8 / fpsDenominator_;
    return true;
}

bool CLumriVideoFormat::SetDataFromMPEGFrame(const uint8_t* data, uint32_t size)
{
    if (!data)
        return false;
    std::optional<size_t> seq, ext, disp, gop, pic, pce;
    if (FindMpeg2Headers(data, size, &seq, &ext, &disp, &gop, &pic, &pce) != kMpeg2ScanFound)
        return false;
    if (ext) {
        const uint8_t* e = data + *ext;
        profileAndLevel_ = static_cast<uint16_t>(((e[4] & 0x0F) << 4) | (e[5] >> 4));
        if (const uint32_t sub = SubsamplingFromChroma((e[5] >> 1) & 0x03))
            SetSubsampling(sub);
    }
    if (pce && GetScan() == kScanProgressive) {
        const uint8_t* p = data + *pce;
        if (!(p[8] & 0x80))
            SetScan((p[7] & 0x80) ? kScanUpperFirst : kScanLowerFirst);
    }
    if (!seq)
        return true;
    const uint8_t* h = data + *seq;
    const uint32_t bitRateValue = (uint32_t(h[8]) << 10) | (uint32_t(h[9]) << 2) | (h[10] >> 6);
    maxBitRate_ = uint64_t(bitRateValue) * 400;
    switch (h[7] >> 4) {
    case 0: screenAspectX_ = 0, screenAspectY_ = 0; break;
    case 1: SetPixelAspectRatio(1, 1); break;
    case 2: screenAspectX_ = 4, screenAspectY_ = 3; break;
    case 3: screenAspectX_ = 16, screenAspectY_ = 9; break;
    case 4: screenAspectX_ = 221, screenAspectY_ = 100; break;
    default: return false;
    }
    if (GetCodec() == kCodecMpeg2Lgop)
        contentSizeY_ = ((h[5] & 0x0F) << 8) | h[6];
    return true;
}
