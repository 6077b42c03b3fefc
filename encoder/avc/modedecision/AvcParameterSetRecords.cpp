#include "AvcParameterSetRecords.h"

#include <algorithm>
#include <cstring>

namespace tvcore {

namespace {

int SignificantBits(uint64_t v)
{
    int n = 0;
    while (v) {
        ++n;
        v >>= 1;
    }
    return n;
}

// Codes a rate (low 6 bits cleared) or a size (low 4 bits cleared) with the
// largest scale that keeps it exact.
void CodeValue(int64_t amount, int lowBits, int maxShifts, uint32_t& valueMinus1, uint8_t& scale)
{
    uint64_t v = uint64_t(amount) & ~((uint64_t(1) << lowBits) - 1);
    int i = 0;
    while (!(v & 2) && i < maxShifts) {
        v >>= 1;
        ++i;
    }
    valueMinus1 = uint32_t((v >> 1) - 1);
    scale = uint8_t(std::max(i - (lowBits - 1), 0));
}

} // namespace

void AvcSpsRecord::SetDefaults(const AvcSpsSettings& s)
{
    profile_idc = 0;
    seq_parameter_set_id = 0;
    log2_max_frame_num_minus4 = 12;
    log2_max_pic_order_cnt_lsb_minus4 = 12;
    delta_pic_order_always_zero_flag = 1;
    pic_order_cnt_type = 0;
    offset_for_non_ref_pic = offset_for_top_to_bottom_field = 0;
    num_ref_frames_in_pic_order_cnt_cycle = 0;
    std::memset(offset_for_ref_frame, 0, sizeof offset_for_ref_frame);
    max_num_ref_frames = 1;
    gaps_in_frame_num_value_allowed_flag = 0;
    const int interlace = s.interlaceBits & 1;
    if (s.frameMbsOnlyOverride != -1)
        frame_mbs_only_flag = uint8_t(s.frameMbsOnlyOverride);
    else
        frame_mbs_only_flag = (interlace || mb_adaptive_frame_field_flag) ? 0 : 1;
    pic_width_in_mbs_minus1 = uint16_t(s.width / 16 - 1);
    const uint16_t h = uint16_t(((s.height << interlace) >> 4) - 1);
    pic_height_in_map_units_minus1 = frame_mbs_only_flag ? h : uint16_t(((h + 1) >> 1) - 1);
    vui_parameters_present_flag = 1;
    qpprime_y_zero_transform_bypass_flag = 0;
    seq_scaling_matrix_present_flag = 0;
    scalingTrailingRun = 1;
    for (HrdParams* hrd : {&vclHrd, &nalHrd}) {
        hrd->bit_rate_value_minus1[0] = 0;
        hrd->initial_cpb_removal_delay_length_minus1 = 23;
        hrd->cpb_removal_delay_length_minus1 = 23;
        hrd->dpb_output_delay_length_minus1 = 23;
        hrd->time_offset_length = 24;
    }
    presetCode = 0;
}

void AvcSpsRecord::SetVuiDefaults(const AvcSpsSettings& s)
{
    aspect_ratio_info_present_flag = 0;
    aspect_ratio_idc = 1;
    sar_width = sar_height = 1;
    overscan_info_present_flag = overscan_appropriate_flag = 0;
    video_signal_type_present_flag = 0;
    video_format = 2;
    video_full_range_flag = 0;
    colour_description_present_flag = 0;
    colour_primaries = transfer_characteristics = matrix_coefficients = 2;
    chroma_loc_info_present_flag = 0;
    chroma_sample_loc_type_top_field = chroma_sample_loc_type_bottom_field = 0;
    timing_info_present_flag = 1;
    num_units_in_tick = s.rateDenominator >> 1;
    time_scale = s.rateNumerator;
    fixed_frame_rate_flag = 1;
    nal_hrd_parameters_present_flag = vcl_hrd_parameters_present_flag = 0;
    low_delay_hrd_flag = pic_struct_present_flag = 0;
    bitstream_restriction_flag = 0;
    motion_vectors_over_pic_boundaries_flag = 1;
    max_bytes_per_pic_denom = 2;
    max_bits_per_mb_denom = 1;
    log2_max_mv_length_horizontal = log2_max_mv_length_vertical = 16;
    max_num_reorder_frames = max_dec_frame_buffering = 16;
    for (HrdParams* hrd : {&vclHrd, &nalHrd}) {
        hrd->bit_rate_value_minus1[0] = 0;
        hrd->initial_cpb_removal_delay_length_minus1 = 23;
        hrd->cpb_removal_delay_length_minus1 = 23;
        hrd->dpb_output_delay_length_minus1 = 23;
        hrd->time_offset_length = 24;
    }
}

void AvcSpsRecord::SetAspectRatio(int present, int idc, int sarWidth, int sarHeight)
{
    aspect_ratio_info_present_flag = uint8_t(present);
    if (!present)
        return;
    aspect_ratio_idc = uint8_t(idc);
    if (idc == 255) {
        sar_width = uint16_t(sarWidth);
        sar_height = uint16_t(sarHeight);
    }
}

void AvcSpsRecord::SetVideoSignalType(int present, int format, int fullRange, int colourDescription,
                                      int primaries, int transfer, int matrix)
{
    video_signal_type_present_flag = uint8_t(present);
    if (!present)
        return;
    video_format = uint8_t(format);
    video_full_range_flag = uint8_t(fullRange);
    colour_description_present_flag = uint8_t(colourDescription);
    if (colourDescription) {
        colour_primaries = uint8_t(primaries);
        transfer_characteristics = uint8_t(transfer);
        matrix_coefficients = uint8_t(matrix);
    }
}

void AvcSpsRecord::SetHrdLengths(int initial, int removal, int output, int offset)
{
    for (HrdParams* hrd : {&vclHrd, &nalHrd}) {
        hrd->initial_cpb_removal_delay_length_minus1 = uint8_t(initial);
        hrd->cpb_removal_delay_length_minus1 = uint8_t(removal);
        hrd->dpb_output_delay_length_minus1 = uint8_t(output);
        hrd->time_offset_length = uint8_t(offset);
    }
}

void AvcSpsRecord::DeriveHrd(const AvcSpsSettings& s, int64_t nalRate, int64_t nalCpb, int64_t vclRate,
                             int64_t vclCpb, int cbrFlag, int timeOffsetLength, int fixedLengths)
{
    struct Side {
        HrdParams* hrd;
        int64_t rate, cpb;
        int32_t rateValue, rateScale, cpbValue, cpbScale;
    };
    const Side sides[2] = {
        {&nalHrd, nalRate, nalCpb, s.nalRateValue, s.nalRateScale, s.nalCpbValue, s.nalCpbScale},
        {&vclHrd, vclRate, vclCpb, s.vclRateValue, s.vclRateScale, s.vclCpbValue, s.vclCpbScale},
    };
    for (const Side& side : sides) {
        HrdParams& h = *side.hrd;
        h.cpb_cnt_minus1 = 0;
        h.cbr_flag[0] = uint8_t(cbrFlag);
        if (side.rateValue != -1 && side.rateScale != -1) {
            h.bit_rate_value_minus1[0] = uint32_t(side.rateValue);
            h.bit_rate_scale = uint8_t(side.rateScale);
        } else {
            CodeValue(side.rate, 6, 20, h.bit_rate_value_minus1[0], h.bit_rate_scale);
        }
        if (side.cpbValue != -1 && side.cpbScale != -1) {
            h.cpb_size_value_minus1[0] = uint32_t(side.cpbValue);
            h.cpb_size_scale = uint8_t(side.cpbScale);
        } else {
            CodeValue(side.cpb, 4, 18, h.cpb_size_value_minus1[0], h.cpb_size_scale);
        }
    }
    if (fixedLengths) {
        SetHrdLengths(23, 23, 23, timeOffsetLength);
        return;
    }
    auto delayTicks = [](int64_t size, int64_t rate) -> uint64_t {
        if (rate <= 0 || size <= 0)
            return 0;
        return uint64_t((size * 90000 + rate - 1) / rate);
    };
    const uint64_t d = std::max(nal_hrd_parameters_present_flag ? delayTicks(nalCpb, nalRate) : 0,
                                vcl_hrd_parameters_present_flag ? delayTicks(vclCpb, vclRate) : 0);
    const int initial = SignificantBits(d) - 1;
    const uint32_t x = s.durations[1][0], y = s.durations[1][1];
    const uint32_t repeat = s.repeatFactor ? s.repeatFactor : 1;
    uint32_t n = 0;
    if (num_units_in_tick) {
        const uint32_t ticksPerSecond = (time_scale + num_units_in_tick - 1) / num_units_in_tick;
        n = repeat * (y / num_units_in_tick + ticksPerSecond * x);
    }
    const int b = n == 0xFFFFFFFFu ? 0 : SignificantBits(n) + 1;
    const int lengths = std::max(b, 2) - 1;
    SetHrdLengths(std::max(initial, 0), lengths, lengths, timeOffsetLength);
}

void AvcSpsRecord::ApplyPresetFrameNum(const AvcSpsSettings& s, int mode)
{
    log2_max_frame_num_minus4 = 0;
    log2_max_pic_order_cnt_lsb_minus4 = mode != 0 ? 1 : 0;
    mb_adaptive_frame_field_flag = uint8_t(s.interlaceBits & 1);
    SetHrdLengths(23, 15, 5, 24);
    presetCode = mode == 1 ? 33 : mode == 2 ? 49 : 17;
}

void AvcSpsRecord::ApplyPresetInterlaced(const AvcSpsSettings& s)
{
    log2_max_frame_num_minus4 = 0;
    log2_max_pic_order_cnt_lsb_minus4 = 0;
    mb_adaptive_frame_field_flag = uint8_t(s.interlaceBits & 1);
    SetHrdLengths(23, 15, 5, 24);
    presetCode = 17;
}

void AvcSpsRecord::ApplyPresetPocLsb()
{
    log2_max_frame_num_minus4 = 0;
    log2_max_pic_order_cnt_lsb_minus4 = 1;
    SetHrdLengths(23, 15, 5, 24);
    presetCode = 1;
}

void AvcSpsRecord::ApplyPresetVideoSignal()
{
    log2_max_frame_num_minus4 = 0;
    log2_max_pic_order_cnt_lsb_minus4 = 0;
    overscan_info_present_flag = overscan_appropriate_flag = 1;
    video_signal_type_present_flag = 1;
    video_format = 0;
    video_full_range_flag = 1;
    colour_description_present_flag = 1;
    colour_primaries = transfer_characteristics = matrix_coefficients = 1;
}

void AvcSpsRecord::ClearFrameNumBits()
{
    log2_max_frame_num_minus4 = 0;
    log2_max_pic_order_cnt_lsb_minus4 = 0;
}

int32_t AvcSpsRecord::MaxBitRate(const AvcSpsSettings& s) const
{
    const int w = s.maxRateWidth, h = s.maxRateHeight;
    if (profile_idc == 77 || profile_idc == 100) {
        if (w == 1280 && h == 720)
            return 5500000;
        if ((w == 1440 || w == 1920) && h == 1080)
            return 11000000;
        if (w == 3840 && h == 2160)
            return 20000000;
    } else if (profile_idc == 122) {
        if (w == 1280 && h == 720)
            return 5500000;
        if (w == 1920 && h == 1080)
            return 11000000;
        if (w == 1920 && h == 540)
            return 5500000;
    }
    return 0;
}

uint32_t AvcSpsRecord::FramesForDuration(const AvcSpsSettings& s) const
{
    if (s.durations[0][0] == 0 && s.durations[0][1] == 0)
        return 1;
    const bool allEqual = std::memcmp(s.durations[0], s.durations[1], sizeof s.durations[0]) == 0 &&
                          std::memcmp(s.durations[0], s.durations[2], sizeof s.durations[0]) == 0;
    if (s.durationDisabled || !allEqual)
        return 0xFFFFFFFFu;
    const uint32_t x = s.durations[0][0], y = s.durations[0][1];
    const uint32_t total = y + x * s.rateNumerator;
    if (s.rateDenominator == 0)
        return total - 1;
    return (total + s.rateDenominator - 1) / s.rateDenominator;
}

int64_t AvcSpsRecord::RawRate(const AvcSpsSettings& s, const int32_t* rawCounts, int index, int flag,
                              double rawDivisor, double rateValue) const
{
    const bool tenBit = bit_depth_luma_minus8 == 2;
    const bool c422 = chroma_format_idc == 2;
    const int mbBytes = tenBit ? (c422 ? 640 : 480) : (c422 ? 512 : 384);
    const double q = 8.0 * double(rawCounts[index + 2] - rawCounts[index + 1]) * mbBytes;
    if (flag)
        return int64_t(q / rawDivisor);
    const double mbs = double(PicWidthInMbs()) * double(FrameHeightInMbs());
    return int64_t(double(s.rateDenominator) / double(s.rateNumerator) * rateValue * q / (mbs * rawDivisor));
}

void AvcPpsRecord::SetDefaults()
{
    pic_parameter_set_id = seq_parameter_set_id = 0;
    entropy_coding_mode_flag = bottom_field_pic_order_in_frame_present_flag = 0;
    num_slice_groups_minus1 = 0;
    num_ref_idx_l0_default_active_minus1 = num_ref_idx_l1_default_active_minus1 = 0;
    weighted_pred_flag = weighted_bipred_idc = 0;
    pic_init_qp_minus26 = pic_init_qs_minus26 = chroma_qp_index_offset = 0;
    deblocking_filter_control_present_flag = constrained_intra_pred_flag = redundant_pic_cnt_present_flag = 0;
    std::memset(pic_scaling_list_present_flag, 0, sizeof pic_scaling_list_present_flag);
    transform_8x8_mode_flag = pic_scaling_matrix_present_flag = 0;
    second_chroma_qp_index_offset = 0;
    extensionSwitch = 0;
    scalingTrailingRun = 1;
    workingWord = -1;
}

} // namespace tvcore
