// The records a pipeline task hands to the bit generators: the slice header
// record, the SEI payload records and the per-call set-up.
#pragma once

#include <cstdint>

#include "AvcParameterSetRecords.h"

namespace tvcore {

// The unit a generator writes for one Output call.
enum NalKind : int {
    kNalSps = 0,
    kNalPps = 1,
    kNalSeiPicTiming = 2,
    kNalSeiBufferingPeriod = 3,
    kNalSeiPanScan = 4,
    kNalSeiUserDataFirst = 5, // 5..11: user-data record kind - 5
    kNalSeiUserDataLast = 11,
    kNalSeiRecoveryPoint = 12,
    kNalSlice = 13,
    kNalSliceAllSkip = 14,
    kNalRefused = 15,
    kNalAccessUnitDelimiter = 16,
    kNalEndOfSequence = 17,
    kNalEndOfStream = 18,
    kNalFillerData = 19,
    kNalSeiFiller = 20,
    kNalSeiFramePacking = 21,
    kNalZeroStuffing = 22,
};

struct AvcSliceHeaderParams {
    uint16_t first_mb_in_slice = 0;
    uint8_t slice_type = 7; // 5..9 as the pipeline stores it
    uint8_t pic_parameter_set_id = 0;
    uint32_t frame_num = 0;
    uint8_t field_pic_flag = 0, bottom_field_flag = 0;
    uint16_t idr_pic_id = 0;
    uint32_t pic_order_cnt_lsb = 0;
    int32_t delta_pic_order_cnt_bottom = 0;
    int32_t delta_pic_order_cnt[2] = {};
    uint8_t redundant_pic_cnt = 0, direct_spatial_mv_pred_flag = 1, num_ref_idx_active_override_flag = 0,
            num_ref_idx_l0_active_minus1 = 0, num_ref_idx_l1_active_minus1 = 0, cabac_init_idc = 0;
    int8_t slice_qp_delta = 0;
    uint8_t sp_for_switch_flag = 0;
    int8_t slice_qs_delta = 0;
    uint8_t disable_deblocking_filter_idc = 0;
    int8_t slice_alpha_c0_offset_div2 = 0, slice_beta_offset_div2 = 0;
    uint8_t no_output_of_prior_pics_flag = 0, long_term_reference_flag = 0;
    // Prediction weight table; the masks mark explicitly weighted indices.
    uint32_t luma_log2_weight_denom = 0, chroma_log2_weight_denom = 0;
    uint32_t lumaWeightMaskL0 = 0, lumaWeightMaskL1 = 0, chromaWeightMaskL0 = 0, chromaWeightMaskL1 = 0;
    int8_t luma_weight_l0[32] = {}, luma_weight_l1[32] = {};
    int8_t chroma_weight_l0[32][2] = {}, chroma_weight_l1[32][2] = {};
    int8_t luma_offset_l0[32] = {}, luma_offset_l1[32] = {};
    int8_t chroma_offset_l0[32][2] = {}, chroma_offset_l1[32][2] = {};
    // Reference list modification: up to three commands per list; the k-th
    // command of either list takes entry k of the shared number arrays.
    uint8_t ref_pic_list_modification_flag_l0 = 0, ref_pic_list_modification_flag_l1 = 0;
    uint8_t modification_of_pic_nums_idc_l0[3] = {3, 3, 3};
    uint8_t modification_of_pic_nums_idc_l1[3] = {3, 3, 3};
    uint32_t abs_diff_pic_num_minus1[3] = {};
    uint32_t long_term_pic_num[3] = {};

    int SliceTypeMod5() const { return slice_type > 4 ? slice_type - 5 : slice_type; }
};

struct BufferingPeriodRecord {
    uint32_t nalInitialDelay[32] = {}, nalInitialDelayOffset[32] = {};
    uint32_t vclInitialDelay[32] = {}, vclInitialDelayOffset[32] = {};
    uint8_t seq_parameter_set_id = 0;
};

struct ClockTimestamp {
    uint8_t clock_timestamp_flag = 0, ct_type = 0, nuit_field_based_flag = 0, counting_type = 0,
            full_timestamp_flag = 0, discontinuity_flag = 0, cnt_dropped_flag = 0, n_frames = 0, seconds_flag = 0,
            minutes_flag = 0, hours_flag = 0, seconds_value = 0, minutes_value = 0, hours_value = 0;
    int32_t time_offset = 0;
};

struct PicTimingRecord {
    uint32_t cpb_removal_delay = 0, dpb_output_delay = 0;
    uint8_t pic_struct = 0;
    ClockTimestamp timestamps[3];
};

struct PanScanRecord {
    int32_t pan_scan_rect_id = 0, pan_scan_rect_cancel_flag = 0, pan_scan_cnt_minus1 = 0;
    int32_t left[3] = {}, right[3] = {}, top[3] = {}, bottom[3] = {};
    int32_t pan_scan_rect_repetition_period = 0;
};

struct UserDataRecord {
    uint8_t payload[276] = {}; // the 16-byte uuid_iso_iec_11578 first
    int32_t size = 0;
};

struct RecoveryPointRecord {
    uint16_t recovery_frame_cnt = 0, exact_match_flag = 0, broken_link_flag = 0, changing_slice_group_idc = 0;
};

struct FillerRecord {
    int32_t count = 0; // also the byte count of filler data and zero stuffing
};

struct FramePackingRecord {
    uint32_t frame_packing_arrangement_id = 0;
    uint8_t frame_packing_arrangement_cancel_flag = 0, frame_packing_arrangement_type = 0,
            quincunx_sampling_flag = 0, content_interpretation_type = 0, spatial_flipping_flag = 0,
            frame0_flipped_flag = 0, field_views_flag = 0, current_frame_is_frame0_flag = 0,
            frame0_self_contained_flag = 0, frame1_self_contained_flag = 0, frame0_grid_position_x = 0,
            frame0_grid_position_y = 0, frame1_grid_position_x = 0, frame1_grid_position_y = 0,
            frame_packing_arrangement_reserved_byte = 0;
    uint16_t frame_packing_arrangement_repetition_period = 0;
    uint8_t frame_packing_arrangement_extension_flag = 0;
};

struct MbCodingRecord;
struct MacroblockCoefficients;
struct CabacSliceTables;
struct MbInfo;

// What a task hands to a generator's Configure.
struct BitGeneratorSetup {
    uint8_t* output = nullptr;
    MbCodingRecord* mbRecords = nullptr;
    MacroblockCoefficients* coeffRecords = nullptr;
    const CabacSliceTables* sliceTables = nullptr;
    MbInfo* mbInfoRows = nullptr;
    const AvcSequenceParams* sequence = nullptr;
    const AvcPictureParams* picture = nullptr;
    const AvcSliceHeaderParams* sliceHeader = nullptr;
    const PicTimingRecord* picTiming = nullptr;
    const BufferingPeriodRecord* bufferingPeriod = nullptr;
    const PanScanRecord* panScan = nullptr;
    const UserDataRecord* userData[7] = {};
    const RecoveryPointRecord* recoveryPoint = nullptr;
    const FillerRecord* filler = nullptr;
    const void* unused = nullptr;
    const FramePackingRecord* framePacking = nullptr;
    int32_t capacity = 0;
    int32_t qpRaiseValue = 0, qpRaiseAllowed = 0, abortOnOverflow = 0;
    int32_t firstMb = 0, endMb = 0;
    uint8_t delimiter[4] = {}; // byte 1: primary_pic_type in its low two bits
    int32_t startCodeOutput = 1;
    int32_t pictureWidth = 0, noQpStats = 0;
    int32_t sequenceScalingMatrix = 1;
    int32_t longStartCodes = 0;
};

} // namespace tvcore
