#include "model/H264Syntax.h"

#include <algorithm>
#include <vector>

#include "model/BitstreamReader.h"

namespace {

// Limits of H.264 on the values read here; a larger value is a broken unit.
constexpr uint32_t kMaxSpsId = 31;
constexpr uint32_t kMaxPpsId = 255;
constexpr uint32_t kMaxLog2Minus4 = 12;
constexpr uint32_t kMaxPocType = 2;
constexpr uint32_t kMaxRefFramesInPocCycle = 255;
constexpr uint32_t kMaxRefFrames = 16;
constexpr uint32_t kMaxBitDepthMinus8 = 6;
constexpr uint32_t kMaxCpbCntMinus1 = 31;
constexpr uint32_t kMaxSliceGroupsMinus1 = 7;
// Sizes in macroblocks well beyond any level.
constexpr uint32_t kMaxSizeInMbsMinus1 = 1023;

uint32_t Limited(BitstreamReader& reader, uint32_t limit)
{
    const uint32_t v = ReadUe(reader);
    if (v > limit)
        throw kBitstreamTooManyBits;
    return v;
}

const uint16_t kSampleAspect[17][2] = {{1, 1},   {1, 1},   {12, 11}, {10, 11}, {16, 11}, {40, 33},
                                       {24, 11}, {20, 11}, {32, 11}, {80, 33}, {18, 11}, {15, 11},
                                       {64, 33}, {160, 99}, {4, 3},  {3, 2},   {2, 1}};

// Reads a payloadType or payloadSize: 0xFF bytes add 255, the last its value.
uint32_t SeiValue(BitstreamReader& reader)
{
    uint32_t value = 0;
    for (;;) {
        const uint32_t byte = reader.GetBits(8);
        value += byte;
        if (byte != 0xFF)
            return value;
        if (value > (1u << 24))
            throw kBitstreamTooManyBits;
    }
}

void ReadClockTimestamp(H264NalInfo& info, BitstreamReader& r)
{
    if (!r.GetBits(1)) // clock_timestamp_flag
        return;
    r.GetBits(2 + 1 + 5); // ct_type, nuit_field_based_flag, counting_type
    const bool full = r.GetBits(1);
    r.GetBits(1 + 1 + 8); // discontinuity_flag, cnt_dropped_flag, n_frames
    if (full) {
        r.GetBits(6 + 6 + 5);
    } else if (r.GetBits(1)) {
        r.GetBits(6);
        if (r.GetBits(1)) {
            r.GetBits(6);
            if (r.GetBits(1))
                r.GetBits(5);
        }
    }
    if (info.time_offset_length)
        r.GetBits(info.time_offset_length);
}

void ParseSeiPayload(H264NalInfo& info, uint32_t type, BitstreamReader& r)
{
    switch (type) {
    case 0: { // buffering_period
        Limited(r, kMaxSpsId);
        const uint32_t bits = info.initial_cpb_removal_delay_length_minus1 + 1u;
        if (info.NalHrdBpPresentFlag) {
            for (uint32_t i = 0; i <= info.cpb_cnt_minus1; ++i) {
                const uint32_t delay = r.GetBits(bits);
                r.GetBits(bits);
                if (i == 0) {
                    info.buffering_period_seen = 1;
                    info.initial_delay = static_cast<int32_t>(delay / 90000);
                }
            }
        }
        if (info.VclHrdBpPresentFlag)
            for (uint32_t i = 0; i <= info.cpb_cnt_minus1; ++i)
                r.GetBits(bits), r.GetBits(bits);
        break;
    }
    case 1: { // pic_timing
        if (info.CpbDpbDelaysPresentFlag) {
            info.picture_timing_seen = 1;
            info.cpb_removal_delay = r.GetBits(info.cpb_removal_delay_length_minus1 + 1u);
            info.dpb_output_delay = static_cast<int32_t>(r.GetBits(info.dpb_output_delay_length_minus1 + 1u));
        }
        if (info.pic_struct_present_flag) {
            info.pic_struct = r.GetBits(4);
            const uint32_t ps = info.pic_struct;
            const int clocks = ps <= 2 ? 1 : (ps == 3 || ps == 4 || ps == 7) ? 2 : (ps == 5 || ps == 6 || ps == 8) ? 3 : 0;
            for (int i = 0; i < clocks; ++i)
                ReadClockTimestamp(info, r);
        }
        break;
    }
    default:
        // Other messages carry nothing the record keeps.
        break;
    }
}

} // namespace

void H264SpsInfo::GetSampleAspectRatio(uint32_t& numerator, uint32_t& denominator) const
{
    numerator = denominator = 1;
    if (!vui_parameters_present_flag || !aspect_ratio_info_present_flag)
        return;
    if (aspect_ratio_idc == 255) {
        if (sar_width && sar_height)
            numerator = sar_width, denominator = sar_height;
    } else if (aspect_ratio_idc >= 1 && aspect_ratio_idc <= 16) {
        numerator = kSampleAspect[aspect_ratio_idc][0];
        denominator = kSampleAspect[aspect_ratio_idc][1];
    }
}

uint32_t ReadUe(BitstreamReader& reader)
{
    uint32_t zeros = 0;
    while (reader.GetBits(1) == 0) {
        if (++zeros > 31)
            throw kBitstreamTooManyBits;
    }
    if (zeros == 0)
        return 0;
    return static_cast<uint32_t>((uint64_t(1) << zeros) - 1 + reader.GetBits(zeros));
}

int32_t ReadSe(BitstreamReader& reader)
{
    const uint32_t k = ReadUe(reader);
    return (k & 1) ? static_cast<int32_t>((uint64_t(k) + 1) / 2) : -static_cast<int32_t>(k / 2);
}

uint32_t PeekBits(const BitstreamReader& reader, uint32_t n)
{
    BitstreamReader copy = reader;
    return copy.GetBits(n);
}

uint32_t CeilLog2(uint32_t n)
{
    uint32_t i = 0;
    while (i < 32 && (uint64_t(1) << i) < n)
        ++i;
    return i;
}

void SkipScalingList(BitstreamReader& reader, int count)
{
    int lastScale = 8, nextScale = 8;
    for (int j = 0; j < count; ++j) {
        if (nextScale != 0) {
            const int delta = ReadSe(reader);
            if (delta < -128 || delta > 127)
                throw kBitstreamTooManyBits;
            nextScale = (lastScale + delta + 256) % 256;
        }
        lastScale = nextScale == 0 ? lastScale : nextScale;
    }
}

bool ParseH264Sps(H264NalInfo& info, BitstreamReader& r)
{
    try {
        info.profile_idc = static_cast<uint8_t>(r.GetBits(8));
        info.constraint_flags = static_cast<uint8_t>(r.GetBits(8));
        info.level_idc = static_cast<uint8_t>(r.GetBits(8));
        Limited(r, kMaxSpsId);
        switch (info.profile_idc) {
        case 100: case 110: case 122: case 244: case 44: case 83: case 86: case 118: case 128: {
            info.chroma_format_idc = static_cast<int32_t>(Limited(r, 3));
            if (info.chroma_format_idc == 3)
                info.separate_colour_plane_flag = static_cast<uint8_t>(r.GetBits(1));
            info.bit_depth_luma_minus8 = static_cast<int32_t>(Limited(r, kMaxBitDepthMinus8));
            info.bit_depth_chroma_minus8 = static_cast<int32_t>(Limited(r, kMaxBitDepthMinus8));
            info.qpprime_y_zero_transform_bypass_flag = static_cast<uint8_t>(r.GetBits(1));
            info.seq_scaling_matrix_present_flag = static_cast<uint8_t>(r.GetBits(1));
            if (info.seq_scaling_matrix_present_flag) {
                const int lists = info.chroma_format_idc == 3 ? 12 : 8;
                for (int i = 0; i < lists; ++i)
                    if (r.GetBits(1))
                        SkipScalingList(r, i < 6 ? 16 : 64);
            }
            break;
        }
        default:
            break;
        }
        info.log2_max_frame_num_minus4 = Limited(r, kMaxLog2Minus4);
        info.pic_order_cnt_type = Limited(r, kMaxPocType);
        if (info.pic_order_cnt_type == 0) {
            info.log2_max_pic_order_cnt_lsb_minus4 = Limited(r, kMaxLog2Minus4);
        } else if (info.pic_order_cnt_type == 1) {
            info.delta_pic_order_always_zero_flag = static_cast<uint8_t>(r.GetBits(1));
            ReadSe(r);
            ReadSe(r);
            const uint32_t cycle = Limited(r, kMaxRefFramesInPocCycle);
            for (uint32_t i = 0; i < cycle; ++i)
                ReadSe(r);
        }
        info.max_num_ref_frames = Limited(r, kMaxRefFrames);
        r.GetBits(1);
        const uint32_t widthMbs = Limited(r, kMaxSizeInMbsMinus1) + 1;
        const uint32_t heightUnits = Limited(r, kMaxSizeInMbsMinus1) + 1;
        info.frame_mbs_only_flag = static_cast<uint8_t>(r.GetBits(1));
        info.width = static_cast<int32_t>(widthMbs * 16);
        info.height = static_cast<int32_t>((2 - info.frame_mbs_only_flag) * heightUnits * 16);
        if (!info.frame_mbs_only_flag)
            r.GetBits(1);
        r.GetBits(1);
        info.frame_cropping_flag = static_cast<uint8_t>(r.GetBits(1));
        if (info.frame_cropping_flag) {
            info.crop_left = Limited(r, widthMbs * 8);
            info.crop_right = Limited(r, widthMbs * 8);
            info.crop_top = Limited(r, heightUnits * 8);
            info.crop_bottom = Limited(r, heightUnits * 8);
        }
        info.vui_parameters_present_flag = static_cast<uint8_t>(r.GetBits(1));
        info.aspect_ratio_info_present_flag = 0;
        info.peak_bit_rate = 0;
        if (info.vui_parameters_present_flag)
            ParseH264Vui(info, r);
        return true;
    } catch (BitstreamErr_t) {
        return false;
    }
}

void ParseH264Vui(H264NalInfo& info, BitstreamReader& r)
{
    info.aspect_ratio_info_present_flag = static_cast<int32_t>(r.GetBits(1));
    if (info.aspect_ratio_info_present_flag) {
        info.aspect_ratio_idc = r.GetBits(8);
        if (info.aspect_ratio_idc == 255) {
            info.sar_width = r.GetBits(16);
            info.sar_height = r.GetBits(16);
        }
    }
    if (r.GetBits(1))
        r.GetBits(1);
    if (r.GetBits(1)) {
        r.GetBits(3 + 1);
        info.colour_description_present_flag = static_cast<uint8_t>(r.GetBits(1));
        if (info.colour_description_present_flag) {
            info.colour_primaries = r.GetBits(8);
            info.transfer_characteristics = r.GetBits(8);
            info.matrix_coefficients = r.GetBits(8);
        }
    }
    if (r.GetBits(1)) {
        Limited(r, 5);
        Limited(r, 5);
    }
    info.timing_info_present_flag = static_cast<uint8_t>(r.GetBits(1));
    if (info.timing_info_present_flag) {
        info.num_units_in_tick = r.GetBits(32);
        info.time_scale = r.GetBits(32);
        r.GetBits(1);
    }
    info.nal_hrd_parameters_present_flag = static_cast<uint8_t>(r.GetBits(1));
    if (info.nal_hrd_parameters_present_flag) {
        info.NalHrdBpPresentFlag = info.CpbDpbDelaysPresentFlag = 1;
        ParseH264Hrd(info, r);
    }
    info.vcl_hrd_parameters_present_flag = static_cast<uint8_t>(r.GetBits(1));
    if (info.vcl_hrd_parameters_present_flag) {
        info.VclHrdBpPresentFlag = info.CpbDpbDelaysPresentFlag = 1;
        ParseH264Hrd(info, r);
    }
    if (info.nal_hrd_parameters_present_flag || info.vcl_hrd_parameters_present_flag)
        r.GetBits(1);
    info.pic_struct_present_flag = static_cast<uint8_t>(r.GetBits(1));
    if (r.GetBits(1)) {
        r.GetBits(1);
        ReadUe(r);
        ReadUe(r);
        ReadUe(r);
        ReadUe(r);
        info.max_num_reorder_frames = static_cast<uint8_t>(Limited(r, kMaxRefFrames));
        Limited(r, kMaxRefFrames);
    }
}

void ParseH264Hrd(H264NalInfo& info, BitstreamReader& r)
{
    info.cpb_cnt_minus1 = Limited(r, kMaxCpbCntMinus1);
    const uint32_t scale = r.GetBits(4);
    r.GetBits(4);
    const bool takePeak = info.peak_bit_rate == 0;
    for (uint32_t i = 0; i <= info.cpb_cnt_minus1; ++i) {
        const uint32_t value = ReadUe(r);
        ReadUe(r);
        info.cbr_flag |= static_cast<uint8_t>(r.GetBits(1));
        if (takePeak && value != 0)
            info.peak_bit_rate = std::max(info.peak_bit_rate, (uint64_t(value) + 1) << (6 + scale));
    }
    info.initial_cpb_removal_delay_length_minus1 = static_cast<uint8_t>(r.GetBits(5));
    info.cpb_removal_delay_length_minus1 = static_cast<uint8_t>(r.GetBits(5));
    info.dpb_output_delay_length_minus1 = static_cast<uint8_t>(r.GetBits(5));
    info.time_offset_length = static_cast<uint8_t>(r.GetBits(5));
}

void ParseH264Pps(H264NalInfo& info, BitstreamReader& r)
{
    Limited(r, kMaxPpsId);
    Limited(r, kMaxSpsId);
    info.entropy_coding_mode_flag = static_cast<uint8_t>(r.GetBits(1));
    info.bottom_field_pic_order_in_frame_present_flag = static_cast<uint8_t>(r.GetBits(1));
    const uint32_t groups = Limited(r, kMaxSliceGroupsMinus1);
    if (groups > 0) {
        const uint32_t mapType = Limited(r, 6);
        if (mapType == 0) {
            for (uint32_t i = 0; i <= groups; ++i)
                ReadUe(r);
        } else if (mapType == 2) {
            for (uint32_t i = 0; i < groups; ++i)
                ReadUe(r), ReadUe(r);
        } else if (mapType >= 3 && mapType <= 5) {
            r.GetBits(1);
            ReadUe(r);
        } else if (mapType == 6) {
            const uint32_t units = Limited(r, (kMaxSizeInMbsMinus1 + 1) * (kMaxSizeInMbsMinus1 + 1) - 1) + 1;
            const uint32_t bits = CeilLog2(groups + 1);
            for (uint32_t i = 0; i < units; ++i)
                r.GetBits(bits);
        }
    }
    Limited(r, 31);
    Limited(r, 31);
    r.GetBits(1 + 2);
    ReadSe(r);
    ReadSe(r);
    ReadSe(r);
    r.GetBits(1 + 1 + 1);
    // More RBSP data: nothing, or only the stop bit, ends the set here.
    const uint64_t left = r.BitsLeft();
    if (left == 0 || (left <= 8 && PeekBits(r, uint32_t(left)) == (1u << (left - 1))))
        return;
    const uint32_t transform8x8 = r.GetBits(1);
    if (r.GetBits(1)) {
        const int lists = 6 + (info.chroma_format_idc == 3 ? 6 : 2) * int(transform8x8);
        for (int i = 0; i < lists; ++i)
            if (r.GetBits(1))
                SkipScalingList(r, i < 6 ? 16 : 64);
    }
    ReadSe(r);
}

bool ParseH264SliceHeader(H264NalInfo& info, BitstreamReader& r)
{
    try {
        ReadUe(r);
        Limited(r, 9);
        Limited(r, kMaxPpsId);
        info.field_pic_flag = info.bottom_field_flag = 0;
        info.delta_pic_order_cnt[0] = info.delta_pic_order_cnt[1] = 0;
        info.frame_num = r.GetBits(info.log2_max_frame_num_minus4 + 4);
        if (!info.frame_mbs_only_flag) {
            info.field_pic_flag = static_cast<uint8_t>(r.GetBits(1));
            if (info.field_pic_flag)
                info.bottom_field_flag = static_cast<uint8_t>(r.GetBits(1));
        }
        if (info.nal_unit_type == 5)
            info.idr_pic_id = Limited(r, 65535);
        const bool bottomDelta = info.bottom_field_pic_order_in_frame_present_flag && !info.field_pic_flag;
        if (info.pic_order_cnt_type == 0) {
            info.pic_order_cnt_lsb = static_cast<int32_t>(r.GetBits(info.log2_max_pic_order_cnt_lsb_minus4 + 4));
            if (bottomDelta)
                info.delta_pic_order_cnt_bottom = ReadSe(r);
        } else if (info.pic_order_cnt_type == 1 && !info.delta_pic_order_always_zero_flag) {
            info.delta_pic_order_cnt[0] = ReadSe(r);
            if (bottomDelta)
                info.delta_pic_order_cnt[1] = ReadSe(r);
        }
        return true;
    } catch (BitstreamErr_t) {
        return false;
    }
}

void ParseH264SeiMessages(H264NalInfo& info, BitstreamReader& r)
{
    info.buffering_period_seen = 0;
    info.picture_timing_seen = 0;
    while (r.BitsLeft() >= 16) {
        const uint32_t type = SeiValue(r);
        const uint32_t size = SeiValue(r);
        // The payload as bytes, never more than the unit holds.
        std::vector<uint8_t> payload(std::min<uint64_t>(size, r.BitsLeft() / 8) + 1, 0);
        for (size_t i = 0; i + 1 < payload.size(); ++i)
            payload[i] = static_cast<uint8_t>(r.GetBits(8));
        BitstreamReader body(payload.data(), payload.size() - 1, false);
        try {
            ParseSeiPayload(info, type, body);
        } catch (BitstreamErr_t) {
            // A cut message ends that message only.
        }
        if (payload.size() - 1 < size)
            break;
    }
}

uint8_t ParseH264NalUnit(H264NalInfo& info, BitstreamReader& r, int8_t prefix)
{
    try {
        if (prefix > 0) {
            for (int i = 0; i < prefix; ++i)
                r.GetBits(8, true);
        } else if (prefix == 0) {
            if (r.GetBits(24, true) == 0)
                r.GetBits(8, true);
        }
        r.GetBits(1);
        info.nal_ref_idc = static_cast<uint8_t>(r.GetBits(2));
        info.nal_unit_type = static_cast<uint8_t>(r.GetBits(5));
        switch (info.nal_unit_type) {
        case 1: case 5:
            return ParseH264SliceHeader(info, r) ? info.nal_unit_type : 0;
        case 6:
            ParseH264SeiMessages(info, r);
            break;
        case 7:
            ParseH264Sps(info, r);
            break;
        case 8:
            ParseH264Pps(info, r);
            break;
        case 9:
            r.GetBits(3);
            break;
        case 13: {
            Limited(r, kMaxSpsId);
            if (ReadUe(r) != 0) {
                const uint32_t depth = Limited(r, 4) + 9;
                r.GetBits(1);
                r.GetBits(depth);
                r.GetBits(depth);
            }
            r.GetBits(1);
            break;
        }
        default:
            break;
        }
        return info.nal_unit_type;
    } catch (BitstreamErr_t) {
        return 0;
    }
}

bool H264NalInfo::Parse(const uint8_t* bytes, size_t count, int8_t prefix)
{
    const int32_t keep = reorder_delay;
    *this = H264NalInfo();
    reorder_delay = keep;
    BitstreamReader reader(bytes, bytes ? count : 0, true);
    initialised = ParseH264NalUnit(*this, reader, prefix) == 7 ? 1 : 0;
    return initialised != 0;
}

bool H264NalInfo::GetCompositionOffset(const uint8_t* bytes, size_t count, int lengthSize, int32_t& offset)
{
    offset = 0;
    if (!initialised || !bytes || lengthSize < 1 || lengthSize > 4)
        return false;
    size_t at = 0;
    while (count - at > size_t(lengthSize)) {
        uint64_t length = 0;
        for (int i = 0; i < lengthSize; ++i)
            length = (length << 8) | bytes[at + size_t(i)];
        // A unit that claims more than the sample holds ends the walk.
        if (length > count - at - size_t(lengthSize))
            return false;
        BitstreamReader reader(bytes + at, size_t(lengthSize) + size_t(length), true);
        const uint8_t type = ParseH264NalUnit(*this, reader, static_cast<int8_t>(lengthSize));
        at += size_t(lengthSize) + size_t(length);
        if (type == 6) {
            if (buffering_period_seen)
                reorder_delay = max_num_reorder_frames;
            if (picture_timing_seen) {
                offset = dpb_output_delay / 2 - reorder_delay;
                return true;
            }
        } else if (type == 1 || type == 5) {
            if (frame_num == 0)
                pictures_since_frame_num_zero = 0, last_frame_num = 0;
            if (frame_num < last_frame_num)
                return false;
            offset = pic_order_cnt_lsb / 2 - pictures_since_frame_num_zero;
            ++pictures_since_frame_num_zero;
            last_frame_num = frame_num;
            return true;
        }
    }
    return false;
}

int H264NalInfo::GetPictureStructure() const
{
    if (!pic_struct_present_flag)
        return -1;
    if (!field_pic_flag)
        return 0;
    return bottom_field_flag ? 2 : 1;
}

bool H264NalInfo::GetCroppedSize(int32_t& w, int32_t& h, bool crop) const
{
    if (!initialised)
        return false;
    w = width;
    h = height;
    if (crop && frame_cropping_flag) {
        w -= static_cast<int32_t>(2 * (crop_left + crop_right));
        h -= static_cast<int32_t>(2 * (2 - frame_mbs_only_flag) * (crop_top + crop_bottom));
    }
    return true;
}

bool H264NalInfo::IsSamePicture(const H264NalInfo& o) const
{
    if (frame_num != o.frame_num || field_pic_flag != o.field_pic_flag)
        return false;
    if (nal_ref_idc != o.nal_ref_idc && (nal_ref_idc == 0 || o.nal_ref_idc == 0))
        return false;
    if (pic_order_cnt_type == o.pic_order_cnt_type) {
        if (pic_order_cnt_type == 0 &&
            (pic_order_cnt_lsb != o.pic_order_cnt_lsb || delta_pic_order_cnt_bottom != o.delta_pic_order_cnt_bottom))
            return false;
        if (pic_order_cnt_type == 1 && (delta_pic_order_cnt[0] != o.delta_pic_order_cnt[0] ||
                                        delta_pic_order_cnt[1] != o.delta_pic_order_cnt[1]))
            return false;
    }
    if (nal_unit_type == 5 && o.nal_unit_type == 5 && idr_pic_id != o.idr_pic_id)
        return false;
    return true;
}

size_t FindStartCode(const uint8_t* bytes, size_t count)
{
    if (!bytes || count < 4)
        return 0;
    size_t i = 0;
    // Past a leading start code.
    if (bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 1)
        i = 3;
    else if (bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 0 && bytes[3] == 1)
        i = 4;
    for (; i + 3 <= count; ++i) {
        if (bytes[i] == 0 && bytes[i + 1] == 0) {
            if (bytes[i + 2] == 1)
                return i;
            if (i + 4 <= count && bytes[i + 2] == 0 && bytes[i + 3] == 1)
                return i;
        }
    }
    return 0;
}

const char* H264NalUnitTypeName(uint8_t type)
{
    static const char* const kNames[] = {"Coded slice of non-IDR picture", "Coded slice data partition A",
                                         "Coded slice data partition B", "Coded slice data partition C",
                                         "Coded slice of an IDR picture", "SEI", "Sequence parameter set",
                                         "Picture parameter set", "Access unit delimeter", "End of Sequence",
                                         "end of stream", "filler data", "Sequence parameter set extension"};
    if (type >= 1 && type <= 13)
        return kNames[type - 1];
    if (type >= 14 && type <= 23)
        return "reserved";
    return "unspecified";
}

uint32_t BcdToInt(uint32_t bcd)
{
    uint32_t value = 0, scale = 1;
    for (; bcd; bcd >>= 4, scale *= 10)
        value += (bcd & 0xF) * scale;
    return value;
}
