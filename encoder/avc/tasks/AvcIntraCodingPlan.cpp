#include "AvcIntraCodingPlan.h"

#include <algorithm>

#include "AvcCoreSettings.h"
#include "PresetDefaults.h"

namespace tvcore {

AvcIntraCodingPlan MakeIntraCodingPlan(const AvcCoreSettings& s)
{
    AvcIntraCodingPlan p;
    p.width = s.width;
    p.height = s.height;
    p.widthMbs = (s.width + 15) / 16;
    p.heightMbs = (s.height + 15) / 16;
    p.chromaFormat = s.chromaFormat == 2 ? 2 : 1;
    p.bitDepth = s.LumaDepth();
    p.profile = s.Get(TVENC_EXP_PROFILE_IDC);
    p.level = s.Get(TVENC_EXP_LEVEL_IDC);
    p.encodingMode = s.Get(TVENC_EXP_ENCODING_MODE);
    p.coding = p.encodingMode == 16 && !s.Interlaced() && p.widthMbs > 0 && p.heightMbs > 0 &&
               (p.bitDepth == 8 || p.bitDepth == 10) && s.Get(TVENC_EXP_CHROMA_BIT_DEPTH) == p.bitDepth;
    const int32_t fixedQp = s.Get(TVENC_EXP_SR_QP);
    if (fixedQp >= s.QpMin() && fixedQp <= 51)
        p.qp = fixedQp;
    deriveEncoderSettings(s, p.sps, p.pps);
    // Every picture is an IDR picture: the stream meets the intra profiles of
    // the high profiles with more than 8 bits or 4:2:2, and says so.
    if (p.coding && (p.profile == 110 || p.profile == 122 || p.profile == 244))
        p.sps.constraint_set_flags[3] = 1;
    // The pixel coder quantises chroma at the luma QP's chroma mapping with no offset.
    p.pps.chroma_qp_index_offset = p.pps.second_chroma_qp_index_offset = 0;
    p.transform8x8 = p.pps.transform_8x8_mode_flag != 0;
    const int cropUnitY = p.chromaFormat == 1 ? 2 : 1;
    if (16 * p.widthMbs != p.width || 16 * p.heightMbs != p.height) {
        p.sps.frame_cropping_flag = 1;
        p.sps.frame_crop_right_offset = uint16_t((16 * p.widthMbs - p.width) / 2);
        p.sps.frame_crop_bottom_offset = uint16_t((16 * p.heightMbs - p.height) / cropUnitY);
    }
    const int total = p.widthMbs * p.heightMbs;
    if (s.slices.count > 0) {
        p.sliceFirstMbs.clear();
        for (int i = 0; i < s.slices.count; ++i) {
            const int first = s.slices.starts[i];
            if (first >= 0 && first < total && (p.sliceFirstMbs.empty() || first > p.sliceFirstMbs.back()))
                p.sliceFirstMbs.push_back(first);
        }
        if (p.sliceFirstMbs.empty() || p.sliceFirstMbs[0] != 0)
            p.sliceFirstMbs.insert(p.sliceFirstMbs.begin(), 0);
    }
    return p;
}

} // namespace tvcore
