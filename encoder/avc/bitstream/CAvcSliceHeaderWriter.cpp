#include "CAvcSliceHeaderWriter.h"

namespace tvcore {

uint32_t CAvcSliceHeaderWriter::Write(CAvcBitWriter* w, uint8_t* output, int32_t capacity,
                                      const NalHeaderInfo* header, const AvcSequenceParams* spsRecord,
                                      const AvcPictureParams* ppsRecord, const AvcSliceHeaderParams* sliceRecord,
                                      int32_t* outBits)
{
    if (!w || !header || !spsRecord || !ppsRecord || !sliceRecord || !outBits)
        return kStatusNullArgument;
    writer_ = w;
    const AvcSequenceParams& sps = *spsRecord;
    const AvcPictureParams& pps = *ppsRecord;
    const AvcSliceHeaderParams& s = *sliceRecord;
    if (w->Attach(output, capacity, 0, 0, 0) & kStatusErrorState)
        return w->status;
    w->WriteNalHeader(*header);
    const int t = s.SliceTypeMod5();
    const bool idr = header->nalUnitType == 5;
    w->WriteUe(s.first_mb_in_slice, "first_mb_in_slice");
    w->WriteUe(s.slice_type, "slice_type");
    w->WriteUe(s.pic_parameter_set_id, "pic_parameter_set_id");
    w->WriteBits(s.frame_num, sps.log2_max_frame_num_minus4 + 4);
    if (!sps.frame_mbs_only_flag) {
        w->WriteBits(s.field_pic_flag & 1, 1);
        if (s.field_pic_flag)
            w->WriteBits(s.bottom_field_flag & 1, 1);
    }
    if (idr)
        w->WriteUe(s.idr_pic_id, "idr_pic_id");
    const bool bottomDelta = pps.bottom_field_pic_order_in_frame_present_flag && !s.field_pic_flag;
    if (sps.pic_order_cnt_type == 0) {
        w->WriteBits(s.pic_order_cnt_lsb, sps.log2_max_pic_order_cnt_lsb_minus4 + 4);
        if (bottomDelta)
            w->WriteSe(s.delta_pic_order_cnt_bottom, "delta_pic_order_cnt_bottom");
    } else if (sps.pic_order_cnt_type == 1 && !sps.delta_pic_order_always_zero_flag) {
        w->WriteSe(s.delta_pic_order_cnt[0], "delta_pic_order_cnt");
        if (bottomDelta)
            w->WriteSe(s.delta_pic_order_cnt[1], "delta_pic_order_cnt");
    }
    if (pps.redundant_pic_cnt_present_flag)
        w->WriteUe(s.redundant_pic_cnt, "redundant_pic_cnt");
    if (t == 1)
        w->WriteBits(s.direct_spatial_mv_pred_flag & 1, 1);
    if (t == 0 || t == 1 || t == 3) {
        w->WriteBits(s.num_ref_idx_active_override_flag & 1, 1);
        if (s.num_ref_idx_active_override_flag) {
            w->WriteUe(s.num_ref_idx_l0_active_minus1, "num_ref_idx_l0_active_minus1");
            if (t == 1)
                w->WriteUe(s.num_ref_idx_l1_active_minus1, "num_ref_idx_l1_active_minus1");
        }
    }
    if (t != 2 && t != 4) {
        w->WriteBits(s.ref_pic_list_modification_flag_l0 & 1, 1);
        if (s.ref_pic_list_modification_flag_l0)
            WriteModification(s, s.modification_of_pic_nums_idc_l0);
        if (t == 1) {
            w->WriteBits(s.ref_pic_list_modification_flag_l1 & 1, 1);
            if (s.ref_pic_list_modification_flag_l1)
                WriteModification(s, s.modification_of_pic_nums_idc_l1);
        }
    }
    if ((pps.weighted_pred_flag && (t == 0 || t == 3)) || (pps.weighted_bipred_idc == 1 && t == 1)) {
        const int chroma = sps.chroma_format_idc != 0;
        w->WriteUe(s.luma_log2_weight_denom, "luma_log2_weight_denom");
        if (chroma)
            w->WriteUe(s.chroma_log2_weight_denom, "chroma_log2_weight_denom");
        WriteWeights(s, 0, s.num_ref_idx_l0_active_minus1, chroma);
        if (t == 1)
            WriteWeights(s, 1, s.num_ref_idx_l1_active_minus1, chroma);
    }
    if (header->nalRefIdc != 0) {
        if (idr) {
            w->WriteBits(s.no_output_of_prior_pics_flag & 1, 1);
            w->WriteBits(s.long_term_reference_flag & 1, 1);
        } else {
            w->WriteBits(0, 1); // sliding window, no memory management commands
        }
    }
    if (pps.entropy_coding_mode_flag && t != 2 && t != 4)
        w->WriteUe(s.cabac_init_idc, "cabac_init_idc");
    w->WriteSe(s.slice_qp_delta, "slice_qp_delta");
    if (t == 3)
        w->WriteBits(s.sp_for_switch_flag & 1, 1);
    if (t == 3 || t == 4)
        w->WriteSe(s.slice_qs_delta, "slice_qs_delta");
    if (pps.deblocking_filter_control_present_flag) {
        w->WriteUe(s.disable_deblocking_filter_idc, "disable_deblocking_filter_idc");
        if (s.disable_deblocking_filter_idc != 1) {
            w->WriteSe(s.slice_alpha_c0_offset_div2, "slice_alpha_c0_offset_div2");
            w->WriteSe(s.slice_beta_offset_div2, "slice_beta_offset_div2");
        }
    }
    *outBits = w->SizeInBits();
    return w->status;
}

void CAvcSliceHeaderWriter::WriteModification(const AvcSliceHeaderParams& s, const uint8_t* commands)
{
    // At most three commands; the list ends with its command 3, which is
    // added when the record holds none.
    for (int k = 0; k < 3; ++k) {
        const uint8_t idc = commands[k];
        writer_->WriteUe(idc, "reordering_of_pic_nums_idc");
        if (idc == 0 || idc == 1)
            writer_->WriteUe(s.abs_diff_pic_num_minus1[k], "abs_diff_pic_num_minus1");
        else if (idc == 2)
            writer_->WriteUe(s.long_term_pic_num[k], "long_term_pic_num");
        if (idc == 3)
            return;
    }
    writer_->WriteUe(3, "reordering_of_pic_nums_idc");
}

void CAvcSliceHeaderWriter::WriteWeights(const AvcSliceHeaderParams& s, int list, int count, int chroma)
{
    CAvcBitWriter* w = writer_;
    const uint32_t lumaMask = list ? s.lumaWeightMaskL1 : s.lumaWeightMaskL0;
    const uint32_t chromaMask = list ? s.chromaWeightMaskL1 : s.chromaWeightMaskL0;
    const int8_t* lumaWeight = list ? s.luma_weight_l1 : s.luma_weight_l0;
    const int8_t* lumaOffset = list ? s.luma_offset_l1 : s.luma_offset_l0;
    const int8_t(*chromaWeight)[2] = list ? s.chroma_weight_l1 : s.chroma_weight_l0;
    const int8_t(*chromaOffset)[2] = list ? s.chroma_offset_l1 : s.chroma_offset_l0;
    for (int i = 0; i <= count && i < 32; ++i) {
        const int lumaFlag = ((lumaMask >> i) & 1) || lumaOffset[i] != 0;
        w->WriteBits(uint32_t(lumaFlag), 1);
        if (lumaFlag) {
            w->WriteSe(lumaWeight[i], list ? "luma_weight_l1" : "luma_weight_l0");
            w->WriteSe(lumaOffset[i], list ? "luma_offset_l1" : "luma_offset_l0");
        }
        if (chroma) {
            const int chromaFlag = ((chromaMask >> i) & 1) || chromaOffset[i][0] != 0;
            w->WriteBits(uint32_t(chromaFlag), 1);
            if (chromaFlag)
                for (int j = 0; j < 2; ++j) {
                    w->WriteSe(chromaWeight[i][j], list ? "chroma_weight_l1" : "chroma_weight_l0");
                    w->WriteSe(chromaOffset[i][j], list ? "chroma_offset_l1" : "chroma_offset_l0");
                }
        }
    }
}

} // namespace tvcore
