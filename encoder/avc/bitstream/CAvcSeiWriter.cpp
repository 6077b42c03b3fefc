#include "CAvcSeiWriter.h"

#include <algorithm>

namespace tvcore {

namespace {

const int kClockTimestamps[16] = {1, 1, 1, 2, 2, 3, 3, 2, 3, 0, 0, 0, 0, 0, 0, 0};

const HrdParams& TimingHrd(const AvcSequenceParams& s)
{
    return s.nal_hrd_parameters_present_flag ? s.nalHrd : s.vclHrd;
}

// The seconds, minutes and hours fields nest: each flag is present only
// under the one before it.
int TimestampBits(const ClockTimestamp& t, int timeOffsetLength)
{
    if (!t.clock_timestamp_flag)
        return 1;
    int bits = 1 + 19;
    if (t.full_timestamp_flag) {
        bits += 17;
    } else {
        bits += 1;
        if (t.seconds_flag) {
            bits += 7;
            if (t.minutes_flag) {
                bits += 7;
                if (t.hours_flag)
                    bits += 5;
            }
        }
    }
    return bits + timeOffsetLength;
}

} // namespace

bool CAvcSeiWriter::Begin(CAvcBitWriter* w, uint8_t* out, int32_t cap, const NalHeaderInfo& h)
{
    writer_ = w;
    if (w->Attach(out, cap, 0, 0, 0) & kStatusErrorState)
        return false;
    w->WriteNalHeader(h);
    return true;
}

void CAvcSeiWriter::MessageHeader(int payloadType, int payloadBits)
{
    writer_->WriteBits(uint32_t(payloadType), 8);
    int size = (payloadBits + 7) / 8;
    while (size >= 255) {
        writer_->WriteBits(0xFF, 8);
        size -= 255;
    }
    writer_->WriteBits(uint32_t(size), 8);
}

uint32_t CAvcSeiWriter::End(int32_t* bits, bool message)
{
    CAvcBitWriter* w = writer_;
    if (message && w->bitPosition % 8) {
        const int k = 7 - w->bitPosition % 8;
        w->WriteBits(1u << k, k + 1); // bit_equal_to_one, then zeros
    }
    w->WriteTrailingBits();
    w->Flush();
    *bits = w->SizeInBits();
    return w->status;
}

uint32_t CAvcSeiWriter::WriteBufferingPeriod(CAvcBitWriter* w, uint8_t* out, int32_t cap, const NalHeaderInfo* h,
                                             const AvcSequenceParams* sps, const BufferingPeriodRecord* r,
                                             int32_t* bits)
{
    if (!w || !h || !sps || !r || !bits)
        return kStatusNullArgument;
    if (!Begin(w, out, cap, *h))
        return w->status;
    int size = UeLength(r->seq_parameter_set_id);
    auto hrdBits = [](const HrdParams& hrd) {
        return (std::min<int>(hrd.cpb_cnt_minus1, 31) + 1) * 2 * (hrd.initial_cpb_removal_delay_length_minus1 + 1);
    };
    if (sps->nal_hrd_parameters_present_flag)
        size += hrdBits(sps->nalHrd);
    if (sps->vcl_hrd_parameters_present_flag)
        size += hrdBits(sps->vclHrd);
    MessageHeader(0, size);
    w->WriteUe(r->seq_parameter_set_id, "seq_parameter_set_id");
    auto delays = [&](const HrdParams& hrd, const uint32_t* delay, const uint32_t* offset) {
        const int length = hrd.initial_cpb_removal_delay_length_minus1 + 1;
        for (int i = 0; i <= hrd.cpb_cnt_minus1 && i < 32; ++i) {
            w->WriteBits(delay[i], length);
            w->WriteBits(offset[i], length);
        }
    };
    if (sps->nal_hrd_parameters_present_flag)
        delays(sps->nalHrd, r->nalInitialDelay, r->nalInitialDelayOffset);
    if (sps->vcl_hrd_parameters_present_flag)
        delays(sps->vclHrd, r->vclInitialDelay, r->vclInitialDelayOffset);
    return End(bits);
}

uint32_t CAvcSeiWriter::WritePicTiming(CAvcBitWriter* w, uint8_t* out, int32_t cap, const NalHeaderInfo* h,
                                       const AvcSequenceParams* sps, const PicTimingRecord* r, int32_t* bits)
{
    if (!w || !h || !sps || !r || !bits)
        return kStatusNullArgument;
    if (!Begin(w, out, cap, *h))
        return w->status;
    const HrdParams& hrd = TimingHrd(*sps);
    const bool delays = sps->nal_hrd_parameters_present_flag || sps->vcl_hrd_parameters_present_flag;
    const int cpbLength = hrd.cpb_removal_delay_length_minus1 + 1;
    const int dpbLength = hrd.dpb_output_delay_length_minus1 + 1;
    const int offsetLength = hrd.time_offset_length;
    const int timestamps = kClockTimestamps[r->pic_struct & 15];
    int size = delays ? cpbLength + dpbLength : 0;
    if (sps->pic_struct_present_flag) {
        size += 4;
        for (int i = 0; i < timestamps; ++i)
            size += TimestampBits(r->timestamps[i], offsetLength);
    }
    MessageHeader(1, size);
    if (delays) {
        w->WriteBits(r->cpb_removal_delay, cpbLength);
        w->WriteBits(r->dpb_output_delay, dpbLength);
    }
    if (sps->pic_struct_present_flag) {
        w->WriteBits(r->pic_struct & 15, 4);
        for (int i = 0; i < timestamps; ++i) {
            const ClockTimestamp& t = r->timestamps[i];
            w->WriteBits(t.clock_timestamp_flag & 1, 1);
            if (!t.clock_timestamp_flag)
                continue;
            w->WriteBits(t.ct_type & 3, 2);
            w->WriteBits(t.nuit_field_based_flag & 1, 1);
            w->WriteBits(t.counting_type & 31, 5);
            w->WriteBits(t.full_timestamp_flag & 1, 1);
            w->WriteBits(t.discontinuity_flag & 1, 1);
            w->WriteBits(t.cnt_dropped_flag & 1, 1);
            w->WriteBits(t.n_frames, 8);
            if (t.full_timestamp_flag) {
                w->WriteBits(t.seconds_value & 63, 6);
                w->WriteBits(t.minutes_value & 63, 6);
                w->WriteBits(t.hours_value & 31, 5);
            } else {
                w->WriteBits(t.seconds_flag & 1, 1);
                if (t.seconds_flag) {
                    w->WriteBits(t.seconds_value & 63, 6);
                    w->WriteBits(t.minutes_flag & 1, 1);
                    if (t.minutes_flag) {
                        w->WriteBits(t.minutes_value & 63, 6);
                        w->WriteBits(t.hours_flag & 1, 1);
                        if (t.hours_flag)
                            w->WriteBits(t.hours_value & 31, 5);
                    }
                }
            }
            if (offsetLength > 0)
                w->WriteBits(uint32_t(t.time_offset), offsetLength);
        }
    }
    return End(bits);
}

uint32_t CAvcSeiWriter::WritePanScanRect(CAvcBitWriter* w, uint8_t* out, int32_t cap, const NalHeaderInfo* h,
                                         const AvcSequenceParams* sps, const PanScanRecord* r, int32_t* bits)
{
    if (!w || !h || !sps || !r || !bits)
        return kStatusNullArgument;
    if (!Begin(w, out, cap, *h))
        return w->status;
    const int count = std::clamp(r->pan_scan_cnt_minus1, 0, 2);
    int size = UeLength(uint32_t(r->pan_scan_rect_id)) + 1;
    if (!r->pan_scan_rect_cancel_flag) {
        size += UeLength(uint32_t(count));
        for (int i = 0; i <= count; ++i)
            size += SeLength(r->left[i]) + SeLength(r->right[i]) + SeLength(r->top[i]) + SeLength(r->bottom[i]);
        size += UeLength(uint32_t(r->pan_scan_rect_repetition_period));
    }
    MessageHeader(2, size);
    w->WriteUe(uint32_t(r->pan_scan_rect_id), "pan_scan_rect_id");
    w->WriteBits(r->pan_scan_rect_cancel_flag & 1, 1);
    if (!r->pan_scan_rect_cancel_flag) {
        w->WriteUe(uint32_t(count), "pan_scan_cnt_minus1");
        for (int i = 0; i <= count; ++i) {
            w->WriteSe(r->left[i], "pan_scan_rect_left_offset");
            w->WriteSe(r->right[i], "pan_scan_rect_right_offset");
            w->WriteSe(r->top[i], "pan_scan_rect_top_offset");
            w->WriteSe(r->bottom[i], "pan_scan_rect_bottom_offset");
        }
        w->WriteUe(uint32_t(r->pan_scan_rect_repetition_period), "pan_scan_rect_repetition_period");
    }
    return End(bits);
}

uint32_t CAvcSeiWriter::WriteUserDataUnregistered(CAvcBitWriter* w, uint8_t* out, int32_t cap,
                                                  const NalHeaderInfo* h, const AvcSequenceParams* sps,
                                                  const UserDataRecord* r, int32_t* bits)
{
    if (!w || !h || !sps || !r || !bits)
        return kStatusNullArgument;
    if (!Begin(w, out, cap, *h))
        return w->status;
    const int size = std::clamp<int>(r->size, 0, int(sizeof r->payload));
    MessageHeader(5, 8 * size);
    for (int i = 0; i < size; ++i)
        w->WriteBits(r->payload[i], 8);
    return End(bits);
}

uint32_t CAvcSeiWriter::WriteRecoveryPoint(CAvcBitWriter* w, uint8_t* out, int32_t cap, const NalHeaderInfo* h,
                                           const AvcSequenceParams* sps, const RecoveryPointRecord* r, int32_t* bits)
{
    if (!w || !h || !sps || !r || !bits)
        return kStatusNullArgument;
    if (!Begin(w, out, cap, *h))
        return w->status;
    MessageHeader(6, UeLength(r->recovery_frame_cnt) + 4);
    w->WriteUe(r->recovery_frame_cnt, "recovery_frame_cnt");
    w->WriteBits(r->exact_match_flag & 1, 1);
    w->WriteBits(r->broken_link_flag & 1, 1);
    w->WriteBits(r->changing_slice_group_idc & 3, 2);
    return End(bits);
}

uint32_t CAvcSeiWriter::WriteFillerPayload(CAvcBitWriter* w, uint8_t* out, int32_t cap, const NalHeaderInfo* h,
                                           const AvcSequenceParams* sps, const FillerRecord* r, int32_t* bits)
{
    if (!w || !h || !sps || !r || !bits)
        return kStatusNullArgument;
    if (!Begin(w, out, cap, *h))
        return w->status;
    if (r->count <= 0)
        return End(bits, false);
    MessageHeader(3, 8 * r->count);
    for (int i = 0; i < r->count; ++i)
        w->WriteBits(0xFF, 8);
    return End(bits);
}

uint32_t CAvcSeiWriter::WriteFramePacking(CAvcBitWriter* w, uint8_t* out, int32_t cap, const NalHeaderInfo* h,
                                          const AvcSequenceParams* sps, const FramePackingRecord* r, int32_t* bits)
{
    if (!w || !h || !sps || !r || !bits)
        return kStatusNullArgument;
    if (!Begin(w, out, cap, *h))
        return w->status;
    const bool grid = r->quincunx_sampling_flag == 0 && r->frame_packing_arrangement_type != 5;
    int size = UeLength(r->frame_packing_arrangement_id);
    if (r->frame_packing_arrangement_cancel_flag)
        size += 2;
    else
        size += UeLength(r->frame_packing_arrangement_repetition_period) + 30 + (grid ? 16 : 0);
    MessageHeader(45, size);
    w->WriteUe(r->frame_packing_arrangement_id, "frame_packing_arrangement_id");
    w->WriteBits(r->frame_packing_arrangement_cancel_flag & 1, 1);
    if (!r->frame_packing_arrangement_cancel_flag) {
        w->WriteBits(r->frame_packing_arrangement_type & 127, 7);
        w->WriteBits(r->quincunx_sampling_flag & 1, 1);
        w->WriteBits(r->content_interpretation_type & 63, 6);
        w->WriteBits(r->spatial_flipping_flag & 1, 1);
        w->WriteBits(r->frame0_flipped_flag & 1, 1);
        w->WriteBits(r->field_views_flag & 1, 1);
        w->WriteBits(r->current_frame_is_frame0_flag & 1, 1);
        w->WriteBits(r->frame0_self_contained_flag & 1, 1);
        w->WriteBits(r->frame1_self_contained_flag & 1, 1);
        if (grid) {
            w->WriteBits(r->frame0_grid_position_x & 15, 4);
            w->WriteBits(r->frame0_grid_position_y & 15, 4);
            w->WriteBits(r->frame1_grid_position_x & 15, 4);
            w->WriteBits(r->frame1_grid_position_y & 15, 4);
        }
        w->WriteBits(r->frame_packing_arrangement_reserved_byte, 8);
        w->WriteUe(r->frame_packing_arrangement_repetition_period, "frame_packing_arrangement_repetition_period");
    }
    w->WriteBits(r->frame_packing_arrangement_extension_flag & 1, 1);
    return End(bits);
}

} // namespace tvcore
