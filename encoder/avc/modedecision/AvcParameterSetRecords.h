// The sequence and picture parameter set records: every syntax value of the
// parameter sets, VUI, HRD and scaling lists, with the defaults, presets and
// derived HRD values the settings derivation fills them with. The writers
// decide no value; they only choose which syntax parts to write.
#pragma once

#include <cstdint>

namespace tvcore {

struct HrdParams {
    uint32_t bit_rate_value_minus1[32] = {};
    uint32_t cpb_size_value_minus1[32] = {};
    uint8_t cbr_flag[32] = {};
    uint8_t cpb_cnt_minus1 = 0;
    uint8_t bit_rate_scale = 0;
    uint8_t cpb_size_scale = 0;
    uint8_t initial_cpb_removal_delay_length_minus1 = 23;
    uint8_t cpb_removal_delay_length_minus1 = 23;
    uint8_t dpb_output_delay_length_minus1 = 23;
    uint8_t time_offset_length = 24;
};

// The settings the sequence derivation reads (owned by the settings of the
// encoder core; -1 means automatic).
struct AvcSpsSettings {
    int interlaceBits = 0; // bit 0: field/interlaced coding
    int width = 0, height = 0;
    uint32_t rateNumerator = 0, rateDenominator = 0;
    int frameMbsOnlyOverride = -1;
    int32_t nalRateValue = -1, nalRateScale = -1, nalCpbValue = -1, nalCpbScale = -1;
    int32_t vclRateValue = -1, vclRateScale = -1, vclCpbValue = -1, vclCpbScale = -1;
    uint32_t durations[3][2] = {}; // (x, y) pairs
    uint32_t repeatFactor = 0;
    int durationDisabled = 0;
    int maxRateWidth = 0, maxRateHeight = 0; // the size pair MaxBitRate reads
};

struct AvcSpsRecord {
    // VUI.
    uint8_t aspect_ratio_info_present_flag = 0, aspect_ratio_idc = 1;
    uint16_t sar_width = 1, sar_height = 1;
    uint8_t overscan_info_present_flag = 0, overscan_appropriate_flag = 0;
    uint8_t video_signal_type_present_flag = 0, video_format = 2, video_full_range_flag = 0,
            colour_description_present_flag = 0, colour_primaries = 2, transfer_characteristics = 2,
            matrix_coefficients = 2;
    uint8_t chroma_loc_info_present_flag = 0;
    uint32_t num_units_in_tick = 0, time_scale = 0;
    uint8_t chroma_sample_loc_type_top_field = 0, chroma_sample_loc_type_bottom_field = 0;
    uint8_t timing_info_present_flag = 0, fixed_frame_rate_flag = 0, nal_hrd_parameters_present_flag = 0,
            vcl_hrd_parameters_present_flag = 0, low_delay_hrd_flag = 0, pic_struct_present_flag = 0,
            bitstream_restriction_flag = 0, motion_vectors_over_pic_boundaries_flag = 1,
            max_bytes_per_pic_denom = 2, max_bits_per_mb_denom = 1, log2_max_mv_length_horizontal = 16,
            log2_max_mv_length_vertical = 16, max_num_reorder_frames = 16, max_dec_frame_buffering = 16;
    HrdParams vclHrd, nalHrd;
    // Sequence.
    uint8_t constraint_set_flags[6] = {};
    uint8_t frame_cropping_flag = 0;
    uint16_t frame_crop_left_offset = 0, frame_crop_right_offset = 0, frame_crop_top_offset = 0,
             frame_crop_bottom_offset = 0;
    uint8_t profile_idc = 0, level_idc = 0, seq_parameter_set_id = 0, log2_max_frame_num_minus4 = 12,
            pic_order_cnt_type = 0, log2_max_pic_order_cnt_lsb_minus4 = 12, delta_pic_order_always_zero_flag = 1,
            num_ref_frames_in_pic_order_cnt_cycle = 0;
    int32_t offset_for_non_ref_pic = 0, offset_for_top_to_bottom_field = 0;
    int32_t offset_for_ref_frame[255] = {};
    uint8_t max_num_ref_frames = 1, gaps_in_frame_num_value_allowed_flag = 0;
    uint16_t pic_width_in_mbs_minus1 = 0, pic_height_in_map_units_minus1 = 0;
    uint8_t frame_mbs_only_flag = 1, mb_adaptive_frame_field_flag = 0, direct_8x8_inference_flag = 1,
            vui_parameters_present_flag = 1, chroma_format_idc = 1, bit_depth_luma_minus8 = 0,
            bit_depth_chroma_minus8 = 0;
    uint8_t chromaOff = 0; // the setting stored after the bit depths; forces ChromaArrayType 0 when set
    // Scaling lists in raster order: the 8x8 lists (indices 6, 7), then the six 4x4 lists.
    uint8_t scalingList8x8[2][64] = {};
    uint8_t scalingList4x4[6][16] = {};
    uint8_t seq_scaling_list_present_flag[8] = {};
    uint8_t qpprime_y_zero_transform_bypass_flag = 0, seq_scaling_matrix_present_flag = 0,
            separate_colour_plane_flag = 0, scalingTrailingRun = 1;
    uint8_t presetCode = 0;

    // The list of index 0..7 as the writer takes it.
    const uint8_t* ScalingList(int index) const
    {
        return index < 6 ? scalingList4x4[index] : scalingList8x8[index - 6];
    }
    int PicWidthInMbs() const { return pic_width_in_mbs_minus1 + 1; }
    int FrameHeightInMbs() const { return (2 - frame_mbs_only_flag) * (pic_height_in_map_units_minus1 + 1); }
    int ChromaArrayType() const { return separate_colour_plane_flag ? 0 : chroma_format_idc; }

    void SetDefaults(const AvcSpsSettings& settings);
    void SetVuiDefaults(const AvcSpsSettings& settings);
    void SetAspectRatio(int present, int idc, int sarWidth, int sarHeight);
    void SetVideoSignalType(int present, int format, int fullRange, int colourDescription, int primaries,
                            int transfer, int matrix);
    // Rates in bits per second, CPB sizes in bits.
    void DeriveHrd(const AvcSpsSettings& settings, int64_t nalRate, int64_t nalCpb, int64_t vclRate, int64_t vclCpb,
                   int cbrFlag, int timeOffsetLength, int fixedLengths);
    void ApplyPresetFrameNum(const AvcSpsSettings& settings, int mode);
    void ApplyPresetInterlaced(const AvcSpsSettings& settings);
    void ApplyPresetPocLsb();
    void ApplyPresetVideoSignal();
    void ClearFrameNumBits();
    int32_t MaxBitRate(const AvcSpsSettings& settings) const;
    uint32_t FramesForDuration(const AvcSpsSettings& settings) const;
    // rawCounts: the 129-entry table the settings choose; rawDivisor D and
    // rateValue R are settings of the core.
    int64_t RawRate(const AvcSpsSettings& settings, const int32_t* rawCounts, int index, int flag, double rawDivisor,
                    double rateValue) const;

private:
    void SetHrdLengths(int initial, int removal, int output, int offset);
};

struct AvcPpsRecord {
    // Scaling lists in raster order: the 8x8 lists (indices 6, 7), then the six 4x4 lists.
    uint8_t scalingList8x8[2][64] = {};
    uint8_t scalingList4x4[6][16] = {};
    uint8_t pic_scaling_list_present_flag[8] = {};
    uint8_t transform_8x8_mode_flag = 0, pic_scaling_matrix_present_flag = 0;
    int8_t second_chroma_qp_index_offset = 0;
    uint8_t pic_parameter_set_id = 0, seq_parameter_set_id = 0, entropy_coding_mode_flag = 0,
            bottom_field_pic_order_in_frame_present_flag = 0, num_slice_groups_minus1 = 0,
            num_ref_idx_l0_default_active_minus1 = 0, num_ref_idx_l1_default_active_minus1 = 0,
            weighted_pred_flag = 0, weighted_bipred_idc = 0;
    int8_t pic_init_qp_minus26 = 0, pic_init_qs_minus26 = 0, chroma_qp_index_offset = 0;
    uint8_t deblocking_filter_control_present_flag = 0, constrained_intra_pred_flag = 0,
            redundant_pic_cnt_present_flag = 0;
    uint8_t extensionSwitch = 0; // 1 writes the transform_8x8_mode_flag part always
    uint8_t scalingTrailingRun = 1;
    int16_t workingWord = -1;

    const uint8_t* ScalingList(int index) const
    {
        return index < 6 ? scalingList4x4[index] : scalingList8x8[index - 6];
    }
    void SetDefaults();
};

using AvcSequenceParams = AvcSpsRecord;
using AvcPictureParams = AvcPpsRecord;

} // namespace tvcore
