// The description of one video stream of a media file: what the parsers
// learn of the picture and what the decoding pipeline and the reports read
// back. A plain record with accessors; it can refine itself from a first
// coded DNxHD or MPEG-2 frame.
#pragma once

#include "ModelApi.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CLumriVideoFormat;

// May move *data forward and lower *size (to strip a wrapper in front of the
// coded frame); answers false when the bytes do not hold a frame. A frame
// map entry locates a frame as the file stores it; readers of frames pass
// the stored bytes through the hook (UnwrapFrameData) to reach the coded
// frame.
using FrameDataHookFn = bool (*)(const CLumriVideoFormat* format, const uint8_t** data,
                                 int32_t* size);

// One configuration box of a sample description: where it starts and its
// declared size.
using CodecConfigBox = std::pair<const uint8_t*, uint32_t>;

class KU_MODEL_API CLumriVideoFormat
{
public:
    enum Scan : uint32_t { kScanUpperFirst = 1, kScanLowerFirst = 2, kScanProgressive = 3 };
    enum Codec : uint32_t {
        kCodecUnknown = 0,
        kCodecUncompressed = 8,
        kCodecPlenar30 = 16,
        kCodecPlenar40 = 24,
        kCodecPlenar50 = 32,
        kCodecDv25 = 40,
        kCodecDv50 = 48,
        kCodecHdv25 = 56,
        kCodecHdv50 = 64,
        kCodecStrova = 72,
        kCodecStrovaSrYuv = 80,
        kCodecStrovaSrRgb = 88,
        kCodecMpeg2Lgop = 96,
        kCodecMpeg4 = 112,
        kCodecDv100 = 128,
        kCodecM2t = 136,
        kCodecAvc = 144,
        kCodecStrovaZelt = 152,
        kCodecXavc = 160,
        kCodecXavcS = 168,
        kCodecDnxhd = 176,
        kCodecProRes = 184,
        kCodecRawM80 = 192,
        kCodecRawM80Hfr = 200,
        kCodecRawM70 = 208,
        kCodecRawM7 = 216,
        kCodecRawMx900 = 224,
        kCodecRaw = 232,
        kCodecHevc = 240,
    };
    enum Colorspace : uint32_t { kYCbCr = 0x800, kRgb = 0x1000, kAlphaOnly = 0x1800 };
    enum Subsampling : uint32_t { k444 = 0x4000, k422 = 0x8000, k420 = 0xC000, k411 = 0x10000 };
    enum Alphatype : uint32_t { kAlphaNone = 0x20000, kAlphaInterleaved = 0x40000,
                                kAlphaAppended = 0x60000 };
    static constexpr uint32_t kScanMask = 0x7;
    static constexpr uint32_t kCodecMask = 0x7F8;
    static constexpr uint32_t kColorspaceMask = 0x3800;
    static constexpr uint32_t kSubsamplingMask = 0x1C000;
    static constexpr uint32_t kAlphatypeMask = 0xE0000;
    static constexpr uint32_t kBottomUpMask = 0x100000;
    static constexpr uint32_t kMaxCodecDataLength = 8192;

    CLumriVideoFormat() = default;
    CLumriVideoFormat(const CLumriVideoFormat& other);
    CLumriVideoFormat& operator=(const CLumriVideoFormat& other);
    ~CLumriVideoFormat() = default;

    uint32_t GetVersion() const { return version_; }
    void SetVersion(uint32_t v) { version_ = v; }
    uint32_t GetStructureSize() const { return structureSize_; }
    void SetStructureSize(uint32_t v) { structureSize_ = v; }
    uint64_t GetFlags() const { return flags_; }
    void SetFlags(uint32_t v) { flags_ = v; }
    uint64_t GetScan() const { return flags_ & kScanMask; }
    void SetScan(uint32_t v) { SetGroup(kScanMask, v); }
    uint64_t GetCodec() const { return flags_ & kCodecMask; }
    void SetCodec(uint32_t v) { SetGroup(kCodecMask, v); }
    uint64_t GetColorspace() const { return flags_ & kColorspaceMask; }
    void SetColorspace(uint32_t v) { SetGroup(kColorspaceMask, v); }
    uint64_t GetSubsampling() const { return flags_ & kSubsamplingMask; }
    void SetSubsampling(uint32_t v) { SetGroup(kSubsamplingMask, v); }
    uint64_t GetAlphatype() const { return flags_ & kAlphatypeMask; }
    void SetAlphatype(uint32_t v) { SetGroup(kAlphatypeMask, v); }
    uint64_t GetBottomUpBitmap() const { return flags_ & kBottomUpMask; }
    void SetBottomUpBitmap(uint32_t v) { SetGroup(kBottomUpMask, v); }
    uint32_t GetFourCC() const { return fourCC_; }
    void SetFourCC(uint32_t v) { fourCC_ = v; }
    uint32_t GetFrameCount() const { return frameCount_; }
    void SetFrameCount(uint32_t v) { frameCount_ = v; }
    uint32_t GetFPSNumerator() const { return fpsNumerator_; }
    void SetFPSNumerator(uint32_t v) { fpsNumerator_ = v ? v : 1; }
    uint32_t GetFPSDenominator() const { return fpsDenominator_; }
    void SetFPSDenominator(uint32_t v) { fpsDenominator_ = v ? v : 1; }
    uint64_t GetAvgBitRate() const { return avgBitRate_; }
    void SetAvgBitRate(uint64_t v) { avgBitRate_ = v; }
    uint64_t GetMaxBitRate() const { return maxBitRate_; }
    void SetMaxBitRate(uint64_t v) { maxBitRate_ = v; }
    uint8_t GetTransferCharacteristics() const { return transferCharacteristics_; }
    void SetTransferCharacteristics(uint8_t v) { transferCharacteristics_ = v; }
    uint32_t GetBitDepth() const { return bitDepth_; }
    void SetBitDepth(uint32_t v) { bitDepth_ = v; }
    uint32_t GetScreenSizeX() const { return screenSizeX_; }
    void SetScreenSizeX(uint32_t v) { screenSizeX_ = v; }
    uint32_t GetScreenSizeY() const { return screenSizeY_; }
    void SetScreenSizeY(uint32_t v) { screenSizeY_ = v; }
    uint32_t GetScreenAspectX() const { return screenAspectX_; }
    void SetScreenAspectX(uint32_t v) { screenAspectX_ = v; }
    uint32_t GetScreenAspectY() const { return screenAspectY_; }
    void SetScreenAspectY(uint32_t v) { screenAspectY_ = v; }
    uint32_t GetContentSizeX() const { return contentSizeX_; }
    void SetContentSizeX(uint32_t v) { contentSizeX_ = v; }
    uint32_t GetContentSizeY() const { return contentSizeY_; }
    void SetContentSizeY(uint32_t v) { contentSizeY_ = v; }
    void GetPixelAspectRatio(uint32_t& x, uint32_t& y) const { x = pixelAspectX_, y = pixelAspectY_; }
    void SetPixelAspectRatio(uint32_t x, uint32_t y) { pixelAspectX_ = x, pixelAspectY_ = y; }
    uint32_t GetSourceX() const { return sourceX_; }
    void SetSourceX(uint32_t v) { sourceX_ = v; }
    uint32_t GetSourceY() const { return sourceY_; }
    void SetSourceY(uint32_t v) { sourceY_ = v; }
    uint32_t GetSourceSizeX() const { return sourceSizeX_; }
    void SetSourceSizeX(uint32_t v) { sourceSizeX_ = v; }
    uint32_t GetSourceSizeY() const { return sourceSizeY_; }
    void SetSourceSizeY(uint32_t v) { sourceSizeY_ = v; }
    uint32_t GetDestinationSizeX() const { return destinationSizeX_; }
    void SetDestinationSizeX(uint32_t v) { destinationSizeX_ = v; }
    uint32_t GetDestinationSizeY() const { return destinationSizeY_; }
    void SetDestinationSizeY(uint32_t v) { destinationSizeY_ = v; }
    uint32_t GetOffsetX() const { return offsetX_; }
    void SetOffsetX(uint32_t v) { offsetX_ = v; }
    uint32_t GetOffsetY() const { return offsetY_; }
    void SetOffsetY(uint32_t v) { offsetY_ = v; }
    uint32_t GetEncodeFlags() const { return encodeFlags_; }
    void SetEncodeFlags(uint32_t v) { encodeFlags_ = v; }
    int32_t GetStartOffset() const { return startOffset_; }
    void SetStartOffset(int32_t v) { startOffset_ = v; }
    uint16_t GetProfileAndLevel() const { return profileAndLevel_; }
    void SetProfileAndLevel(uint16_t v) { profileAndLevel_ = v; }
    uint16_t GetProfileConstraint() const { return profileConstraint_; }
    void SetProfileConstraint(uint16_t v) { profileConstraint_ = v; }
    bool GetFieldBasedIndex() const { return fieldBasedIndex_; }
    void SetFieldBasedIndex(bool v) { fieldBasedIndex_ = v; }
    bool GetVideoIsValid() const { return videoIsValid_; }
    void SetVideoIsValid(bool v) { videoIsValid_ = v; }
    FrameDataHookFn GetFrameDataHook() const { return frameDataHook_; }
    void SetFrameDataHook(FrameDataHookFn hook) { frameDataHook_ = hook; }
    // The coded frame inside the bytes a frame map entry locates: the bytes
    // themselves without a hook, else what the hook finds; false when the
    // hook refuses them.
    bool UnwrapFrameData(const uint8_t*& data, uint32_t& size) const;

    // 0 for a rate without a denominator (never a division by zero).
    double GetFPS() const
    {
        return fpsDenominator_ ? static_cast<double>(fpsNumerator_) / fpsDenominator_ : 0.0;
    }
    float GetDuration() const;
    bool IsCBR() const { return avgBitRate_ == maxBitRate_; }
    void GetFourCCstring(std::string& text) const;

    // At most kMaxCodecDataLength bytes are kept.
    void SetCodecData(const uint8_t* data, uint64_t size);
    void SetAuxData(const uint8_t* data, uint32_t size);
    const uint8_t* GetCodecData() const { return codecData_.get(); }
    uint32_t GetCodecDataLength() const { return codecDataLength_; }
    const uint8_t* GetAuxData() const { return auxData_.get(); }
    uint32_t GetAuxDataLength() const { return auxDataLength_; }
    // Copies up to *length bytes into a non-null buffer; answers the stored
    // length either way.
    uint32_t GetCodecData(uint8_t* buffer, const uint32_t* length) const;
    uint32_t GetAuxData(uint8_t* buffer, const uint32_t* length) const;

    bool IsEqual(const CLumriVideoFormat* other) const;
    // XAVC formats match on scan and subsampling alone.
    bool IsEqualCodec(const CLumriVideoFormat* other) const;

    bool IsCodecPlenar() const;
    bool IsCodecSD() const;
    bool IsCodecAVC() const;
    bool IsCodecProRes() const;
    bool IsCodecRAW() const;
    bool IsCodecHasCameraMeta() const;

    std::string GetCodecString() const;
    std::string GetScanString() const;
    std::string GetColorspaceString() const;
    std::string GetSubsamplingString() const;
    std::string GetSubsamplingStringExt() const;
    std::string GetAlphatypeString() const;
    std::string GetBottomUpBitmapString() const;
    std::string GetTransferCharacteristicsString() const;
    std::string GetFPSString() const;
    std::string GetRateString() const;
    std::string GetScreenSizeString() const;
    std::string GetScreenAspectString() const;
    std::string GetPixelAspectString() const;
    std::string GetContentSizeString() const;
    std::string GetResolutionString() const;
    std::string GetDestinationSizeString() const;
    std::string GetOffsetString() const;
    std::string GetCsvDestinationSizeString() const;
    std::string GetCsvOffsetString() const;
    std::string toString() const;
    std::string toCsvString() const;
    static std::string toCsvTitleString();
    static std::string toCsvEmptyString();

    // Refinement from the first coded frame of the stream; false when the
    // frame cannot be used (what was set before the failure stays).
    bool SetDataFromAVCFrame(const uint8_t* data, uint32_t size);
    bool SetDataFromDNxHDFrame(const uint8_t* data, uint32_t size);
    bool SetDataFromMPEGFrame(const uint8_t* data, uint32_t size);

    // Lists the "avcC" (avc) or "hvcC" boxes of a whole sample-description
    // box; true when as many were found as the description has entries.
    static bool FindCodecConfigBoxes(const uint8_t* buffer, uint32_t length,
                                     std::vector<CodecConfigBox>& list, uint32_t& largest,
                                     bool avc);

private:
    void SetGroup(uint32_t mask, uint32_t v) { flags_ = (flags_ & ~mask) | (v & mask); }
    void CopyFrom(const CLumriVideoFormat& other);

    uint32_t version_ = 24;
    uint32_t structureSize_ = 136;
    uint32_t flags_ = kBottomUpMask;
    uint32_t fourCC_ = 0;
    uint32_t frameCount_ = 0;
    uint32_t fpsNumerator_ = 1;
    uint32_t fpsDenominator_ = 1;
    uint64_t avgBitRate_ = 0;
    uint64_t maxBitRate_ = 0;
    uint8_t transferCharacteristics_ = 0;
    uint32_t bitDepth_ = 0;
    uint32_t screenSizeX_ = 0, screenSizeY_ = 0;
    uint32_t screenAspectX_ = 0, screenAspectY_ = 0;
    uint32_t contentSizeX_ = 0, contentSizeY_ = 0;
    uint32_t pixelAspectX_ = 0, pixelAspectY_ = 0;
    uint32_t sourceX_ = 0, sourceY_ = 0;
    uint32_t sourceSizeX_ = 0, sourceSizeY_ = 0;
    uint32_t destinationSizeX_ = 0, destinationSizeY_ = 0;
    uint32_t offsetX_ = 0, offsetY_ = 0;
    uint32_t encodeFlags_ = 0;
    int32_t startOffset_ = 0;
    uint16_t profileAndLevel_ = 0;
    uint16_t profileConstraint_ = 0;
    bool fieldBasedIndex_ = false;
    bool videoIsValid_ = true;
    std::unique_ptr<uint8_t[]> codecData_;
    uint32_t codecDataLength_ = 0;
    std::unique_ptr<uint8_t[]> auxData_;
    uint32_t auxDataLength_ = 0;
    FrameDataHookFn frameDataHook_ = nullptr;
};
