#include "CAvcParameterSetWriter.h"

namespace tvcore {

namespace {

bool HasChromaSyntax(int profileIdc)
{
    return profileIdc == 100 || profileIdc == 110 || profileIdc == 122 || profileIdc == 244 || profileIdc == 44;
}

} // namespace

uint32_t CAvcSequenceParameterSetWriter::Write(CAvcBitWriter* w, uint8_t* output, int32_t capacity,
                                               int scalingMatrixSwitch, const NalHeaderInfo* header,
                                               const AvcSequenceParams* record, int32_t* outBits)
{
    if (!w || !header || !record || !outBits)
        return kStatusNullArgument;
    writer_ = w;
    const AvcSequenceParams& s = *record;
    if (w->Attach(output, capacity, 0, 0, 0) & kStatusErrorState)
        return w->status;
    w->WriteNalHeader(*header);
    w->WriteBits(s.profile_idc, 8);
    for (int i = 0; i < 6; ++i)
        w->WriteBits(s.constraint_set_flags[i] & 1, 1);
    w->WriteBits(0, 2);
    w->WriteBits(s.level_idc, 8);
    w->WriteUe(s.seq_parameter_set_id, "seq_parameter_set_id");
    if (HasChromaSyntax(s.profile_idc)) {
        w->WriteUe(s.chroma_format_idc, "chroma_format_idc");
        w->WriteUe(s.bit_depth_luma_minus8, "bit_depth_luma_minus8");
        w->WriteUe(s.bit_depth_chroma_minus8, "bit_depth_chroma_minus8");
        w->WriteBits(s.qpprime_y_zero_transform_bypass_flag & 1, 1);
        if (scalingMatrixSwitch == 1) {
            w->WriteBits(s.seq_scaling_matrix_present_flag & 1, 1);
            if (s.seq_scaling_matrix_present_flag) {
                for (int i = 0; i < 8; ++i) {
                    w->WriteBits(s.seq_scaling_list_present_flag[i] & 1, 1);
                    if (s.seq_scaling_list_present_flag[i])
                        w->WriteScalingList(s.ScalingList(i), i, s.scalingTrailingRun);
                }
            }
        } else {
            w->WriteBits(0, 1);
        }
    }
    w->WriteUe(s.log2_max_frame_num_minus4, "log2_max_frame_num_minu4");
    w->WriteUe(s.pic_order_cnt_type, "pic_order_cnt_type");
    if (s.pic_order_cnt_type == 0) {
        w->WriteUe(s.log2_max_pic_order_cnt_lsb_minus4, "log2_max_pic_order_cnt_lsb_minus4");
    } else if (s.pic_order_cnt_type == 1) {
        w->WriteBits(s.delta_pic_order_always_zero_flag & 1, 1);
        w->WriteSe(s.offset_for_non_ref_pic, "offset_for_non_ref_pic");
        w->WriteSe(s.offset_for_top_to_bottom_field, "offset_for_top_to_bottom_field");
        w->WriteUe(s.num_ref_frames_in_pic_order_cnt_cycle, "num_ref_frames_in_pic_order_cnt_cycle");
        for (int i = 0; i < s.num_ref_frames_in_pic_order_cnt_cycle; ++i)
            w->WriteSe(s.offset_for_ref_frame[i], "offset_for_ref_frame");
    }
    w->WriteUe(s.max_num_ref_frames, "num_ref_frames");
    w->WriteBits(s.gaps_in_frame_num_value_allowed_flag & 1, 1);
    w->WriteUe(s.pic_width_in_mbs_minus1, "pic_width_in_mbs_minus1");
    w->WriteUe(s.pic_height_in_map_units_minus1, "pic_height_in_map_units_minus1");
    w->WriteBits(s.frame_mbs_only_flag & 1, 1);
    if (!s.frame_mbs_only_flag)
        w->WriteBits(s.mb_adaptive_frame_field_flag & 1, 1);
    w->WriteBits(s.direct_8x8_inference_flag & 1, 1);
    w->WriteBits(s.frame_cropping_flag & 1, 1);
    if (s.frame_cropping_flag) {
        w->WriteUe(s.frame_crop_left_offset, "frame_crop_left_offset");
        w->WriteUe(s.frame_crop_right_offset, "frame_crop_right_offset");
        w->WriteUe(s.frame_crop_top_offset, "frame_crop_top_offset");
        w->WriteUe(s.frame_crop_bottom_offset, "frame_crop_bottom_offset");
    }
    w->WriteBits(s.vui_parameters_present_flag & 1, 1);
    if (s.vui_parameters_present_flag)
        WriteVui(s);
    w->WriteTrailingBits();
    w->Flush();
    w->GetPosition(nullptr, nullptr, nullptr);
    *outBits = w->SizeInBits();
    return w->status;
}

void CAvcSequenceParameterSetWriter::WriteVui(const AvcSequenceParams& s)
{
    CAvcBitWriter* w = writer_;
    w->WriteBits(s.aspect_ratio_info_present_flag & 1, 1);
    if (s.aspect_ratio_info_present_flag) {
        w->WriteBits(s.aspect_ratio_idc, 8);
        if (s.aspect_ratio_idc == 255) {
            w->WriteBits(s.sar_width, 16);
            w->WriteBits(s.sar_height, 16);
        }
    }
    w->WriteBits(s.overscan_info_present_flag & 1, 1);
    if (s.overscan_info_present_flag)
        w->WriteBits(s.overscan_appropriate_flag & 1, 1);
    w->WriteBits(s.video_signal_type_present_flag & 1, 1);
    if (s.video_signal_type_present_flag) {
        w->WriteBits(s.video_format & 7, 3);
        w->WriteBits(s.video_full_range_flag & 1, 1);
        w->WriteBits(s.colour_description_present_flag & 1, 1);
        if (s.colour_description_present_flag) {
            w->WriteBits(s.colour_primaries, 8);
            w->WriteBits(s.transfer_characteristics, 8);
            w->WriteBits(s.matrix_coefficients, 8);
        }
    }
    w->WriteBits(s.chroma_loc_info_present_flag & 1, 1);
    if (s.chroma_loc_info_present_flag) {
        w->WriteUe(s.chroma_sample_loc_type_top_field, "chroma_sample_loc_type_top_field");
        w->WriteUe(s.chroma_sample_loc_type_bottom_field, "chroma_sample_loc_type_bottom_field");
    }
    w->WriteBits(s.timing_info_present_flag & 1, 1);
    if (s.timing_info_present_flag) {
        w->WriteBits(s.num_units_in_tick, 32);
        w->WriteBits(s.time_scale, 32);
        w->WriteBits(s.fixed_frame_rate_flag & 1, 1);
    }
    w->WriteBits(s.nal_hrd_parameters_present_flag & 1, 1);
    if (s.nal_hrd_parameters_present_flag)
        WriteHrd(s.nalHrd);
    w->WriteBits(s.vcl_hrd_parameters_present_flag & 1, 1);
    if (s.vcl_hrd_parameters_present_flag)
        WriteHrd(s.vclHrd);
    if (s.nal_hrd_parameters_present_flag || s.vcl_hrd_parameters_present_flag)
        w->WriteBits(s.low_delay_hrd_flag & 1, 1);
    w->WriteBits(s.pic_struct_present_flag & 1, 1);
    w->WriteBits(s.bitstream_restriction_flag & 1, 1);
    if (s.bitstream_restriction_flag) {
        w->WriteBits(s.motion_vectors_over_pic_boundaries_flag & 1, 1);
        w->WriteUe(s.max_bytes_per_pic_denom, "max_bytes_per_pic_denom");
        w->WriteUe(s.max_bits_per_mb_denom, "max_bits_per_mb_denom");
        w->WriteUe(s.log2_max_mv_length_horizontal, "log2_max_mv_length_horizontal");
        w->WriteUe(s.log2_max_mv_length_vertical, "log2_max_mv_length_vertical");
        w->WriteUe(s.max_num_reorder_frames, "num_reorder_frames");
        w->WriteUe(s.max_dec_frame_buffering, "max_dec_frames_buffering");
    }
}

void CAvcSequenceParameterSetWriter::WriteHrd(const HrdParams& h)
{
    CAvcBitWriter* w = writer_;
    w->WriteUe(h.cpb_cnt_minus1, "cpb_cnt_minus1");
    w->WriteBits(h.bit_rate_scale & 15, 4);
    w->WriteBits(h.cpb_size_scale & 15, 4);
    for (int i = 0; i <= h.cpb_cnt_minus1 && i < 32; ++i) {
        w->WriteUe(h.bit_rate_value_minus1[i], "bit_rate_value_minus1");
        w->WriteUe(h.cpb_size_value_minus1[i], "cpb_size_value_minus1");
        w->WriteBits(h.cbr_flag[i] & 1, 1);
    }
    w->WriteBits(h.initial_cpb_removal_delay_length_minus1 & 31, 5);
    w->WriteBits(h.cpb_removal_delay_length_minus1 & 31, 5);
    w->WriteBits(h.dpb_output_delay_length_minus1 & 31, 5);
    w->WriteBits(h.time_offset_length & 31, 5);
}

uint32_t CAvcPictureParameterSetWriter::Write(CAvcBitWriter* w, uint8_t* output, int32_t capacity,
                                              const NalHeaderInfo* header, const AvcPictureParams* record,
                                              uint8_t, int32_t* outBits)
{
    if (!w || !header || !record || !outBits)
        return kStatusNullArgument;
    const AvcPictureParams& p = *record;
    if (p.num_slice_groups_minus1 != 0) {
        *outBits = 0;
        return kStatusUnwritableRecord;
    }
    writer_ = w;
    if (w->Attach(output, capacity, 0, 0, 0) & kStatusErrorState)
        return w->status;
    w->WriteNalHeader(*header);
    w->WriteUe(p.pic_parameter_set_id, "pic_parameter_set_id");
    w->WriteUe(p.seq_parameter_set_id, "seq_parameter_set_id");
    w->WriteBits(p.entropy_coding_mode_flag & 1, 1);
    w->WriteBits(p.bottom_field_pic_order_in_frame_present_flag & 1, 1);
    w->WriteUe(p.num_slice_groups_minus1, "num_slice_groups_minus1");
    w->WriteUe(p.num_ref_idx_l0_default_active_minus1, "num_ref_idx_l0_active_minus1");
    w->WriteUe(p.num_ref_idx_l1_default_active_minus1, "num_ref_idx_l1_active_minus1");
    w->WriteBits(p.weighted_pred_flag & 1, 1);
    w->WriteBits(p.weighted_bipred_idc & 3, 2);
    w->WriteSe(p.pic_init_qp_minus26, "pic_init_qp_minus26");
    w->WriteSe(p.pic_init_qs_minus26, "pic_init_qs_minus26");
    w->WriteSe(p.chroma_qp_index_offset, "chroma_qp_index_offset");
    w->WriteBits(p.deblocking_filter_control_present_flag & 1, 1);
    w->WriteBits(p.constrained_intra_pred_flag & 1, 1);
    w->WriteBits(p.redundant_pic_cnt_present_flag & 1, 1);
    if (p.transform_8x8_mode_flag || p.pic_scaling_matrix_present_flag || p.second_chroma_qp_index_offset ||
        p.extensionSwitch == 1) {
        w->WriteBits(p.transform_8x8_mode_flag & 1, 1);
        w->WriteBits(p.pic_scaling_matrix_present_flag & 1, 1);
        if (p.pic_scaling_matrix_present_flag) {
            const int lists = 6 + 2 * (p.transform_8x8_mode_flag & 1);
            for (int i = 0; i < lists; ++i) {
                w->WriteBits(p.pic_scaling_list_present_flag[i] & 1, 1);
                if (p.pic_scaling_list_present_flag[i])
                    w->WriteScalingList(p.ScalingList(i), i, p.scalingTrailingRun);
            }
        }
        w->WriteSe(p.second_chroma_qp_index_offset, "second_chroma_qp_index_offset");
    }
    w->WriteTrailingBits();
    w->Flush();
    *outBits = w->SizeInBits();
    return w->status;
}

} // namespace tvcore
