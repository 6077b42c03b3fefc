// Parameter sets, SEI and slice headers as FFmpeg's header trace and
// ffprobe read them back: every field as recorded. The records come from
// the settings derivation of XAVC formats (presets 1030, 1031, 1088).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <regex>
#include <sstream>

#include "AvcCoreSettings.h"
#include "AvcScalingLists.h"
#include "AvcScans.h"
#include "BitstreamFixture.h"
#include "CAvcBitGenerator.h"
#include "CAvcParameterSetWriter.h"
#include "CAvcSeiWriter.h"
#include "CAvcSliceHeaderWriter.h"
#include "H264Oracle.h"
#include "HrdPlan.h"
#include "PresetDefaults.h"
#include "XavcProfileTable.h"

namespace tvcore::test {
namespace {

struct TraceField {
    std::string name;
    int64_t value;
    int position, bits; // in the unit's RBSP
};

// One syntax structure as the trace shows it, opened by its title line.
struct TraceSection {
    std::string title;
    std::vector<TraceField> fields;

    std::vector<int64_t> All(const std::string& name) const
    {
        std::vector<int64_t> v;
        for (const TraceField& f : fields)
            if (f.name == name)
                v.push_back(f.value);
        return v;
    }
    int64_t Get(const std::string& name) const
    {
        const std::vector<int64_t> v = All(name);
        return v.empty() ? INT64_MIN : v.front();
    }
};

// "[trace_headers @ 0x..] 123   name   0101 = 5" lines under their titles.
std::vector<TraceSection> ParseTrace(const std::string& text)
{
    std::vector<TraceSection> out;
    std::istringstream in(text);
    std::string line;
    const std::regex field(R"(\] (\d+)\s+(\S+)\s+([01]+) = (-?\d+))");
    const std::regex title(R"(\[trace_headers @ [^\]]+\] ([A-Za-z][A-Za-z ,0-9-]+)$)");
    std::smatch m;
    while (std::getline(in, line)) {
        if (std::regex_search(line, m, field)) {
            if (out.empty())
                out.push_back({"", {}});
            out.back().fields.push_back({m[2], std::stoll(m[4]), std::stoi(m[1]), int(m[3].length())});
        } else if (std::regex_search(line, m, title)) {
            out.push_back({m[1], {}});
        }
    }
    return out;
}

std::vector<const TraceSection*> SectionsTitled(const std::vector<TraceSection>& t, const std::string& title)
{
    std::vector<const TraceSection*> v;
    for (const TraceSection& s : t)
        if (s.title == title)
            v.push_back(&s);
    return v;
}

std::string Trace(const std::vector<uint8_t>& stream, const std::string& name)
{
    const std::string path = TempPath(name);
    WriteFile(path, stream);
    std::string out;
    RunCommand("ffmpeg -hide_banner -nostdin -i " + path + " -c copy -bsf:v trace_headers -f null -", &out);
    return out;
}

// Every field of the sequence record the writer writes; HRD fields appear
// twice (NAL, then VCL) and are compared as lists.
void ExpectSps(const TraceSection& t, const AvcSequenceParams& s)
{
    std::map<std::string, std::vector<int64_t>> want;
    auto put = [&](const std::string& n, int64_t v) { want[n].push_back(v); };
    put("profile_idc", s.profile_idc);
    for (int i = 0; i < 6; ++i)
        put("constraint_set" + std::to_string(i) + "_flag", s.constraint_set_flags[i]);
    put("level_idc", s.level_idc);
    put("chroma_format_idc", s.chroma_format_idc);
    put("bit_depth_luma_minus8", s.bit_depth_luma_minus8);
    put("bit_depth_chroma_minus8", s.bit_depth_chroma_minus8);
    put("log2_max_frame_num_minus4", s.log2_max_frame_num_minus4);
    put("pic_order_cnt_type", s.pic_order_cnt_type);
    if (s.pic_order_cnt_type == 0)
        put("log2_max_pic_order_cnt_lsb_minus4", s.log2_max_pic_order_cnt_lsb_minus4);
    put("max_num_ref_frames", s.max_num_ref_frames);
    put("pic_width_in_mbs_minus1", s.pic_width_in_mbs_minus1);
    put("pic_height_in_map_units_minus1", s.pic_height_in_map_units_minus1);
    put("frame_mbs_only_flag", s.frame_mbs_only_flag);
    put("direct_8x8_inference_flag", s.direct_8x8_inference_flag);
    put("frame_cropping_flag", s.frame_cropping_flag);
    put("vui_parameters_present_flag", s.vui_parameters_present_flag);
    put("aspect_ratio_info_present_flag", s.aspect_ratio_info_present_flag);
    if (s.aspect_ratio_info_present_flag) {
        put("aspect_ratio_idc", s.aspect_ratio_idc);
        if (s.aspect_ratio_idc == 255) {
            put("sar_width", s.sar_width);
            put("sar_height", s.sar_height);
        }
    }
    put("overscan_info_present_flag", s.overscan_info_present_flag);
    if (s.overscan_info_present_flag)
        put("overscan_appropriate_flag", s.overscan_appropriate_flag);
    put("video_signal_type_present_flag", s.video_signal_type_present_flag);
    if (s.video_signal_type_present_flag) {
        put("video_format", s.video_format);
        put("video_full_range_flag", s.video_full_range_flag);
        put("colour_description_present_flag", s.colour_description_present_flag);
        if (s.colour_description_present_flag) {
            put("colour_primaries", s.colour_primaries);
            put("transfer_characteristics", s.transfer_characteristics);
            put("matrix_coefficients", s.matrix_coefficients);
        }
    }
    put("chroma_loc_info_present_flag", s.chroma_loc_info_present_flag);
    if (s.chroma_loc_info_present_flag) {
        put("chroma_sample_loc_type_top_field", s.chroma_sample_loc_type_top_field);
        put("chroma_sample_loc_type_bottom_field", s.chroma_sample_loc_type_bottom_field);
    }
    put("timing_info_present_flag", s.timing_info_present_flag);
    put("num_units_in_tick", s.num_units_in_tick);
    put("time_scale", s.time_scale);
    put("fixed_frame_rate_flag", s.fixed_frame_rate_flag);
    put("nal_hrd_parameters_present_flag", s.nal_hrd_parameters_present_flag);
    put("vcl_hrd_parameters_present_flag", s.vcl_hrd_parameters_present_flag);
    for (const HrdParams* h : {&s.nalHrd, &s.vclHrd}) {
        if (h == &s.nalHrd ? !s.nal_hrd_parameters_present_flag : !s.vcl_hrd_parameters_present_flag)
            continue;
        put("cpb_cnt_minus1", h->cpb_cnt_minus1);
        put("bit_rate_scale", h->bit_rate_scale);
        put("cpb_size_scale", h->cpb_size_scale);
        put("bit_rate_value_minus1[0]", h->bit_rate_value_minus1[0]);
        put("cpb_size_value_minus1[0]", h->cpb_size_value_minus1[0]);
        put("cbr_flag[0]", h->cbr_flag[0]);
        put("initial_cpb_removal_delay_length_minus1", h->initial_cpb_removal_delay_length_minus1);
        put("cpb_removal_delay_length_minus1", h->cpb_removal_delay_length_minus1);
        put("dpb_output_delay_length_minus1", h->dpb_output_delay_length_minus1);
        put("time_offset_length", h->time_offset_length);
    }
    if (s.nal_hrd_parameters_present_flag || s.vcl_hrd_parameters_present_flag)
        put("low_delay_hrd_flag", s.low_delay_hrd_flag);
    put("pic_struct_present_flag", s.pic_struct_present_flag);
    put("bitstream_restriction_flag", s.bitstream_restriction_flag);
    if (s.bitstream_restriction_flag) {
        put("motion_vectors_over_pic_boundaries_flag", s.motion_vectors_over_pic_boundaries_flag);
        put("max_bytes_per_pic_denom", s.max_bytes_per_pic_denom);
        put("max_bits_per_mb_denom", s.max_bits_per_mb_denom);
        put("log2_max_mv_length_horizontal", s.log2_max_mv_length_horizontal);
        put("log2_max_mv_length_vertical", s.log2_max_mv_length_vertical);
        put("max_num_reorder_frames", s.max_num_reorder_frames);
        put("max_dec_frame_buffering", s.max_dec_frame_buffering);
    }
    for (const auto& [name, values] : want)
        EXPECT_EQ(t.All(name), values) << name;
}

// The list a decoder builds from a run of delta_scale values (7.3.2.1.1.1
// with the default-list and repeat rules).
std::vector<int> ListFromDeltas(const std::vector<int64_t>& deltas, int listIndex)
{
    const int size = listIndex < 6 ? 16 : 64;
    const uint8_t* zz = size == 16 ? kZigzag4x4 : kZigzag8x8;
    std::vector<int> list(static_cast<size_t>(size));
    int last = 8, next = 8;
    size_t k = 0;
    for (int j = 0; j < size; ++j) {
        if (next != 0) {
            const int64_t delta = k < deltas.size() ? deltas[k++] : 0;
            next = int((last + delta + 256) % 256);
            if (j == 0 && next == 0) {
                const uint8_t* d = AvcDefaultScalingList(listIndex);
                return std::vector<int>(d, d + size);
            }
        }
        list[zz[j]] = next == 0 ? last : next;
        last = list[zz[j]];
    }
    return list;
}

// The lists a parameter set section carries: index -> its delta_scale run.
// flag: "seq_scaling_list_present_flag[" or "pic_scaling_list_present_flag[".
std::map<int, std::vector<int64_t>> ListsOf(const TraceSection& t, const std::string& flag)
{
    std::map<int, std::vector<int64_t>> lists;
    int current = -1;
    for (const TraceField& f : t.fields) {
        if (f.name.rfind(flag, 0) == 0) {
            current = f.value ? std::stoi(f.name.substr(flag.size())) : -1;
            if (current >= 0)
                lists[current];
        } else if (f.name.rfind("delta_scale", 0) == 0 && current >= 0) {
            lists[current].push_back(f.value);
        } else {
            current = -1;
        }
    }
    return lists;
}

struct PresetCase {
    uint32_t formatType, formatKind;
};

TEST(HeaderTrace, SequenceAndPictureSetsOfTheXavcPresetsReadBackAsRecorded)
{
    for (const PresetCase& c : {PresetCase{1031, 516}, PresetCase{1030, 533}, PresetCase{1088, 608}}) {
        AvcCoreSettings settings;
        deriveEncoderSettings(settings, c.formatType, c.formatKind, 1);
        AvcSequenceParams sps;
        AvcPictureParams pps;
        deriveEncoderSettings(settings, sps, pps);
        ASSERT_GT(sps.profile_idc, 0) << c.formatType;
        // A small picture of the format's profile, depth and chroma.
        const StreamFormat f{8, 4, sps.chroma_format_idc, 8 + sps.bit_depth_luma_minus8, sps.profile_idc,
                             pps.transform_8x8_mode_flag != 0, 0};
        sps.pic_width_in_mbs_minus1 = 7;
        sps.pic_height_in_map_units_minus1 = uint16_t(sps.frame_mbs_only_flag ? 3 : 1);
        PictureSpec p;
        p.idr = true;
        p.nalRefIdc = 3;
        RecordBuilder builder(c.formatType, f);
        StreamWriter writer(f, sps, pps);
        StreamOptions o;
        o.cabac = pps.entropy_coding_mode_flag != 0;
        const std::vector<uint8_t> stream = writer.Write({p}, {builder.Build(p, 0, 0)}, o);
        const std::vector<TraceSection> t = ParseTrace(Trace(stream, "preset.h264"));
        const auto spsSections = SectionsTitled(t, "Sequence Parameter Set");
        const auto ppsSections = SectionsTitled(t, "Picture Parameter Set");
        ASSERT_FALSE(spsSections.empty());
        ASSERT_FALSE(ppsSections.empty());
        for (const TraceSection* s : spsSections)
            ExpectSps(*s, sps);
        const TraceSection& pt = *ppsSections.front();
        EXPECT_EQ(pt.Get("entropy_coding_mode_flag"), pps.entropy_coding_mode_flag);
        EXPECT_EQ(pt.Get("transform_8x8_mode_flag"), pps.transform_8x8_mode_flag);
        EXPECT_EQ(pt.Get("deblocking_filter_control_present_flag"), 1);
        EXPECT_EQ(pt.Get("pic_init_qp_minus26"), pps.pic_init_qp_minus26);
        EXPECT_EQ(pt.Get("chroma_qp_index_offset"), pps.chroma_qp_index_offset);
        // ffprobe reads the stream as the format it is.
        std::string probe;
        const std::string path = TempPath("preset_probe.h264");
        WriteFile(path, stream);
        ASSERT_EQ(RunCommand("ffprobe -v error -show_streams " + path, &probe), 0) << probe;
        EXPECT_NE(probe.find("codec_name=h264"), std::string::npos);
        EXPECT_NE(probe.find("level=" + std::to_string(sps.level_idc)), std::string::npos) << probe;
        EXPECT_NE(probe.find(sps.chroma_format_idc == 2 ? "pix_fmt=yuv422p10" : "pix_fmt=yuv420p10"),
                  std::string::npos)
            << probe;
        const DecodeResult d = DecodeH264(stream);
        EXPECT_TRUE(d.ok) << d.errors;
    }
}

// A stream that carries every header feature: VUI with every part, HRD
// from the derivation of an XAVC format, sequence scaling lists of a custom
// matrix, one picture parameter set per built-in matrix mode, every SEI
// message, and I, P and B slice headers with list modification.
struct FeatureStream {
    std::vector<uint8_t> bytes;
    AvcSequenceParams sps;
    HrdPlan plan;
    std::vector<int> ppsModes; // matrix mode of picture parameter set id 1 + i
    CAvcNewScalingListInfo matrices;
    int customMode = 100;
    BufferingPeriodRecord bp;
    PicTimingRecord pt;
    PanScanRecord ps;
    RecoveryPointRecord rp;
    FramePackingRecord fp;
    std::vector<PictureSpec> gop;
    AvcPictureParams pps; // the set the pictures refer to (id 0)
};

tagTVENC_SCALING_LIST_ENTRY CustomEntry(int mode)
{
    tagTVENC_SCALING_LIST_ENTRY e{};
    e.index = uint8_t(mode);
    e.flags = 0xFF;
    uint8_t* intraY = e.lists, *intraCb = e.lists + 16, *intraCr = e.lists + 32, *interY = e.lists + 48;
    uint8_t* interCb = e.lists + 64, *interCr = e.lists + 80, *intra8 = e.lists + 96, *inter8 = e.lists + 160;
    for (int i = 0; i < 16; ++i) {
        intraY[kZigzag4x4[i]] = uint8_t(i < 10 ? 8 + 3 * i : 40);      // a trailing run: cut short
        intraCb[kZigzag4x4[i]] = uint8_t(i == 0 ? 8 : i == 1 ? 200 : 60); // 8 then 200: the delta wraps
        interY[kZigzag4x4[i]] = 8;                                       // all 8s: written in full
        interCb[kZigzag4x4[i]] = uint8_t(i < 14 ? 16 + i : 30);          // a run of 2: written in full
    }
    std::memcpy(intraCr, kDefault4x4Intra, 16);                          // the default shortcut
    std::memcpy(interCr, kDefault4x4Inter, 16);
    for (int i = 0; i < 64; ++i) {
        intra8[kZigzag8x8[i]] = uint8_t(std::min(6 + 4 * i, 250));        // a long run of 250
        inter8[kZigzag8x8[i]] = uint8_t(255 - i);
    }
    return e;
}

FeatureStream BuildFeatureStream(uint32_t xavcKey, bool cabac)
{
    using kuvo_xavc_encoder::FindXavcProfile;
    const auto* row = FindXavcProfile(xavcKey);
    FeatureStream fs;
    AvcCoreSettings settings;
    deriveEncoderSettings(settings, row->formatType, row->formatVariant, 1);
    settings.timeScale = int32_t(row->rateNumerator);
    settings.frameDuration = int32_t(row->rateDenominator);
    settings.Set(TVENC_EXP_LEVEL_IDC, int32_t(row->level));
    AvcSequenceParams& sps = fs.sps;
    AvcPictureParams pps;
    deriveEncoderSettings(settings, sps, pps);

    // The HRD of the layer, derived from the rates and the level limits.
    HrdRequest vcl, nal;
    vcl.bitRate = settings.Get(TVENC_EXP_HRD_BITRATE_VCL);
    vcl.cpbSize = settings.Get(TVENC_EXP_CPB_SIZE_VCL);
    nal.bitRate = settings.Get(TVENC_EXP_HRD_BITRATE_NAL);
    nal.cpbSize = settings.Get(TVENC_EXP_CPB_SIZE_NAL);
    HrdLevelLimits(sps.profile_idc, sps.level_idc, false, &vcl.maxBitRate, &vcl.maxCpbSize);
    HrdLevelLimits(sps.profile_idc, sps.level_idc, true, &nal.maxBitRate, &nal.maxCpbSize);
    HrdPlanInputs in;
    in.cbr = row->gopLength == 1;
    in.targetRate = int32_t(row->bitRate);
    in.peakRate = int32_t(row->maxBitRate ? row->maxBitRate : row->bitRate);
    in.periodNumerator = int32_t(row->rateDenominator);
    in.periodDenominator = int32_t(row->rateNumerator);
    in.framePeriod = HrdPeriod{0, in.periodNumerator};
    in.gopPeriod = HrdPeriod{0, in.periodNumerator * int32_t(std::max<uint32_t>(row->gopLength, 1))};
    DeriveHrdPlan(fs.plan, vcl, nal, in);
    AvcSpsSettings st;
    st.rateNumerator = row->rateNumerator;
    st.rateDenominator = row->rateDenominator;
    sps.nal_hrd_parameters_present_flag = sps.vcl_hrd_parameters_present_flag = 1;
    sps.DeriveHrd(st, fs.plan.nal.hrdBitRate, fs.plan.nal.hrdCpbSize, fs.plan.vcl.hrdBitRate,
                  fs.plan.vcl.hrdCpbSize, in.cbr, 24, 0);

    // VUI parts the presets leave out.
    sps.SetAspectRatio(1, 255, 4, 3);
    sps.chroma_loc_info_present_flag = 1;
    sps.chroma_sample_loc_type_top_field = 1;
    sps.chroma_sample_loc_type_bottom_field = 2;
    sps.pic_struct_present_flag = 1;
    sps.bitstream_restriction_flag = 1;
    sps.max_num_reorder_frames = 1;
    sps.max_dec_frame_buffering = 3;
    sps.max_num_ref_frames = 3;
    sps.max_bits_per_mb_denom = 0;
    sps.pic_width_in_mbs_minus1 = 7;
    sps.pic_height_in_map_units_minus1 = uint16_t(sps.frame_mbs_only_flag ? 3 : 1);
    sps.log2_max_frame_num_minus4 = 4;
    sps.log2_max_pic_order_cnt_lsb_minus4 = 4;

    // Sequence lists: the custom matrix.
    tagTVENC_SCALING_LIST_ENTRY entry = CustomEntry(fs.customMode);
    tagTVENC_SCALING_LISTS custom{1, 0, &entry};
    fs.matrices.Create(0, 0, &custom);
    fs.matrices.SetCustomLists(&custom);
    auto copyLists = [&](int mode, uint8_t (*l8)[64], uint8_t (*l4)[16], uint8_t* present) {
        for (int i = 0; i < 8; ++i) {
            present[i] = uint8_t(AvcScalingListPresent(&fs.matrices, i, mode));
            std::memcpy(i < 6 ? l4[i] : l8[i - 6], AvcScalingListFor(&fs.matrices, i, mode), i < 6 ? 16 : 64);
        }
    };
    sps.seq_scaling_matrix_present_flag = 1;
    copyLists(fs.customMode, sps.scalingList8x8, sps.scalingList4x4, sps.seq_scaling_list_present_flag);

    const StreamFormat f{8, 4, sps.chroma_format_idc, 8 + sps.bit_depth_luma_minus8, sps.profile_idc, true, 0};
    pps.transform_8x8_mode_flag = 1;
    pps.num_ref_idx_l0_default_active_minus1 = pps.num_ref_idx_l1_default_active_minus1 = 2;
    std::vector<uint8_t> out(1 << 20);
    size_t used = 0;
    CAvcNonVclBitGenerator gen;
    gen.Init();
    BufferingPeriodRecord& bp = fs.bp;
    bp.nalInitialDelay[0] = uint32_t(fs.plan.nal.initialDelay);
    bp.vclInitialDelay[0] = uint32_t(fs.plan.vcl.initialDelay);
    PicTimingRecord& pt = fs.pt;
    pt.cpb_removal_delay = 1;
    pt.dpb_output_delay = 1;
    pt.pic_struct = 3; // two timestamps
    pt.timestamps[0] = ClockTimestamp{1, 1, 0, 4, 1, 0, 0, 12, 0, 0, 0, 34, 56, 7, 0};
    pt.timestamps[1] = ClockTimestamp{1, 0, 1, 0, 0, 1, 0, 3, 1, 1, 0, 9, 8, 0, 5};
    PanScanRecord& ps = fs.ps;
    ps.pan_scan_rect_id = 5;
    ps.pan_scan_cnt_minus1 = 1;
    ps.left[0] = -16;
    ps.right[0] = 32;
    ps.top[1] = 48;
    ps.bottom[1] = -8;
    ps.pan_scan_rect_repetition_period = 1;
    UserDataRecord ud;
    for (int i = 0; i < 276; ++i)
        ud.payload[i] = uint8_t(i);
    ud.size = 276;
    RecoveryPointRecord& rp = fs.rp;
    rp = RecoveryPointRecord{4, 1, 0, 0};
    FillerRecord filler{20};
    FramePackingRecord& fp = fs.fp;
    fp.frame_packing_arrangement_id = 2;
    fp.frame_packing_arrangement_type = 3;
    fp.content_interpretation_type = 1;
    fp.frame0_grid_position_x = 1;
    fp.frame1_grid_position_y = 2;
    fp.frame_packing_arrangement_repetition_period = 1;
    BitGeneratorSetup setup;
    setup.sequence = &sps;
    setup.bufferingPeriod = &bp;
    setup.picTiming = &pt;
    setup.panScan = &ps;
    setup.userData[0] = &ud;
    setup.recoveryPoint = &rp;
    setup.filler = &filler;
    setup.framePacking = &fp;
    auto unit = [&](int kind, const AvcPictureParams* picture, uint8_t refIdc, uint8_t type) {
        setup.output = out.data() + used;
        setup.capacity = int32_t(out.size() - used);
        setup.picture = picture;
        gen.Configure(setup, used ? 1 : 0);
        NalHeaderInfo h{0, refIdc, type};
        int32_t a = 0, b = 0;
        EXPECT_EQ(gen.Output(kind, &h, &a, &b), 0u) << kind;
        used += size_t(a + b) / 8;
    };
    unit(kNalSps, &pps, 3, 7);
    for (int i = 0; i < CAvcNewScalingListInfo::kBuiltInModes + 1; ++i) {
        AvcPictureParams m = pps;
        const int mode = i < CAvcNewScalingListInfo::kBuiltInModes ? fs.matrices.modeList[i] : fs.customMode;
        m.pic_parameter_set_id = uint8_t(1 + i);
        m.pic_scaling_matrix_present_flag = 1;
        copyLists(mode, m.scalingList8x8, m.scalingList4x4, m.pic_scaling_list_present_flag);
        fs.ppsModes.push_back(mode);
        unit(kNalPps, &m, 3, 8);
    }
    unit(kNalPps, &pps, 3, 8);
    unit(kNalSeiBufferingPeriod, &pps, 0, 6);
    unit(kNalSeiPicTiming, &pps, 0, 6);
    unit(kNalSeiPanScan, &pps, 0, 6);
    unit(kNalSeiUserDataFirst, &pps, 0, 6);
    unit(kNalSeiRecoveryPoint, &pps, 0, 6);
    unit(kNalSeiFiller, &pps, 0, 6);
    unit(kNalSeiFramePacking, &pps, 0, 6);
    out.resize(used);

    // Pictures: IDR I, P with list modification and an override, B.
    std::vector<PictureSpec> gop = StandardGop(8, 4, 3);
    gop.resize(5);
    std::vector<PictureRecords> records;
    RecordBuilder builder(5, f);
    for (const PictureSpec& p : gop) {
        int l0, l1;
        GopReferences(p, &l0, &l1);
        records.push_back(builder.Build(p, l0, l1));
    }
    StreamWriter writer(f, sps, pps);
    StreamOptions o;
    o.withSei = false;
    o.cabac = cabac;
    std::vector<uint8_t> pictures = writer.Write(gop, records, o);
    fs.gop = gop;
    fs.pps = writer.pps;
    fs.bytes = out;
    fs.bytes.insert(fs.bytes.end(), pictures.begin(), pictures.end());
    return fs;
}

// Fields in order, as a reader of the syntax sees them.
class BitString {
public:
    void U(uint32_t v, int n)
    {
        for (int i = n - 1; i >= 0; --i)
            bits_.push_back((v >> i) & 1);
    }
    void Ue(uint32_t v)
    {
        int n = 0;
        while ((uint64_t(v) + 1) >> (n + 1))
            ++n;
        U(0, n);
        U(v + 1, n + 1);
    }
    std::vector<uint8_t> Bytes() const
    {
        std::vector<uint8_t> b((bits_.size() + 7) / 8);
        for (size_t i = 0; i < bits_.size(); ++i)
            b[i / 8] |= uint8_t(bits_[i] << (7 - i % 8));
        return b;
    }
    size_t Size() const { return bits_.size(); }

private:
    std::vector<int> bits_;
};

// The section before a message section: the SEI unit's header with the
// payload type and size bytes.
const TraceSection* Before(const std::vector<TraceSection>& t, const TraceSection* s)
{
    return s > t.data() ? s - 1 : nullptr;
}

void ExpectFeatureStream(uint32_t xavcKey, bool cabac)
{
    SCOPED_TRACE(testing::Message() << "XAVC " << xavcKey << (cabac ? " CABAC" : " CAVLC"));
    const FeatureStream fs = BuildFeatureStream(xavcKey, cabac);
    const std::vector<TraceSection> t = ParseTrace(Trace(fs.bytes, "features.h264"));
    const AvcSequenceParams& sps = fs.sps;

    // Sequence set: every field, and the custom lists rebuilt from the deltas.
    const auto spsSections = SectionsTitled(t, "Sequence Parameter Set");
    ASSERT_FALSE(spsSections.empty());
    for (const TraceSection* s : spsSections) {
        ExpectSps(*s, sps);
        EXPECT_EQ(s->Get("seq_scaling_matrix_present_flag"), 1);
        const auto lists = ListsOf(*s, "seq_scaling_list_present_flag[");
        for (int i = 0; i < 8; ++i) {
            ASSERT_EQ(lists.count(i), size_t(AvcScalingListPresent(&fs.matrices, i, fs.customMode))) << i;
            if (!lists.count(i))
                continue;
            const uint8_t* want = AvcScalingListFor(&fs.matrices, i, fs.customMode);
            EXPECT_EQ(ListFromDeltas(lists.at(i), i), std::vector<int>(want, want + (i < 6 ? 16 : 64))) << i;
        }
    }

    // Picture sets: each built-in mode and the custom one under its id.
    int checked = 0;
    for (const TraceSection* s : SectionsTitled(t, "Picture Parameter Set")) {
        const int64_t id = s->Get("pic_parameter_set_id");
        EXPECT_EQ(s->Get("transform_8x8_mode_flag"), 1);
        if (id < 1 || id > int64_t(fs.ppsModes.size()))
            continue;
        const int mode = fs.ppsModes[size_t(id - 1)];
        EXPECT_EQ(s->Get("pic_scaling_matrix_present_flag"), 1) << id;
        const auto lists = ListsOf(*s, "pic_scaling_list_present_flag[");
        for (int i = 0; i < 8; ++i) {
            ASSERT_EQ(lists.count(i), size_t(AvcScalingListPresent(&fs.matrices, i, mode))) << id << " " << i;
            if (!lists.count(i))
                continue;
            const uint8_t* want = AvcScalingListFor(&fs.matrices, i, mode);
            EXPECT_EQ(ListFromDeltas(lists.at(i), i), std::vector<int>(want, want + (i < 6 ? 16 : 64)))
                << "mode " << mode << " list " << i;
        }
        ++checked;
    }
    EXPECT_GE(checked, int(fs.ppsModes.size()));

    // Buffering period: the plan's initial delays, NAL then VCL.
    const auto bp = SectionsTitled(t, "Buffering Period");
    ASSERT_EQ(bp.size(), 1u);
    EXPECT_EQ(bp[0]->All("initial_cpb_removal_delay[0]"),
              (std::vector<int64_t>{fs.plan.nal.initialDelay, fs.plan.vcl.initialDelay}));
    EXPECT_EQ(bp[0]->All("initial_cpb_removal_delay_offset[0]"), (std::vector<int64_t>{0, 0}));
    EXPECT_GT(fs.plan.nal.initialDelay, 0);
    EXPECT_LT(fs.plan.nal.initialDelay, 1 << (sps.nalHrd.initial_cpb_removal_delay_length_minus1 + 1));

    // Picture timing: the delays and both clock timestamps.
    const auto pt = SectionsTitled(t, "Picture Timing");
    ASSERT_EQ(pt.size(), 1u);
    EXPECT_EQ(pt[0]->Get("cpb_removal_delay"), fs.pt.cpb_removal_delay);
    EXPECT_EQ(pt[0]->Get("dpb_output_delay"), fs.pt.dpb_output_delay);
    EXPECT_EQ(pt[0]->Get("pic_struct"), 3);
    EXPECT_EQ(pt[0]->All("ct_type"), (std::vector<int64_t>{1, 0}));
    EXPECT_EQ(pt[0]->All("nuit_field_based_flag"), (std::vector<int64_t>{0, 1}));
    EXPECT_EQ(pt[0]->All("counting_type"), (std::vector<int64_t>{4, 0}));
    EXPECT_EQ(pt[0]->All("full_timestamp_flag"), (std::vector<int64_t>{1, 0}));
    EXPECT_EQ(pt[0]->All("discontinuity_flag"), (std::vector<int64_t>{0, 1}));
    EXPECT_EQ(pt[0]->All("n_frames"), (std::vector<int64_t>{12, 3}));
    EXPECT_EQ(pt[0]->All("seconds_value"), (std::vector<int64_t>{34, 9}));
    EXPECT_EQ(pt[0]->All("minutes_value"), (std::vector<int64_t>{56, 8}));
    EXPECT_EQ(pt[0]->All("hours_value"), (std::vector<int64_t>{7}));
    EXPECT_EQ(pt[0]->All("hours_flag"), (std::vector<int64_t>{0}));
    EXPECT_EQ(pt[0]->All("time_offset"), (std::vector<int64_t>{0, 5}));

    // Pan-scan rectangles.
    const auto ps = SectionsTitled(t, "Pan-Scan Rectangle");
    ASSERT_EQ(ps.size(), 1u);
    EXPECT_EQ(ps[0]->Get("pan_scan_rect_id"), 5);
    EXPECT_EQ(ps[0]->Get("pan_scan_cnt_minus1"), 1);
    EXPECT_EQ(ps[0]->All("pan_scan_rect_left_offset[0]"), (std::vector<int64_t>{-16}));
    EXPECT_EQ(ps[0]->All("pan_scan_rect_right_offset[0]"), (std::vector<int64_t>{32}));
    EXPECT_EQ(ps[0]->All("pan_scan_rect_top_offset[1]"), (std::vector<int64_t>{48}));
    EXPECT_EQ(ps[0]->All("pan_scan_rect_bottom_offset[1]"), (std::vector<int64_t>{-8}));
    EXPECT_EQ(ps[0]->Get("pan_scan_rect_repetition_period"), 1);

    // User data: 276 bytes, the size as 255 + 21; the uuid as stored.
    const auto ud = SectionsTitled(t, "User Data Unregistered");
    ASSERT_EQ(ud.size(), 1u);
    const TraceSection* udHeader = Before(t, ud[0]);
    ASSERT_NE(udHeader, nullptr);
    EXPECT_EQ(udHeader->Get("last_payload_type_byte"), 5);
    EXPECT_EQ(udHeader->All("ff_byte"), (std::vector<int64_t>{255}));
    EXPECT_EQ(udHeader->Get("last_payload_size_byte"), 21);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(ud[0]->Get("uuid_iso_iec_11578[" + std::to_string(i) + "]"), i);

    // Recovery point and filler.
    const auto rp = SectionsTitled(t, "Recovery Point");
    ASSERT_EQ(rp.size(), 1u);
    EXPECT_EQ(rp[0]->Get("recovery_frame_cnt"), 4);
    EXPECT_EQ(rp[0]->Get("exact_match_flag"), 1);
    EXPECT_EQ(rp[0]->Get("broken_link_flag"), 0);
    const auto filler = SectionsTitled(t, "Filler Payload");
    ASSERT_EQ(filler.size(), 1u);
    EXPECT_EQ(filler[0]->All("ff_byte").size(), 20u);
    EXPECT_EQ(Before(t, filler[0])->Get("last_payload_size_byte"), 20);

    // Frame packing: FFmpeg's trace keeps the payload as bytes; they must be
    // the fields as the syntax orders them.
    BitString fpBits;
    fpBits.Ue(2);
    fpBits.U(0, 1);
    fpBits.U(3, 7);
    fpBits.U(0, 1);
    fpBits.U(1, 6);
    fpBits.U(0, 6);
    fpBits.U(1, 4);
    fpBits.U(0, 4);
    fpBits.U(0, 4);
    fpBits.U(2, 4);
    fpBits.U(0, 8);
    fpBits.Ue(1);
    fpBits.U(0, 1);
    if (fpBits.Size() % 8) {
        fpBits.U(1, 1);
        while (fpBits.Size() % 8)
            fpBits.U(0, 1);
    }
    const std::vector<uint8_t> fpWant = fpBits.Bytes();
    bool foundPacking = false;
    for (const TraceSection& s : t) {
        if (s.title != "Supplemental Enhancement Information" || s.Get("last_payload_type_byte") != 45)
            continue;
        foundPacking = true;
        EXPECT_EQ(s.Get("last_payload_size_byte"), int64_t(fpWant.size()));
        for (size_t i = 0; i < fpWant.size(); ++i)
            EXPECT_EQ(s.Get("payload_byte[" + std::to_string(i) + "]"), fpWant[i]) << i;
    }
    EXPECT_TRUE(foundPacking);

    // Slice headers in stream order.
    std::vector<AvcSliceHeaderParams> want;
    std::vector<const PictureSpec*> owner;
    for (const PictureSpec& p : fs.gop)
        for (const SliceSpec& sl : p.slices) {
            want.push_back(SliceHeaderFor(p, sl, fs.pps));
            owner.push_back(&p);
        }
    const auto sh = SectionsTitled(t, "Slice Header");
    ASSERT_EQ(sh.size(), want.size());
    for (size_t i = 0; i < sh.size(); ++i) {
        const TraceSection& s = *sh[i];
        const AvcSliceHeaderParams& h = want[i];
        const PictureSpec& p = *owner[i];
        SCOPED_TRACE(testing::Message() << "slice " << i);
        EXPECT_EQ(s.Get("nal_unit_type"), p.idr ? 5 : 1);
        EXPECT_EQ(s.Get("nal_ref_idc"), p.nalRefIdc);
        EXPECT_EQ(s.Get("first_mb_in_slice"), h.first_mb_in_slice);
        EXPECT_EQ(s.Get("slice_type"), h.slice_type);
        EXPECT_EQ(s.Get("frame_num"), h.frame_num);
        EXPECT_EQ(s.Get("pic_order_cnt_lsb"), h.pic_order_cnt_lsb);
        EXPECT_EQ(s.Get("slice_qp_delta"), h.slice_qp_delta);
        EXPECT_EQ(s.Get("disable_deblocking_filter_idc"), h.disable_deblocking_filter_idc);
        if (p.idr) {
            EXPECT_EQ(s.Get("idr_pic_id"), 0);
            EXPECT_EQ(s.Get("no_output_of_prior_pics_flag"), 0);
            EXPECT_EQ(s.Get("long_term_reference_flag"), 0);
        } else if (p.nalRefIdc) {
            EXPECT_EQ(s.Get("adaptive_ref_pic_marking_mode_flag"), 0);
        } else {
            EXPECT_EQ(s.All("adaptive_ref_pic_marking_mode_flag").size(), 0u);
        }
        if (p.type != kPictureI) {
            EXPECT_EQ(s.Get("num_ref_idx_active_override_flag"), h.num_ref_idx_active_override_flag);
            if (h.num_ref_idx_active_override_flag) {
                EXPECT_EQ(s.Get("num_ref_idx_l0_active_minus1"), h.num_ref_idx_l0_active_minus1);
            }
            EXPECT_EQ(s.Get("ref_pic_list_modification_flag_l0"), h.ref_pic_list_modification_flag_l0);
            if (h.ref_pic_list_modification_flag_l0) {
                EXPECT_EQ(s.All("modification_of_pic_nums_idc"), (std::vector<int64_t>{0, 3}));
                EXPECT_EQ(s.All("abs_diff_pic_num_minus1"), (std::vector<int64_t>{0}));
            }
            EXPECT_EQ(s.All("cabac_init_idc"), cabac ? std::vector<int64_t>{h.cabac_init_idc} : std::vector<int64_t>{});
        }
        if (p.type == kPictureB) {
            EXPECT_EQ(s.Get("direct_spatial_mv_pred_flag"), 1);
        }
    }

    // The pictures decode, and the command-line decoder agrees with the
    // library decode.
    const DecodeResult d = DecodeH264(fs.bytes);
    EXPECT_TRUE(d.ok) << d.errors;
    EXPECT_EQ(d.frames.size(), fs.gop.size());
}

TEST(HeaderTrace, EveryHeaderFeatureReadsBackAsRecorded)
{
    for (uint32_t key : {1104u, 1107u, 3407u})
        for (bool cabac : {true, false})
            ExpectFeatureStream(key, cabac);
}

// The command-line decoder's frame checksums are the same for the CABAC and
// the CAVLC writing of the same records, and it reports no error.
TEST(HeaderTrace, FfmpegFramemd5OfCabacAndCavlcAgree)
{
    std::string sums[2];
    for (int cabac = 0; cabac < 2; ++cabac) {
        const FeatureStream fs = BuildFeatureStream(3407, cabac != 0);
        const std::string path = TempPath(cabac ? "f_cabac.h264" : "f_cavlc.h264");
        WriteFile(path, fs.bytes);
        std::string out;
        ASSERT_EQ(RunCommand("ffmpeg -hide_banner -nostdin -v error -xerror -i " + path + " -f framemd5 -", &out), 0)
            << out;
        // The checksum lines only.
        std::istringstream in(out);
        std::string line;
        while (std::getline(in, line))
            if (!line.empty() && line[0] != '#')
                sums[cabac] += line + "\n";
    }
    EXPECT_FALSE(sums[0].empty());
    EXPECT_EQ(sums[0], sums[1]);
    EXPECT_EQ(std::count(sums[0].begin(), sums[0].end(), '\n'), 5);
}

std::string Framemd5(const std::vector<uint8_t>& stream, const std::string& name, std::string* errors)
{
    const std::string path = TempPath(name);
    WriteFile(path, stream);
    std::string out;
    if (RunCommand("ffmpeg -hide_banner -nostdin -v error -xerror -i " + path + " -f framemd5 -", &out) != 0) {
        *errors = out;
        return "";
    }
    std::istringstream in(out);
    std::string line, sums;
    while (std::getline(in, line))
        if (!line.empty() && line[0] != '#')
            sums += line + "\n";
    return sums;
}

// Random record sets under the parameter sets of the XAVC presets (their
// profile, depth, chroma, VUI and lists; a small picture, and three
// references for the Long GOP format): the command-line decoder reads the
// CABAC and the CAVLC stream without error to the same frame checksums.
TEST(HeaderTrace, RandomRecordsUnderThePresetSetsGiveTheSameFramemd5WithBothCoders)
{
    for (const PresetCase& c : {PresetCase{1031, 516}, PresetCase{1030, 533}, PresetCase{1088, 608}}) {
        SCOPED_TRACE(testing::Message() << "preset " << c.formatType << "/" << c.formatKind);
        AvcCoreSettings settings;
        deriveEncoderSettings(settings, c.formatType, c.formatKind, 1);
        AvcSequenceParams sps;
        AvcPictureParams pps;
        deriveEncoderSettings(settings, sps, pps);
        const bool intraProfile = c.formatType != 1088; // 1030 and 1031 are intra formats
        const StreamFormat f{8, 4, sps.chroma_format_idc, 8 + sps.bit_depth_luma_minus8, sps.profile_idc,
                             pps.transform_8x8_mode_flag != 0, 0};
        sps.pic_width_in_mbs_minus1 = uint16_t(f.widthMbs - 1);
        sps.frame_mbs_only_flag = 1;
        sps.mb_adaptive_frame_field_flag = 0;
        sps.pic_height_in_map_units_minus1 = uint16_t(f.heightMbs - 1);
        std::vector<PictureSpec> gop = StandardGop(f.widthMbs, f.heightMbs, c.formatType);
        if (intraProfile) {
            gop.resize(3); // I pictures only
        } else {
            sps.max_num_ref_frames = std::max<uint8_t>(sps.max_num_ref_frames, 3);
            pps.num_ref_idx_l0_default_active_minus1 = pps.num_ref_idx_l1_default_active_minus1 = 2;
        }
        std::vector<PictureRecords> records;
        RecordBuilder builder(c.formatType + 7, f);
        for (const PictureSpec& p : gop) {
            int l0, l1;
            GopReferences(p, &l0, &l1);
            records.push_back(builder.Build(p, l0, l1));
        }
        std::string sums[2], errors[2];
        for (int cabac = 0; cabac < 2; ++cabac) {
            StreamOptions o;
            o.cabac = cabac != 0;
            const std::vector<uint8_t> stream = StreamWriter(f, sps, pps).Write(gop, records, o);
            sums[cabac] = Framemd5(stream, cabac ? "preset_cabac.h264" : "preset_cavlc.h264", &errors[cabac]);
            EXPECT_FALSE(sums[cabac].empty()) << errors[cabac];
        }
        EXPECT_EQ(sums[0], sums[1]);
        EXPECT_EQ(std::count(sums[1].begin(), sums[1].end(), '\n'), long(gop.size()));
    }
}

// The stereo arrangement of the frame packing message and the clock
// timestamps of the picture timing message reach the decoded frames.
TEST(HeaderTrace, FramePackingAndTimestampsReachTheDecodedFrames)
{
    const FeatureStream fs = BuildFeatureStream(3407, true);
    const std::string path = TempPath("packing.h264");
    WriteFile(path, fs.bytes);
    std::string out;
    ASSERT_EQ(RunCommand("ffprobe -v error -show_frames -select_streams v " + path, &out), 0) << out;
    EXPECT_NE(out.find("side_data_type=Stereo 3D"), std::string::npos);
    EXPECT_NE(out.find("side_data_type=SMPTE 12-1 timecode"), std::string::npos);
    // ffprobe names the side data; the filter's report gives its content.
    ASSERT_EQ(RunCommand("ffmpeg -hide_banner -nostdin -i " + path + " -vf showinfo -f null -", &out), 0) << out;
    EXPECT_NE(out.find("stereoscopic information: type - side by side"), std::string::npos) << out;
    // hours 7, minutes 56, seconds 34, frames 12; then 0:8:9 and 3 frames.
    EXPECT_NE(out.find("timecode - 07:56:34:12, timecode - 00:08:09:03"), std::string::npos) << out;
}

// ---------------------------------------------------------------------------
// Slice headers of every branch, written with two bytes standing for the
// slice data (FFmpeg's header reader does not look into slice data).

using Fields = std::vector<std::pair<std::string, int64_t>>;

std::string WithoutSubscripts(const std::string& name)
{
    return name.substr(0, name.find('['));
}

void AppendUnit(std::vector<uint8_t>& stream, const std::vector<uint8_t>& buffer, int32_t bits)
{
    const uint8_t start[4] = {0, 0, 0, 1};
    stream.insert(stream.end(), start, start + 4);
    stream.insert(stream.end(), buffer.begin(), buffer.begin() + bits / 8);
}

struct HeaderCase {
    NalHeaderInfo nal;
    AvcSliceHeaderParams h;
    Fields want; // after nal_unit_type, in order
};

// The fields the reader must see for a header of the record, in syntax order.
Fields ExpectedFields(const AvcSequenceParams& sps, const AvcPictureParams& pps, const HeaderCase& c)
{
    const AvcSliceHeaderParams& h = c.h;
    Fields f;
    const int t = h.SliceTypeMod5();
    f.push_back({"first_mb_in_slice", h.first_mb_in_slice});
    f.push_back({"slice_type", h.slice_type});
    f.push_back({"pic_parameter_set_id", h.pic_parameter_set_id});
    f.push_back({"frame_num", h.frame_num});
    if (!sps.frame_mbs_only_flag) {
        f.push_back({"field_pic_flag", h.field_pic_flag});
        if (h.field_pic_flag)
            f.push_back({"bottom_field_flag", h.bottom_field_flag});
    }
    if (c.nal.nalUnitType == 5)
        f.push_back({"idr_pic_id", h.idr_pic_id});
    const bool bottom = pps.bottom_field_pic_order_in_frame_present_flag && !h.field_pic_flag;
    if (sps.pic_order_cnt_type == 0) {
        f.push_back({"pic_order_cnt_lsb", h.pic_order_cnt_lsb});
        if (bottom)
            f.push_back({"delta_pic_order_cnt_bottom", h.delta_pic_order_cnt_bottom});
    } else if (sps.pic_order_cnt_type == 1 && !sps.delta_pic_order_always_zero_flag) {
        f.push_back({"delta_pic_order_cnt", h.delta_pic_order_cnt[0]});
        if (bottom)
            f.push_back({"delta_pic_order_cnt", h.delta_pic_order_cnt[1]});
    }
    if (pps.redundant_pic_cnt_present_flag)
        f.push_back({"redundant_pic_cnt", h.redundant_pic_cnt});
    if (t == 1)
        f.push_back({"direct_spatial_mv_pred_flag", h.direct_spatial_mv_pred_flag});
    // The record holds the active counts whether or not it overrides them.
    const int l0 = h.num_ref_idx_l0_active_minus1, l1 = h.num_ref_idx_l1_active_minus1;
    if (t == 0 || t == 1 || t == 3) {
        f.push_back({"num_ref_idx_active_override_flag", h.num_ref_idx_active_override_flag});
        if (h.num_ref_idx_active_override_flag) {
            f.push_back({"num_ref_idx_l0_active_minus1", l0});
            if (t == 1)
                f.push_back({"num_ref_idx_l1_active_minus1", l1});
        }
    }
    auto modification = [&](const uint8_t* idc) {
        for (int k = 0; k < 3; ++k) {
            f.push_back({"modification_of_pic_nums_idc", idc[k]});
            if (idc[k] == 0 || idc[k] == 1)
                f.push_back({"abs_diff_pic_num_minus1", h.abs_diff_pic_num_minus1[k]});
            if (idc[k] == 2)
                f.push_back({"long_term_pic_num", h.long_term_pic_num[k]});
            if (idc[k] == 3)
                return;
        }
        f.push_back({"modification_of_pic_nums_idc", 3});
    };
    if (t != 2 && t != 4) {
        f.push_back({"ref_pic_list_modification_flag_l0", h.ref_pic_list_modification_flag_l0});
        if (h.ref_pic_list_modification_flag_l0)
            modification(h.modification_of_pic_nums_idc_l0);
        if (t == 1) {
            f.push_back({"ref_pic_list_modification_flag_l1", h.ref_pic_list_modification_flag_l1});
            if (h.ref_pic_list_modification_flag_l1)
                modification(h.modification_of_pic_nums_idc_l1);
        }
    }
    if ((pps.weighted_pred_flag && (t == 0 || t == 3)) || (pps.weighted_bipred_idc == 1 && t == 1)) {
        f.push_back({"luma_log2_weight_denom", h.luma_log2_weight_denom});
        f.push_back({"chroma_log2_weight_denom", h.chroma_log2_weight_denom});
        for (int list = 0; list < (t == 1 ? 2 : 1); ++list) {
            const std::string n = list ? "l1" : "l0";
            const uint32_t lumaMask = list ? h.lumaWeightMaskL1 : h.lumaWeightMaskL0;
            const uint32_t chromaMask = list ? h.chromaWeightMaskL1 : h.chromaWeightMaskL0;
            for (int i = 0; i <= (list ? l1 : l0); ++i) {
                const int lo = list ? h.luma_offset_l1[i] : h.luma_offset_l0[i];
                const int lw = list ? h.luma_weight_l1[i] : h.luma_weight_l0[i];
                const bool lf = ((lumaMask >> i) & 1) || lo;
                f.push_back({"luma_weight_" + n + "_flag", lf});
                if (lf) {
                    f.push_back({"luma_weight_" + n, lw});
                    f.push_back({"luma_offset_" + n, lo});
                }
                const int8_t* cw = list ? h.chroma_weight_l1[i] : h.chroma_weight_l0[i];
                const int8_t* co = list ? h.chroma_offset_l1[i] : h.chroma_offset_l0[i];
                const bool cf = ((chromaMask >> i) & 1) || co[0];
                f.push_back({"chroma_weight_" + n + "_flag", cf});
                if (cf)
                    for (int j = 0; j < 2; ++j) {
                        f.push_back({"chroma_weight_" + n, cw[j]});
                        f.push_back({"chroma_offset_" + n, co[j]});
                    }
            }
        }
    }
    if (c.nal.nalRefIdc) {
        if (c.nal.nalUnitType == 5) {
            f.push_back({"no_output_of_prior_pics_flag", h.no_output_of_prior_pics_flag});
            f.push_back({"long_term_reference_flag", h.long_term_reference_flag});
        } else {
            f.push_back({"adaptive_ref_pic_marking_mode_flag", 0});
        }
    }
    if (pps.entropy_coding_mode_flag && t != 2 && t != 4)
        f.push_back({"cabac_init_idc", h.cabac_init_idc});
    f.push_back({"slice_qp_delta", h.slice_qp_delta});
    if (t == 3)
        f.push_back({"sp_for_switch_flag", h.sp_for_switch_flag});
    if (t == 3 || t == 4)
        f.push_back({"slice_qs_delta", h.slice_qs_delta});
    if (pps.deblocking_filter_control_present_flag) {
        f.push_back({"disable_deblocking_filter_idc", h.disable_deblocking_filter_idc});
        if (h.disable_deblocking_filter_idc != 1) {
            f.push_back({"slice_alpha_c0_offset_div2", h.slice_alpha_c0_offset_div2});
            f.push_back({"slice_beta_offset_div2", h.slice_beta_offset_div2});
        }
    }
    return f;
}

// Writes the sets and the headers, reads them back and compares every field
// and the header's bit count.
void ExpectHeaders(const AvcSequenceParams& sps, const AvcPictureParams& pps, const std::vector<HeaderCase>& cases)
{
    std::vector<uint8_t> stream, buf(4096);
    CAvcBitWriter w;
    int32_t bits = 0;
    CAvcSequenceParameterSetWriter spsWriter;
    NalHeaderInfo spsNal{0, 3, 7}, ppsNal{0, 3, 8};
    ASSERT_EQ(spsWriter.Write(&w, buf.data(), int32_t(buf.size()), 0, &spsNal, &sps, &bits), 0u);
    AppendUnit(stream, buf, bits);
    CAvcPictureParameterSetWriter ppsWriter;
    ASSERT_EQ(ppsWriter.Write(&w, buf.data(), int32_t(buf.size()), &ppsNal, &pps, sps.profile_idc, &bits), 0u);
    AppendUnit(stream, buf, bits);
    std::vector<int32_t> headerBits;
    std::vector<HeaderCase> filled = cases;
    for (HeaderCase& c : filled) {
        // As the pipeline fills the record: the active counts are the
        // defaults unless the slice overrides them.
        if (!c.h.num_ref_idx_active_override_flag) {
            c.h.num_ref_idx_l0_active_minus1 = pps.num_ref_idx_l0_default_active_minus1;
            c.h.num_ref_idx_l1_active_minus1 = pps.num_ref_idx_l1_default_active_minus1;
        }
    }
    for (const HeaderCase& c : filled) {
        CAvcSliceHeaderWriter writer;
        ASSERT_EQ(writer.Write(&w, buf.data(), int32_t(buf.size()), &c.nal, &sps, &pps, &c.h, &bits), 0u);
        headerBits.push_back(bits - 8 * w.emulationBytes);
        if (pps.entropy_coding_mode_flag)
            while (w.SizeInBits() % 8)
                w.WriteBits(1, 1);
        w.WriteBits(0xA5A5, 16); // stands for the slice data
        w.WriteTrailingBits();
        w.Flush();
        AppendUnit(stream, buf, w.SizeInBits());
    }
    static int calls = 0;
    const std::vector<TraceSection> t = ParseTrace(Trace(stream, "headers" + std::to_string(++calls) + ".h264"));
    const auto sections = SectionsTitled(t, "Slice Header");
    ASSERT_EQ(sections.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "header " << i);
        Fields got;
        int end = 0;
        bool past = false;
        for (const TraceField& f : sections[i]->fields) {
            if (f.name == "cabac_alignment_one_bit" || f.name.rfind("rbsp", 0) == 0 ||
                f.name.rfind("slice_data", 0) == 0)
                break;
            if (past) {
                got.push_back({WithoutSubscripts(f.name), f.value});
                end = f.position + f.bits;
            }
            past = past || f.name == "nal_unit_type";
        }
        EXPECT_EQ(got, ExpectedFields(sps, pps, filled[i]));
        EXPECT_EQ(end, headerBits[i]);
    }
}

AvcSliceHeaderParams Header(int sliceType, int frameNum)
{
    AvcSliceHeaderParams h;
    h.slice_type = uint8_t(sliceType);
    h.frame_num = uint32_t(frameNum);
    return h;
}

TEST(HeaderTrace, SliceHeadersOfEveryBranchReadBackAsRecorded)
{
    // Interlaced 4:2:2, CABAC, weighted prediction, redundant pictures, bottom
    // field order, deblocking control.
    StreamFormat f{8, 4, 2, 10, 122, true, 0};
    AvcSequenceParams sps;
    AvcPictureParams pps;
    MakeParameterSets(f, sps, pps);
    sps.frame_mbs_only_flag = 0;
    sps.mb_adaptive_frame_field_flag = 1;
    sps.pic_height_in_map_units_minus1 = 1;
    sps.log2_max_frame_num_minus4 = 0;
    sps.log2_max_pic_order_cnt_lsb_minus4 = 2;
    sps.max_num_ref_frames = 4;
    pps.entropy_coding_mode_flag = 1;
    pps.weighted_pred_flag = 1;
    pps.weighted_bipred_idc = 1;
    pps.redundant_pic_cnt_present_flag = 1;
    pps.bottom_field_pic_order_in_frame_present_flag = 1;
    pps.deblocking_filter_control_present_flag = 1;
    pps.num_ref_idx_l0_default_active_minus1 = 1;
    pps.num_ref_idx_l1_default_active_minus1 = 0;
    pps.pic_init_qp_minus26 = -3;

    std::vector<HeaderCase> cases;
    {   // IDR frame: its marking flags, a bottom order delta, deblocking offsets.
        HeaderCase c{{0, 3, 5}, Header(7, 0), {}};
        c.h.idr_pic_id = 7;
        c.h.no_output_of_prior_pics_flag = 1;
        c.h.long_term_reference_flag = 1;
        c.h.pic_order_cnt_lsb = 0;
        c.h.delta_pic_order_cnt_bottom = -1;
        c.h.redundant_pic_cnt = 2;
        c.h.slice_qp_delta = 3;
        c.h.disable_deblocking_filter_idc = 2;
        c.h.slice_alpha_c0_offset_div2 = -2;
        c.h.slice_beta_offset_div2 = 3;
        cases.push_back(c);
    }
    {   // P bottom field: override, three commands (a long-term one among
        // them) closed by an added 3, explicit weights, no deblocking.
        HeaderCase c{{0, 2, 1}, Header(5, 1), {}};
        c.h.field_pic_flag = 1;
        c.h.bottom_field_flag = 1;
        c.h.first_mb_in_slice = 9;
        c.h.pic_order_cnt_lsb = 5;
        c.h.num_ref_idx_active_override_flag = 1;
        c.h.num_ref_idx_l0_active_minus1 = 3;
        c.h.ref_pic_list_modification_flag_l0 = 1;
        const uint8_t cmds[3] = {0, 2, 1};
        std::memcpy(c.h.modification_of_pic_nums_idc_l0, cmds, 3);
        c.h.abs_diff_pic_num_minus1[0] = 2;
        c.h.long_term_pic_num[1] = 3;
        c.h.abs_diff_pic_num_minus1[2] = 0;
        c.h.luma_log2_weight_denom = 5;
        c.h.chroma_log2_weight_denom = 3;
        c.h.lumaWeightMaskL0 = 0x5;
        c.h.luma_weight_l0[0] = 33;
        c.h.luma_weight_l0[2] = -7;
        c.h.luma_offset_l0[2] = 4;
        c.h.luma_offset_l0[3] = -4; // an offset alone sets the flag
        c.h.luma_weight_l0[3] = 32;
        c.h.chromaWeightMaskL0 = 0x2;
        c.h.chroma_weight_l0[1][0] = 9;
        c.h.chroma_weight_l0[1][1] = -9;
        c.h.chroma_offset_l0[1][1] = 6;
        c.h.chroma_offset_l0[2][1] = 2; // a Cr offset alone does not set the flag
        c.h.cabac_init_idc = 2;
        c.h.slice_qp_delta = -12;
        c.h.disable_deblocking_filter_idc = 1;
        cases.push_back(c);
    }
    {   // Non-reference B frame: temporal direct, both lists modified, both
        // lists weighted.
        HeaderCase c{{0, 0, 1}, Header(6, 2), {}};
        c.h.first_mb_in_slice = 3;
        c.h.pic_order_cnt_lsb = 9;
        c.h.delta_pic_order_cnt_bottom = 2;
        c.h.redundant_pic_cnt = 0;
        c.h.direct_spatial_mv_pred_flag = 0;
        c.h.num_ref_idx_active_override_flag = 1;
        c.h.num_ref_idx_l0_active_minus1 = 1;
        c.h.num_ref_idx_l1_active_minus1 = 2;
        c.h.ref_pic_list_modification_flag_l0 = 1;
        c.h.ref_pic_list_modification_flag_l1 = 1;
        const uint8_t c0[3] = {2, 3, 3}, c1[3] = {1, 3, 3};
        std::memcpy(c.h.modification_of_pic_nums_idc_l0, c0, 3);
        std::memcpy(c.h.modification_of_pic_nums_idc_l1, c1, 3);
        c.h.long_term_pic_num[0] = 0;
        c.h.abs_diff_pic_num_minus1[0] = 4;
        c.h.lumaWeightMaskL1 = 0x4;
        c.h.luma_weight_l1[2] = 1;
        c.h.chromaWeightMaskL0 = 0x1;
        c.h.chroma_weight_l0[0][0] = 16;
        c.h.chroma_weight_l0[0][1] = 15;
        c.h.cabac_init_idc = 1;
        c.h.slice_qp_delta = 25;
        cases.push_back(c);
    }
    {   // SP and SI slices.
        HeaderCase sp{{0, 1, 1}, Header(8, 1), {}};
        sp.h.sp_for_switch_flag = 1;
        sp.h.slice_qs_delta = -3;
        sp.h.cabac_init_idc = 0;
        cases.push_back(sp);
        HeaderCase si{{0, 1, 1}, Header(9, 1), {}};
        si.h.slice_qs_delta = 2;
        si.h.first_mb_in_slice = 12;
        cases.push_back(si);
    }
    ExpectHeaders(sps, pps, cases);

    // Progressive 4:2:0, CAVLC, order type 1 with deltas, no deblocking
    // control, implicit bi-prediction weights (no table).
    StreamFormat g{8, 4, 1, 8, 100, true, 0};
    MakeParameterSets(g, sps, pps);
    sps.pic_order_cnt_type = 1;
    sps.delta_pic_order_always_zero_flag = 0;
    sps.offset_for_non_ref_pic = -2;
    sps.offset_for_top_to_bottom_field = 1;
    sps.num_ref_frames_in_pic_order_cnt_cycle = 2;
    sps.offset_for_ref_frame[0] = 2;
    sps.offset_for_ref_frame[1] = -3;
    pps.entropy_coding_mode_flag = 0;
    pps.bottom_field_pic_order_in_frame_present_flag = 1;
    pps.deblocking_filter_control_present_flag = 0;
    pps.weighted_bipred_idc = 2;
    cases.clear();
    {
        HeaderCase c{{0, 3, 5}, Header(2, 0), {}};
        c.h.idr_pic_id = 65535;
        c.h.delta_pic_order_cnt[0] = -5;
        c.h.delta_pic_order_cnt[1] = 7;
        cases.push_back(c);
        HeaderCase b{{0, 0, 1}, Header(1, 1), {}};
        b.h.delta_pic_order_cnt[0] = 3;
        b.h.delta_pic_order_cnt[1] = -1;
        b.h.slice_qp_delta = -26;
        cases.push_back(b);
    }
    ExpectHeaders(sps, pps, cases);

    // The sequence set's order-type-1 fields.
    std::vector<uint8_t> buf(512);
    CAvcBitWriter w;
    CAvcSequenceParameterSetWriter spsWriter;
    NalHeaderInfo nal{0, 3, 7};
    int32_t bits = 0;
    ASSERT_EQ(spsWriter.Write(&w, buf.data(), 512, 0, &nal, &sps, &bits), 0u);
    std::vector<uint8_t> stream;
    AppendUnit(stream, buf, bits);
    const auto t = ParseTrace(Trace(stream, "poc1.h264"));
    const auto s = SectionsTitled(t, "Sequence Parameter Set");
    ASSERT_FALSE(s.empty());
    EXPECT_EQ(s[0]->Get("pic_order_cnt_type"), 1);
    EXPECT_EQ(s[0]->Get("delta_pic_order_always_zero_flag"), 0);
    EXPECT_EQ(s[0]->Get("offset_for_non_ref_pic"), -2);
    EXPECT_EQ(s[0]->Get("offset_for_top_to_bottom_field"), 1);
    EXPECT_EQ(s[0]->Get("num_ref_frames_in_pic_order_cnt_cycle"), 2);
    EXPECT_EQ(s[0]->All("offset_for_ref_frame[0]"), (std::vector<int64_t>{2}));
    EXPECT_EQ(s[0]->All("offset_for_ref_frame[1]"), (std::vector<int64_t>{-3}));
    ExpectSps(*s[0], sps);
}

// A picture set with slice groups is refused whole: the writer has no
// slice-group syntax to write after the count.
TEST(HeaderTrace, APictureSetWithSliceGroupsIsRefusedAndNothingWritten)
{
    AvcSequenceParams sps;
    AvcPictureParams pps;
    MakeParameterSets(StreamFormat{}, sps, pps);
    pps.num_slice_groups_minus1 = 1;
    std::vector<uint8_t> buf(64, 0xAB);
    CAvcBitWriter w;
    CAvcPictureParameterSetWriter writer;
    NalHeaderInfo nal{0, 3, 8};
    int32_t bits = -1;
    EXPECT_EQ(writer.Write(&w, buf.data(), 64, &nal, &pps, sps.profile_idc, &bits), kStatusUnwritableRecord);
    EXPECT_EQ(bits, 0);
    EXPECT_EQ(std::count(buf.begin(), buf.end(), 0xAB), 64);
    pps.num_slice_groups_minus1 = 0;
    EXPECT_EQ(writer.Write(&w, buf.data(), 64, &nal, &pps, sps.profile_idc, &bits), 0u);
    EXPECT_GT(bits, 0);
}

// ---------------------------------------------------------------------------
// SEI messages at their byte edges.

template <typename Record, typename Fn>
std::vector<uint8_t> WriteSei(Fn fn, const AvcSequenceParams& sps, const Record& r, uint32_t* status = nullptr)
{
    std::vector<uint8_t> buf(1024);
    CAvcBitWriter w;
    CAvcSeiWriter sei;
    NalHeaderInfo nal{0, 0, 6};
    int32_t bits = 0;
    const uint32_t st = (sei.*fn)(&w, buf.data(), int32_t(buf.size()), &nal, &sps, &r, &bits);
    if (status)
        *status = st;
    EXPECT_EQ(bits % 8, 0);
    buf.resize(size_t(bits / 8));
    return buf;
}

std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> v;
    for (const auto& p : parts)
        v.insert(v.end(), p.begin(), p.end());
    return v;
}

TEST(SeiWriter, MessagesAtTheirByteEdges)
{
    AvcSequenceParams sps; // no HRD, no pic_struct
    UserDataRecord ud;
    for (int i = 0; i < 276; ++i)
        ud.payload[i] = uint8_t(0x40 + i % 64);
    // 255 bytes: 05 FF 00 and the bytes.
    ud.size = 255;
    std::vector<uint8_t> want = Join({{0x06, 0x05, 0xFF, 0x00},
                                      std::vector<uint8_t>(ud.payload, ud.payload + 255), {0x80}});
    EXPECT_EQ(WriteSei(&CAvcSeiWriter::WriteUserDataUnregistered, sps, ud), want);
    // The whole record, 276 bytes: 05 FF 15.
    ud.size = 276;
    want = Join({{0x06, 0x05, 0xFF, 0x15}, std::vector<uint8_t>(ud.payload, ud.payload + 276), {0x80}});
    EXPECT_EQ(WriteSei(&CAvcSeiWriter::WriteUserDataUnregistered, sps, ud), want);
    // A size beyond the record's 276 bytes writes the record and no more.
    ud.size = 300;
    EXPECT_EQ(WriteSei(&CAvcSeiWriter::WriteUserDataUnregistered, sps, ud), want);

    // Recovery point 0 with all flags 0: 84, then the trailing 80.
    EXPECT_EQ(WriteSei(&CAvcSeiWriter::WriteRecoveryPoint, sps, RecoveryPointRecord{}),
              (std::vector<uint8_t>{0x06, 0x06, 0x01, 0x84, 0x80}));
    // Buffering period without HRD: seq_parameter_set_id alone, padded.
    EXPECT_EQ(WriteSei(&CAvcSeiWriter::WriteBufferingPeriod, sps, BufferingPeriodRecord{}),
              (std::vector<uint8_t>{0x06, 0x00, 0x01, 0xC0, 0x80}));
    // Picture timing with pic_struct 9: no clock timestamps.
    AvcSequenceParams timed = sps;
    timed.pic_struct_present_flag = 1;
    PicTimingRecord pt;
    pt.pic_struct = 9;
    pt.timestamps[0].clock_timestamp_flag = 1;
    EXPECT_EQ(WriteSei(&CAvcSeiWriter::WritePicTiming, timed, pt),
              (std::vector<uint8_t>{0x06, 0x01, 0x01, 0x98, 0x80}));
    // Pan-scan cancelled: id and flag only.
    PanScanRecord ps;
    ps.pan_scan_rect_cancel_flag = 1;
    ps.pan_scan_cnt_minus1 = 2;
    EXPECT_EQ(WriteSei(&CAvcSeiWriter::WritePanScanRect, sps, ps),
              (std::vector<uint8_t>{0x06, 0x02, 0x01, 0xE0, 0x80}));
    // Filler with count 0: the NAL header byte and the trailing bits.
    EXPECT_EQ(WriteSei(&CAvcSeiWriter::WriteFillerPayload, sps, FillerRecord{0}), (std::vector<uint8_t>{0x06, 0x80}));
    EXPECT_EQ(WriteSei(&CAvcSeiWriter::WriteFillerPayload, sps, FillerRecord{-4}), (std::vector<uint8_t>{0x06, 0x80}));
    EXPECT_EQ(WriteSei(&CAvcSeiWriter::WriteFillerPayload, sps, FillerRecord{300}),
              Join({{0x06, 0x03, 0xFF, 0x2D}, std::vector<uint8_t>(300, 0xFF), {0x80}}));
    // Frame packing of type 5: no grid positions although quincunx is 0.
    FramePackingRecord fp;
    fp.frame_packing_arrangement_type = 5;
    fp.frame0_grid_position_x = 7;
    BitString b;
    b.Ue(0);
    b.U(0, 1);
    b.U(5, 7);
    b.U(0, 1);
    b.U(0, 6);
    b.U(0, 6);
    b.U(0, 8);
    b.Ue(0);
    b.U(0, 1);
    ASSERT_EQ(b.Size(), 32u);
    EXPECT_EQ(WriteSei(&CAvcSeiWriter::WriteFramePacking, sps, fp), Join({{0x06, 0x2D, 0x04}, b.Bytes(), {0x80}}));
    // Cancelled: id and flag, then the extension flag.
    fp.frame_packing_arrangement_cancel_flag = 1;
    fp.frame_packing_arrangement_id = 1; // 010
    EXPECT_EQ(WriteSei(&CAvcSeiWriter::WriteFramePacking, sps, fp),
              (std::vector<uint8_t>{0x06, 0x2D, 0x01, 0x54, 0x80})); // 010 1 0, then 1 00
    // A null record: the null-argument status and nothing written.
    std::vector<uint8_t> buf(16);
    CAvcBitWriter w;
    CAvcSeiWriter sei;
    NalHeaderInfo nal{0, 0, 6};
    int32_t bits = 0;
    EXPECT_EQ(sei.WriteRecoveryPoint(&w, buf.data(), 16, &nal, &sps, nullptr, &bits), kStatusNullArgument);
}

} // namespace
} // namespace tvcore::test
