#include "X264Settings.h"

#include <cstring>
#include <initializer_list>

namespace tvenc_plain {

namespace {

struct VariantRow {
    uint32_t type;
    uint32_t variant;
    uint32_t bitRate;
    uint32_t maxBitRate;
};

// Long-GOP variants with their default rates.
constexpr VariantRow kLongGop[] = {
    {786, 545, 150000000, 155992064}, {786, 546, 100000000, 125992960},
    {786, 547, 99999744, 99999744},   {786, 550, 59998208, 59998208},
    {786, 593, 50000000, 59998208},   {787, 545, 150000000, 155992064},
    {787, 547, 99999744, 99999744},   {787, 550, 59998208, 59998208},
    {1088, 608, 24999936, 24999936},  {1088, 610, 34996224, 34996224},
    {1088, 612, 49999872, 49999872},
};

// Field-pair variants: libx264 codes no field pictures.
constexpr uint32_t kFieldVariants[] = {609, 611, 613};

bool IsOneOf(uint32_t v, std::initializer_list<uint32_t> list)
{
    for (uint32_t x : list)
        if (x == v)
            return true;
    return false;
}

} // namespace

bool LookUpFormat(uint32_t type, uint32_t variant, FormatTraits& t)
{
    t = FormatTraits{};
    t.type = type;
    t.variant = variant;
    switch (type) {
    case 1030: // High 10 Intra, 1440x1080
        if (!IsOneOf(variant, {530, 533}))
            return false;
        t.chromaFormat = 1;
        t.bitDepth = 10;
        t.intraOnly = true;
        t.fixedSize = true;
        t.intraClass = 50;
        return true;
    case 1031: // High 4:2:2 Intra, constant size
        if (!IsOneOf(variant, {516, 522, 86}))
            return false;
        t.chromaFormat = 2;
        t.bitDepth = 10;
        t.intraOnly = true;
        t.fixedSize = true;
        t.intraClass = 100;
        return true;
    case 1032:
    case 1033:
        if (!IsOneOf(variant, {1056, 1024, 1040, 1025, 1041}))
            return false;
        t.chromaFormat = 2;
        t.bitDepth = 10;
        t.intraOnly = true;
        // libx264 has constant-size classes for 3840x2160 only; the
        // 2048- and 4096-wide rows are coded at their bit rates instead.
        if (type == 1033 && IsOneOf(variant, {1024, 1025})) {
            t.fixedSize = true;
            t.intraClass = variant == 1024 ? 300 : 480;
        }
        return true;
    case 786:
    case 787:
    case 1088:
        for (uint32_t f : kFieldVariants)
            if (type == 1088 && variant == f)
                return false;
        for (const VariantRow& r : kLongGop) {
            if (r.type == type && r.variant == variant) {
                t.chromaFormat = type == 1088 ? 2 : 1;
                t.bitDepth = type == 1088 ? 10 : 8;
                t.bitRate = r.bitRate;
                t.maxBitRate = r.maxBitRate;
                return true;
            }
        }
        return false;
    default:
        return false;
    }
}

uint32_t IntraBitRate(uint32_t variant, uint32_t timeScale, uint32_t frameDuration)
{
    // Columns: 23.976 and 24, 25, 29.97, 50, 59.94 frames/s.
    static const uint32_t k2k[] = {88866816, 92569600, 111083520, 185139200, 222167040};
    static const uint32_t k4k300[] = {240058368, 250060800, 300072960, 500121600, 600145920};
    static const uint32_t k4k480[] = {383975424, 399974400, 479969280, 799948800, 959938560};
    const uint32_t* row = k2k;
    if (variant == 1024 || variant == 1040)
        row = k4k300;
    else if (variant == 1025 || variant == 1041)
        row = k4k480;
    const double fps = frameDuration ? double(timeScale) / frameDuration : 25.0;
    int column = 0;
    if (fps > 24.5)
        column = 1;
    if (fps > 26)
        column = 2;
    if (fps > 40)
        column = 3;
    if (fps > 55)
        column = 4;
    return row[column];
}

int InputColourSpace(const FormatTraits& f)
{
    if (f.bitDepth > 8)
        return (f.chromaFormat == 2 ? X264_CSP_NV16 : X264_CSP_NV12) | X264_CSP_HIGH_DEPTH;
    return f.chromaFormat == 2 ? X264_CSP_I422 : X264_CSP_I420;
}

bool MakeX264Param(const EncoderSettings& s, x264_param_t& p)
{
    if (x264_param_default_preset(&p, "veryfast", nullptr) < 0)
        return false;
    const FormatTraits& f = s.format;
    p.i_bitdepth = f.bitDepth;
    p.i_csp = f.chromaFormat == 2 ? X264_CSP_I422 : X264_CSP_I420;
    p.i_width = s.width;
    p.i_height = s.height;
    p.i_fps_num = s.timeScale;
    p.i_fps_den = s.frameDuration;
    p.i_timebase_num = s.frameDuration;
    p.i_timebase_den = s.timeScale;
    p.b_vfr_input = 0;
    p.b_annexb = 1;
    p.b_repeat_headers = 1;
    p.b_aud = 0;
    p.i_threads = s.threads > 0 ? s.threads : X264_THREADS_AUTO;
    p.i_log_level = X264_LOG_ERROR;
    if (s.level > 0)
        p.i_level_idc = s.level;

    p.vui.i_vidformat = int(s.videoSignal[0]);
    p.vui.b_fullrange = s.videoSignal[1] ? 1 : 0;
    if (s.videoSignal[2]) {
        p.vui.i_colorprim = int(s.videoSignal[3]);
        p.vui.i_transfer = int(s.videoSignal[4]);
        p.vui.i_colmatrix = int(s.videoSignal[5]);
    }

    const char* profile = f.bitDepth > 8 ? (f.chromaFormat == 2 ? "high422" : "high10") : "high";
    if (f.intraOnly) {
        p.i_keyint_max = 1;
        p.i_keyint_min = 1;
        p.i_bframe = 0;
        if (f.fixedSize) {
            p.i_avcintra_class = f.intraClass;
            p.i_avcintra_flavor = X264_AVCINTRA_FLAVOR_SONY;
        } else {
            const uint32_t rate = s.bitRate ? s.bitRate : IntraBitRate(f.variant, s.timeScale, s.frameDuration);
            p.rc.i_rc_method = X264_RC_ABR;
            p.rc.i_bitrate = int(rate / 1000);
            p.rc.i_vbv_max_bitrate = int(rate / 1000);
            // One picture's worth of buffer: every picture gets about the same bytes.
            p.rc.i_vbv_buffer_size = int(uint64_t(rate) * s.frameDuration / s.timeScale / 1000);
        }
    } else {
        const uint32_t rate = s.bitRate ? s.bitRate : f.bitRate;
        const uint32_t maxRate = f.maxBitRate > rate ? f.maxBitRate : rate;
        p.i_keyint_max = s.gopLength > 0 ? s.gopLength : 1;
        p.i_keyint_min = p.i_keyint_max;
        p.i_scenecut_threshold = 0;
        p.b_open_gop = 0;
        p.i_bframe = p.i_keyint_max > 2 ? 2 : 0;
        p.i_bframe_pyramid = X264_B_PYRAMID_NONE;
        p.i_bframe_adaptive = X264_B_ADAPT_NONE; // a fixed I B B P pattern, as long-GOP files have
        p.rc.i_rc_method = X264_RC_ABR;
        p.rc.i_bitrate = int(rate / 1000);
        p.rc.i_vbv_max_bitrate = int(maxRate / 1000);
        p.rc.i_vbv_buffer_size = int(maxRate / 1000);
    }
    return x264_param_apply_profile(&p, profile) == 0;
}

uint32_t MaxAccessUnitBytes(const EncoderSettings& s)
{
    // The uncoded picture at its bit depth, with room for headers and SEI:
    // no picture codes larger than that.
    const uint64_t luma = uint64_t((s.width + 15) & ~15) * ((s.height + 15) & ~15);
    const uint64_t samples = luma + (s.format.chromaFormat == 2 ? luma : luma / 2);
    const uint64_t bytes = samples * s.format.bitDepth / 8;
    return uint32_t(bytes + bytes / 4 + 65536);
}

} // namespace tvenc_plain
