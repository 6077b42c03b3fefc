// The facts the library needs from an H.264 elementary stream, without
// decoding pictures: NAL unit headers, sequence and picture parameter sets
// (with VUI and HRD), SEI messages and the first part of slice headers,
// kept in one flat record that accumulates the stream's state. Values
// beyond the limits H.264 sets and reads past a unit's end fail the unit.
#pragma once

#include <cstddef>
#include <cstdint>

class BitstreamReader;

// The SPS, VUI and HRD portion of the record.
struct H264SpsInfo
{
    uint8_t profile_idc = 0;
    uint8_t constraint_flags = 0;
    uint8_t level_idc = 0;
    int32_t chroma_format_idc = 0;
    uint8_t separate_colour_plane_flag = 0;
    int32_t bit_depth_luma_minus8 = 0;
    int32_t bit_depth_chroma_minus8 = 0;
    uint8_t qpprime_y_zero_transform_bypass_flag = 0;
    uint8_t seq_scaling_matrix_present_flag = 0;
    uint32_t log2_max_frame_num_minus4 = 0;
    uint32_t pic_order_cnt_type = 0;
    uint32_t log2_max_pic_order_cnt_lsb_minus4 = 0;
    uint8_t delta_pic_order_always_zero_flag = 0;
    uint32_t max_num_ref_frames = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint8_t frame_mbs_only_flag = 0;
    uint8_t frame_cropping_flag = 0;
    uint32_t crop_left = 0, crop_right = 0, crop_top = 0, crop_bottom = 0;
    uint8_t vui_parameters_present_flag = 0;
    int32_t aspect_ratio_info_present_flag = 0;
    uint32_t aspect_ratio_idc = 0;
    uint32_t sar_width = 0, sar_height = 0;
    uint8_t colour_description_present_flag = 0;
    uint32_t colour_primaries = 0, transfer_characteristics = 0, matrix_coefficients = 0;
    uint8_t timing_info_present_flag = 0;
    uint32_t num_units_in_tick = 0, time_scale = 0;
    uint8_t nal_hrd_parameters_present_flag = 0;
    uint8_t NalHrdBpPresentFlag = 0;
    uint8_t vcl_hrd_parameters_present_flag = 0;
    uint8_t VclHrdBpPresentFlag = 0;
    uint8_t CpbDpbDelaysPresentFlag = 0;
    uint32_t cpb_cnt_minus1 = 0;
    uint64_t peak_bit_rate = 0;
    uint8_t cbr_flag = 0;
    uint8_t initial_cpb_removal_delay_length_minus1 = 0;
    uint8_t cpb_removal_delay_length_minus1 = 0;
    uint8_t dpb_output_delay_length_minus1 = 0;
    uint8_t time_offset_length = 0;

    // 1:1 unless the VUI gives an aspect ratio (Table E-1, or the explicit
    // one for 255).
    void GetSampleAspectRatio(uint32_t& numerator, uint32_t& denominator) const;
};

struct H264NalInfo : H264SpsInfo
{
    uint8_t nal_ref_idc = 0;
    uint8_t nal_unit_type = 0;
    uint8_t buffering_period_seen = 0;
    int32_t initial_delay = 0;
    uint8_t picture_timing_seen = 0;
    uint32_t cpb_removal_delay = 0;
    int32_t dpb_output_delay = 0;
    uint8_t pic_struct_present_flag = 0;
    uint8_t max_num_reorder_frames = 0;
    uint8_t entropy_coding_mode_flag = 0;
    uint8_t bottom_field_pic_order_in_frame_present_flag = 0;
    uint8_t field_pic_flag = 0, bottom_field_flag = 0;
    uint32_t frame_num = 0;
    uint32_t idr_pic_id = 0;
    int32_t pic_order_cnt_lsb = 0;
    int32_t delta_pic_order_cnt_bottom = 0;
    int32_t delta_pic_order_cnt[2] = {0, 0};
    uint32_t pic_struct = 0;
    int32_t pictures_since_frame_num_zero = 0;
    uint32_t last_frame_num = 0;
    uint32_t initialised = 0;
    // Kept across Parse: taken when a buffering period is seen.
    int32_t reorder_delay = 0;

    // Clears the record (the reorder delay stays) and parses one NAL unit;
    // true when it was an SPS.
    bool Parse(const uint8_t* bytes, size_t count, int8_t prefix);
    // The presentation offset in frames of one coded sample of NAL units
    // behind big-endian length fields of `lengthSize` bytes.
    bool GetCompositionOffset(const uint8_t* bytes, size_t count, int lengthSize, int32_t& offset);
    // -1 without pic_struct_present_flag; 0 frame, 1 top field, 2 bottom field.
    int GetPictureStructure() const;
    bool GetCroppedSize(int32_t& width, int32_t& height, bool crop) const;
    bool IsSamePicture(const H264NalInfo& other) const;
};

// What precedes the NAL header: n > 0 a big-endian length of n bytes, 0 an
// Annex B start code, negative nothing. The unit type, or 0 when the unit
// could not be read.
uint8_t ParseH264NalUnit(H264NalInfo& info, BitstreamReader& reader, int8_t prefix);

bool ParseH264Sps(H264NalInfo& info, BitstreamReader& reader);
void ParseH264Vui(H264NalInfo& info, BitstreamReader& reader);
void ParseH264Hrd(H264NalInfo& info, BitstreamReader& reader);
void ParseH264Pps(H264NalInfo& info, BitstreamReader& reader);
bool ParseH264SliceHeader(H264NalInfo& info, BitstreamReader& reader);
void ParseH264SeiMessages(H264NalInfo& info, BitstreamReader& reader);

uint32_t ReadUe(BitstreamReader& reader);
int32_t ReadSe(BitstreamReader& reader);
uint32_t PeekBits(const BitstreamReader& reader, uint32_t n);
uint32_t CeilLog2(uint32_t n);
void SkipScalingList(BitstreamReader& reader, int count);
// Position of the next start code after an optional leading one; 0 when none.
size_t FindStartCode(const uint8_t* bytes, size_t count);
const char* H264NalUnitTypeName(uint8_t type);
uint32_t BcdToInt(uint32_t bcd);
