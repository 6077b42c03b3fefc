#include "BitstreamFixture.h"

#include <algorithm>
#include <ctime>
#include <cstring>

#include "AvcMvPredictor.h"
#include "CAvcBitGenerator.h"

namespace tvcore::test {

namespace {

const int kBlkRow[16] = {0, 0, 1, 1, 0, 0, 1, 1, 2, 2, 3, 3, 2, 2, 3, 3};
const int kBlkColumn[16] = {0, 1, 0, 1, 2, 3, 2, 3, 0, 1, 0, 1, 2, 3, 2, 3};
const int kQuadrantFirst[4] = {0, 2, 8, 10};

bool ModeAllowed(int mode, bool top, bool left, bool topLeft)
{
    switch (mode) {
    case 0: case 3: case 7: return top;
    case 1: case 8: return left;
    case 4: case 5: case 6: return top && left && topLeft;
    default: return true;
    }
}

} // namespace

int32_t RecordBuilder::Level(double density)
{
    if (!Chance(density * densityScale))
        return 0;
    const int r = Uniform(0, 999);
    int mag;
    if (r < 600)
        mag = 1;
    else if (r < 850)
        mag = Uniform(2, 3);
    else if (r < 950)
        mag = Uniform(4, 20);
    else if (r < 990)
        mag = Uniform(21, 300);
    else // the longest level codes of Baseline, Main and Extended carry about 2000
        mag = Uniform(301, format_.profile >= 100 ? 3000 : 2000);
    return Chance(0.5) ? -mag : mag;
}

uint32_t RecordBuilder::FillBlock(int32_t* values, int count, int start, double density)
{
    uint32_t word = 0;
    for (int i = 0; i < count; ++i) {
        values[i] = i < start ? 0 : Level(density);
        if (values[i] && i < 32)
            word |= 1u << i;
    }
    return word;
}

int RecordBuilder::NextQp()
{
    const int minQp = -6 * (format_.bitDepth - 8);
    if (Chance(0.05))
        qp_ += Uniform(-26, 26);
    else if (Chance(0.4))
        qp_ += Uniform(-4, 4);
    qp_ = std::clamp(qp_, std::max(minQp, 0), 51);
    return qp_;
}

void RecordBuilder::FillLuma(MbCodingRecord& mb, MacroblockCoefficients& c, bool t8, bool forceCoded)
{
    const double densities[3] = {0.1, 0.35, 0.9};
    for (int q = 0; q < 4; ++q) {
        if (!forceCoded && !Chance(0.6))
            continue;
        const double d = densities[Uniform(0, 2)];
        int32_t* x = c.lumaCoeffs + 64 * q;
        if (t8) {
            FillBlock(x, 64, 0, d);
            bool any = false;
            for (int i = 0; i < 64; ++i)
                any |= x[i] != 0;
            if (!any)
                x[Uniform(0, 63)] = Chance(0.5) ? 1 : -1;
            c.lumaNonzeroWords[4 * q] = 1;
        } else {
            for (int k = 0; k < 4; ++k)
                c.lumaNonzeroWords[4 * q + k] = FillBlock(x + 16 * k, 16, 0, d);
        }
        mb.cbp |= 1 << q;
    }
}

void RecordBuilder::FillChroma(MbCodingRecord& mb, MacroblockCoefficients& c)
{
    const int cc = Uniform(0, 2);
    const bool c422 = format_.chromaFormat == 2;
    if (cc == 0)
        return;
    const double d = Chance(0.5) ? 0.3 : 0.8;
    FillBlock(c.cbDcCoeffs, c422 ? 8 : 4, 0, d);
    FillBlock(c.crDcCoeffs, c422 ? 8 : 4, 0, d);
    if (cc == 2) {
        int32_t* groups[4] = {c.cbAcCoeffs, c.crAcCoeffs, c.cbAcLowerCoeffs, c.crAcLowerCoeffs};
        for (int g = 0; g < (c422 ? 4 : 2); ++g)
            for (int k = 0; k < 4; ++k)
                c.chromaAcNonzeroWords[4 * g + k] = FillBlock(groups[g] + 16 * k, 16, 1, d * 0.6);
    }
    mb.cbp |= cc << 4;
}

void RecordBuilder::FillIntra(MbCodingRecord& mb, MacroblockCoefficients& c, bool top, bool left, bool topLeft,
                              bool i8x8Ok)
{
    std::vector<int> chromaModes;
    for (int m = 0; m < 4; ++m) {
        const bool ok = m == 0 || (m == 1 && left) || (m == 2 && top) || (m == 3 && top && left && topLeft);
        if (ok)
            chromaModes.push_back(m);
    }
    mb.intraChromaPredMode = chromaModes[size_t(Uniform(0, int(chromaModes.size()) - 1))];
    mb.qp = int8_t(NextQp());
    const int r = Uniform(0, 99);
    auto pick = [&](bool t, bool l, bool tl) {
        for (;;) {
            const int m = Uniform(0, 8);
            if (ModeAllowed(m, t, l, tl))
                return m;
        }
    };
    if (r < 30) {
        mb.mbKind = kMbI16x16;
        std::vector<int> modes{2};
        if (top)
            modes.push_back(0);
        if (left)
            modes.push_back(1);
        if (top && left && topLeft)
            modes.push_back(3);
        mb.intraModes[1] = uint8_t(modes[size_t(Uniform(0, int(modes.size()) - 1))]);
        FillBlock(c.lumaDcCoeffs, 16, 0, Chance(0.5) ? 0.2 : 0.8);
        if (Chance(0.5)) {
            const double d = Chance(0.5) ? 0.1 : 0.5;
            for (int b = 0; b < 16; ++b)
                c.lumaNonzeroWords[b] = FillBlock(c.lumaCoeffs + 16 * b, 16, 1, d);
            mb.cbp = 15;
        }
        FillChroma(mb, c);
        return;
    }
    mb.mbKind = kMbINxN;
    if (i8x8Ok && r >= 70) {
        mb.transform8x8Flag = 1;
        for (int b = 0; b < 4; ++b) {
            const int R = b >> 1, C = b & 1;
            const bool t = R > 0 || top, l = C > 0 || left;
            const bool tl = (R > 0 && C > 0) || (R == 0 && C == 0 ? topLeft : R == 0 ? top : left);
            mb.intraModes[4 * b] = uint8_t(pick(t, l, tl));
        }
        FillLuma(mb, c, true, false);
    } else {
        for (int blk = 0; blk < 16; ++blk) {
            const int row = kBlkRow[blk], col = kBlkColumn[blk];
            const bool t = row > 0 || top, l = col > 0 || left;
            const bool tl = (row > 0 && col > 0) || (row == 0 && col == 0 ? topLeft : row == 0 ? top : left);
            mb.intraModes[blk] = uint8_t(pick(t, l, tl));
        }
        FillLuma(mb, c, false, false);
    }
    FillChroma(mb, c);
}

AvcMvEntry RecordBuilder::RandomMotion(int refs)
{
    AvcMvEntry e;
    e.refIdx = Uniform(0, std::max(refs - 1, 0));
    const int r = Uniform(0, 99);
    const int range = r < 85 ? 64 : r < 95 ? 600 : 2000;
    e.mvx = Uniform(-range, range);
    e.mvy = Uniform(-range, range);
    e.aux = Uniform(0, 1000);
    return e;
}

PictureRecords RecordBuilder::Build(const PictureSpec& picture, int refsL0, int refsL1)
{
    const int W = format_.widthMbs, H = format_.heightMbs;
    PictureRecords out;
    out.mbs.resize(size_t(W) * H);
    out.coeffs.resize(size_t(W) * H);
    std::memset(out.coeffs.data(), 0, out.coeffs.size() * sizeof(MacroblockCoefficients));
    auto predictor = std::make_unique<AvcMvPredictor>();
    const bool t8Format = format_.transform8x8 && format_.profile >= 100;
    AvcMvEntry scratch[32];
    for (size_t s = 0; s < picture.slices.size(); ++s) {
        const int first = picture.slices[s].firstMb;
        const int end = s + 1 < picture.slices.size() ? picture.slices[s + 1].firstMb : W * H;
        int refs0 = refsL0;
        if (picture.slices[s].numRefIdxOverride >= 0)
            refs0 = picture.slices[s].numRefIdxOverride + 1;
        predictor->Clear(W);
        for (int addr = first; addr < end; ++addr) {
            const int x = addr % W, y = addr / W;
            const bool left = x > 0 && addr - 1 >= first;
            const bool top = y > 0 && addr - W >= first;
            const bool topLeft = x > 0 && y > 0 && addr - W - 1 >= first;
            MbCodingRecord& mb = out.mbs[size_t(addr)];
            MacroblockCoefficients& c = out.coeffs[size_t(addr)];
            mb = MbCodingRecord{};
            mb.moreMbs = addr != end - 1;
            mb.statsQpIntra = int8_t(Uniform(10, 40));
            mb.statsQpInter = int8_t(Uniform(10, 40));
            mb.reencodeQp = int8_t(Uniform(20, 51));
            for (auto& list : mb.motion)
                for (AvcMvEntry& e : list)
                    e = AvcMvEntry{0, 0, -1, 0};
            const int r = Uniform(0, 99);
            if (picture.type == kPictureI || picture.allSkip || r < 20) {
                FillIntra(mb, c, top, left, topLeft, t8Format);
            } else if (picture.type == kPictureP) {
                mb.qp = int8_t(NextQp());
                if (r < 32) {
                    // A P_Skip candidate: the skip vector, reference 0, no residual.
                    const AvcMvEntry skip = predictor->PredictPSkip();
                    mb.mbKind = kMbP16x16;
                    for (AvcMvEntry& e : mb.motion[0])
                        e = AvcMvEntry{skip.mvx, skip.mvy, 0, 7};
                } else if (r < 80) {
                    static const int kKinds[3] = {kMbP16x16, kMbP16x8, kMbP8x16};
                    mb.mbKind = kKinds[Uniform(0, 2)];
                    const AvcMvEntry p0 = RandomMotion(refs0), p1 = RandomMotion(refs0);
                    for (int b = 0; b < 16; ++b) {
                        const bool second = mb.mbKind == kMbP16x8 ? b >= 8 : mb.mbKind == kMbP8x16 && (b & 3) >= 2;
                        mb.motion[0][b] = second ? p1 : p0;
                    }
                } else {
                    mb.mbKind = kMbInter;
                    const bool ref0 = Chance(0.3);
                    for (int q = 0; q < 4; ++q) {
                        const int shape = ref0 ? 0 : Uniform(0, 3);
                        mb.subMbTypes[q] = uint8_t(0x40 + shape);
                        const int ref = ref0 ? 0 : RandomMotion(refs0).refIdx;
                        const int f = kQuadrantFirst[q];
                        AvcMvEntry* m = mb.motion[0];
                        for (int k : {0, 1, 4, 5}) {
                            m[f + k] = RandomMotion(refs0);
                            m[f + k].refIdx = ref;
                        }
                        switch (shape) {
                        case 0: m[f + 1] = m[f + 4] = m[f + 5] = m[f]; break;
                        case 1: m[f + 1] = m[f]; m[f + 5] = m[f + 4]; break;
                        case 2: m[f + 4] = m[f]; m[f + 5] = m[f + 1]; break;
                        default: break;
                        }
                    }
                }
                const bool small = mb.mbKind == kMbInter && std::any_of(mb.subMbTypes, mb.subMbTypes + 4,
                                                                        [](uint8_t s) { return (s & 7) != 0; });
                if (r >= 32) {
                    const bool t8 = t8Format && !small && Chance(0.5);
                    mb.transform8x8Flag = t8;
                    FillLuma(mb, c, t8, false);
                    FillChroma(mb, c);
                }
            } else {
                mb.qp = int8_t(NextQp());
                AvcMvEntry direct[2] = {predictor->PredictDirect(0), predictor->PredictDirect(1)};
                if (direct[0].refIdx < 0 && direct[1].refIdx < 0) {
                    direct[0] = direct[1] = AvcMvEntry{0, 0, 0, 0};
                } else {
                    for (AvcMvEntry& d : direct)
                        if (d.refIdx < 0)
                            d = AvcMvEntry{0, 0, -1, 0};
                }
                const int refs[2] = {refsL0, refsL1};
                bool small = false;
                if (r < 38) {
                    mb.mbKind = kMbDirect;
                    for (int l = 0; l < 2; ++l)
                        for (AvcMvEntry& e : mb.motion[l])
                            e = AvcMvEntry{direct[l].mvx, direct[l].mvy, direct[l].refIdx, 3};
                } else if (r < 75) {
                    const int shape = Uniform(1, 3);
                    const int p0 = Uniform(1, 3), p1 = shape == 3 ? 0 : Uniform(1, 3);
                    mb.mbKind = 8 | shape << 4 | p0 << 6 | p1 << 8;
                    for (int l = 0; l < 2; ++l) {
                        const AvcMvEntry m0 = (p0 >> l) & 1 ? RandomMotion(refs[l]) : AvcMvEntry{0, 0, -1, 0};
                        const AvcMvEntry m1 = (p1 >> l) & 1 ? RandomMotion(refs[l]) : AvcMvEntry{0, 0, -1, 0};
                        for (int b = 0; b < 16; ++b) {
                            const bool second = shape == 2 ? b >= 8 : shape == 1 && (b & 3) >= 2;
                            mb.motion[l][b] = second ? m1 : m0;
                        }
                    }
                } else {
                    mb.mbKind = kMbInter;
                    static const uint8_t kCodes[13] = {0x04, 0x40, 0x80, 0xC0, 0x41, 0x42, 0x81,
                                                       0x82, 0xC1, 0xC2, 0x43, 0x83, 0xC3};
                    for (int q = 0; q < 4; ++q) {
                        const uint8_t code = kCodes[Uniform(0, 12)];
                        mb.subMbTypes[q] = code;
                        const int f = kQuadrantFirst[q];
                        if ((code & 7) != 0 && (code & 7) != 4)
                            small = true;
                        for (int l = 0; l < 2; ++l) {
                            AvcMvEntry* m = mb.motion[l];
                            if ((code & 7) == 4) {
                                for (int k : {0, 1, 4, 5})
                                    m[f + k] = AvcMvEntry{direct[l].mvx, direct[l].mvy, direct[l].refIdx, 3};
                                continue;
                            }
                            if (!(code & (0x40 << l))) {
                                for (int k : {0, 1, 4, 5})
                                    m[f + k] = AvcMvEntry{0, 0, -1, 0};
                                continue;
                            }
                            const AvcMvEntry base = RandomMotion(refs[l]);
                            for (int k : {0, 1, 4, 5}) {
                                m[f + k] = RandomMotion(refs[l]);
                                m[f + k].refIdx = base.refIdx;
                            }
                            switch (code & 7) {
                            case 0: m[f + 1] = m[f + 4] = m[f + 5] = m[f]; break;
                            case 1: m[f + 1] = m[f]; m[f + 5] = m[f + 4]; break;
                            case 2: m[f + 4] = m[f]; m[f + 5] = m[f + 1]; break;
                            default: break;
                            }
                        }
                    }
                }
                const bool t8 = t8Format && !small && Chance(0.5);
                mb.transform8x8Flag = t8;
                if (!(mb.mbKind == kMbDirect && Chance(0.4))) {
                    FillLuma(mb, c, t8, false);
                    FillChroma(mb, c);
                }
            }
            if (picture.type == kPictureP && !picture.allSkip)
                predictor->PredictP(scratch, mb, mb.mbKind, x);
            else if (picture.type == kPictureB && !picture.allSkip)
                predictor->PredictB(scratch, mb, mb.mbKind, x);
        }
    }
    return out;
}

void MakeParameterSets(const StreamFormat& f, AvcSequenceParams& sps, AvcPictureParams& pps)
{
    AvcSpsSettings st;
    st.width = f.widthMbs * 16;
    st.height = f.heightMbs * 16;
    st.rateNumerator = 60000;
    st.rateDenominator = 2002;
    sps = AvcSequenceParams{};
    sps.SetDefaults(st);
    sps.profile_idc = uint8_t(f.profile);
    sps.level_idc = 40;
    sps.chroma_format_idc = uint8_t(f.chromaFormat);
    sps.bit_depth_luma_minus8 = sps.bit_depth_chroma_minus8 = uint8_t(f.bitDepth - 8);
    sps.max_num_ref_frames = 3;
    sps.SetVuiDefaults(st);
    sps.nal_hrd_parameters_present_flag = sps.vcl_hrd_parameters_present_flag = 1;
    sps.DeriveHrd(st, 24000000, 24000000, 20000000, 20000000, 0, 24, 0);
    sps.max_bits_per_mb_denom = uint8_t(f.maxBitsPerMbDenom);
    pps = AvcPictureParams{};
    pps.SetDefaults();
    pps.num_ref_idx_l0_default_active_minus1 = 2;
    pps.num_ref_idx_l1_default_active_minus1 = 2;
    pps.transform_8x8_mode_flag = f.transform8x8 && f.profile >= 100;
    pps.deblocking_filter_control_present_flag = 1;
    pps.chroma_qp_index_offset = 1;
    pps.second_chroma_qp_index_offset = int8_t(f.profile >= 100 ? -2 : 0);
}

AvcSliceHeaderParams SliceHeaderFor(const PictureSpec& p, const SliceSpec& s, const AvcPictureParams& pps,
                                    bool mbaffFrame)
{
    AvcSliceHeaderParams h;
    h.first_mb_in_slice = uint16_t(mbaffFrame ? s.firstMb / 2 : s.firstMb);
    h.slice_type = uint8_t(5 + int(p.type));
    h.frame_num = uint32_t(p.frameNum);
    h.idr_pic_id = 0;
    h.pic_order_cnt_lsb = uint32_t(p.poc);
    h.direct_spatial_mv_pred_flag = 1;
    h.num_ref_idx_l0_active_minus1 = pps.num_ref_idx_l0_default_active_minus1;
    h.num_ref_idx_l1_active_minus1 = pps.num_ref_idx_l1_default_active_minus1;
    if (s.numRefIdxOverride >= 0) {
        h.num_ref_idx_active_override_flag = 1;
        h.num_ref_idx_l0_active_minus1 = uint8_t(s.numRefIdxOverride);
    }
    h.cabac_init_idc = uint8_t(s.cabacInitIdc);
    h.slice_qp_delta = int8_t(s.sliceQp - 26 - pps.pic_init_qp_minus26);
    h.disable_deblocking_filter_idc = uint8_t(p.deblockingIdc >= 0 ? p.deblockingIdc : p.deblocking ? 0 : 1);
    if (p.modifyList0) {
        h.ref_pic_list_modification_flag_l0 = 1;
        h.modification_of_pic_nums_idc_l0[0] = 0;
        h.modification_of_pic_nums_idc_l0[1] = 3;
        h.abs_diff_pic_num_minus1[0] = 0;
    }
    return h;
}

std::vector<PictureSpec> StandardGop(int W, int H, uint32_t seed)
{
    std::mt19937 rng(seed);
    auto qp = [&] { return std::uniform_int_distribution<int>(10, 45)(rng); };
    auto idc = [&] { return std::uniform_int_distribution<int>(0, 2)(rng); };
    auto slice = [&](int first) { return SliceSpec{first, idc(), qp(), -1}; };
    std::vector<PictureSpec> gop(6);
    gop[0] = PictureSpec{kPictureI, true, 3, 0, 0, false, false, {slice(0)}};
    gop[1] = PictureSpec{kPictureI, false, 1, 1, 16, false, false, {slice(0), slice(2 * W), slice(3 * W + 3)}};
    gop[2] = PictureSpec{kPictureI, false, 1, 2, 32, false, false, {slice(0)}};
    gop[3] = PictureSpec{kPictureB, false, 0, 3, 24, false, false, {slice(0), slice(W * H / 2 + 1)}};
    SliceSpec p1 = slice(W + 4);
    p1.numRefIdxOverride = 1;
    gop[4] = PictureSpec{kPictureP, false, 1, 3, 48, false, true, {slice(0), p1}};
    gop[5] = PictureSpec{kPictureP, false, 1, 4, 64, true, false, {slice(0)}};
    return gop;
}

void GopReferences(const PictureSpec& p, int* refsL0, int* refsL1)
{
    *refsL0 = p.type == kPictureI ? 0 : 3;
    *refsL1 = p.type == kPictureB ? 3 : 0;
}

StreamWriter::StreamWriter(const StreamFormat& format, const AvcSequenceParams& s, const AvcPictureParams& p)
    : sps(s), pps(p), format_(format), initTable_(4 * kCabacTableRowBytes)
{
    CAvcCabacCtxTableAccessor_W filler;
    filler.tables = initTable_.data();
    filler.FillInitTables();
    tables_.initTable = initTable_.data();
}

std::vector<uint8_t> StreamWriter::Write(const std::vector<PictureSpec>& pictures,
                                         const std::vector<PictureRecords>& records, const StreamOptions& options,
                                         std::vector<SliceCount>* counts)
{
    const int W = format_.widthMbs, H = format_.heightMbs;
    pps.entropy_coding_mode_flag = options.cabac;
    const size_t capacity = (size_t(1) << 20) + size_t(W) * H * 6000 * pictures.size();
    std::vector<uint8_t> out(capacity);
    size_t used = 0;
    std::vector<MbInfo> rows(size_t(4 * (W + 2) + 8));

    CAvcNonVclBitGenerator nonVcl;
    nonVcl.Init();
    auto cabacGen = std::make_unique<CAvcCabacVclBitGenerator>();
    auto cavlcGen = std::make_unique<CAvcCavlcVclBitGenerator>();
    auto cabacCount = std::make_unique<CAvcCabacVclBitGenerator_BCE>();
    auto cavlcCount = std::make_unique<CAvcCavlcVclBitGenerator_BCE>();
    cabacGen->Init(0, sps);
    cavlcGen->Init(0, sps);
    cabacCount->Init(0, sps);
    cavlcCount->Init(0, sps);

    BufferingPeriodRecord bp;
    bp.nalInitialDelay[0] = bp.vclInitialDelay[0] = 45000;
    PicTimingRecord pt;
    RecoveryPointRecord rp;
    UserDataRecord ud;
    for (int i = 0; i < 40; ++i)
        ud.payload[i] = uint8_t(i * 7 + 1);
    ud.size = 40;
    FillerRecord filler;
    uint8_t delimiter[4] = {0, 2, 0, 0};

    BitGeneratorSetup setup;
    setup.sequence = &sps;
    setup.picture = &pps;
    setup.bufferingPeriod = &bp;
    setup.picTiming = &pt;
    setup.recoveryPoint = &rp;
    setup.userData[0] = &ud;
    setup.filler = &filler;
    std::memcpy(setup.delimiter, delimiter, 4);
    setup.sliceTables = &tables_;
    setup.mbInfoRows = rows.data();
    setup.pictureWidth = W * 16;
    setup.sequenceScalingMatrix = 1;
    setup.qpRaiseValue = options.raiseQp ? 1 : 0;
    setup.qpRaiseAllowed = options.raiseQp ? 1 : 0;
    setup.abortOnOverflow = options.abortOnOverflow ? 1 : 0;

    bool firstUnit = true;
    auto nonVclUnit = [&](int kind, uint8_t refIdc, uint8_t type) {
        setup.output = out.data() + used;
        setup.capacity = int32_t(capacity - used);
        nonVcl.Configure(setup, firstUnit ? 0 : 1);
        firstUnit = false;
        NalHeaderInfo h{0, refIdc, type};
        int32_t a = 0, b = 0;
        nonVcl.Output(kind, &h, &a, &b);
        used += size_t(a + b) / 8;
    };

    written_ = records;
    for (size_t pi = 0; pi < pictures.size(); ++pi) {
        if (options.firstPictureOnly >= 0 && int(pi) > options.firstPictureOnly)
            break;
        const PictureSpec& p = pictures[pi];
        if (options.delimiters)
            nonVclUnit(kNalAccessUnitDelimiter, 0, 9);
        if (p.idr) {
            nonVclUnit(kNalSps, 3, 7);
            nonVclUnit(kNalPps, 3, 8);
            if (options.withSei) {
                nonVclUnit(kNalSeiBufferingPeriod, 0, 6);
                nonVclUnit(kNalSeiUserDataFirst, 0, 6);
                nonVclUnit(kNalSeiRecoveryPoint, 0, 6);
            }
        }
        if (options.withSei) {
            pt.cpb_removal_delay = uint32_t(2 * pi);
            pt.dpb_output_delay = 2;
            nonVclUnit(kNalSeiPicTiming, 0, 6);
        }
        PictureRecords& rec = written_[pi];
        PictureRecords counted = records[pi];
        for (size_t si = 0; si < p.slices.size(); ++si) {
            const SliceSpec& s = p.slices[si];
            const int end = si + 1 < p.slices.size() ? p.slices[si + 1].firstMb : W * H;
            const AvcSliceHeaderParams header = SliceHeaderFor(p, s, pps, sps.mb_adaptive_frame_field_flag != 0);
            setup.sliceHeader = &header;
            setup.firstMb = s.firstMb;
            setup.endMb = end;
            const NalHeaderInfo nal{0, uint8_t(p.nalRefIdc), uint8_t(p.idr ? 5 : 1)};
            const int kind = p.allSkip ? kNalSliceAllSkip : kNalSlice;
            SliceCount count;
            // The counting generator first, with no buffer.
            BitGeneratorSetup countSetup = setup;
            countSetup.output = nullptr;
            countSetup.capacity = 0;
            countSetup.mbRecords = counted.mbs.data();
            countSetup.coeffRecords = counted.coeffs.data();
            int32_t a = 0, b = 0;
            CAvcBitGenerator* counter = options.cabac ? static_cast<CAvcBitGenerator*>(cabacCount.get())
                                                      : static_cast<CAvcBitGenerator*>(cavlcCount.get());
            // A slice may be written in several calls, each a run of
            // macroblocks: the first begins the slice, the last ends it.
            const int calls = std::max(1, std::min(options.callsPerSlice, end - s.firstMb));
            auto inCalls = [&](BitGeneratorSetup& st, auto& generator, CAvcBitGenerator* g) {
                uint32_t status = 0;
                for (int k = 0; k < calls; ++k) {
                    st.firstMb = s.firstMb + (end - s.firstMb) * k / calls;
                    st.endMb = s.firstMb + (end - s.firstMb) * (k + 1) / calls;
                    generator->Configure(st, k == 0, k == calls - 1);
                    status |= g->Output(kind, &nal, &a, &b);
                    if (status >= 256)
                        break;
                }
                return status;
            };
            // The thread's CPU time: the figures do not depend on the load.
            auto cpuNow = [] {
                timespec t{};
                clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
                return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
            };
            double started = cpuNow();
            auto seconds = [&] {
                const double now = cpuNow();
                const double s = now - started;
                started = now;
                return s;
            };
            if (options.count) {
                seconds();
                if (options.cabac)
                    count.countStatus = inCalls(countSetup, cabacCount, counter);
                else
                    count.countStatus = inCalls(countSetup, cavlcCount, counter);
                countSeconds += seconds();
                count.countedBits = b;
                count.countedZeroWords = options.cabac ? cabacCount->sliceDataWriter->zeroWords : 0;
            }
            if (!options.write) {
                if (counts)
                    counts->push_back(count);
                continue;
            }

            setup.output = out.data() + used;
            setup.capacity = int32_t(capacity - used);
            setup.mbRecords = rec.mbs.data();
            setup.coeffRecords = rec.coeffs.data();
            CAvcBitGenerator* gen = options.cabac ? static_cast<CAvcBitGenerator*>(cabacGen.get())
                                                  : static_cast<CAvcBitGenerator*>(cavlcGen.get());
            seconds();
            if (options.cabac)
                count.writeStatus = inCalls(setup, cabacGen, gen);
            else
                count.writeStatus = inCalls(setup, cavlcGen, gen);
            writeSeconds += seconds();
            count.writtenBits = b;
            count.emulationBytes = gen->bitWriter->emulationBytes;
            count.zeroWords = options.cabac ? cabacGen->sliceDataWriter->zeroWords : 0;
            used += size_t(a + b) / 8;
            if (counts)
                counts->push_back(count);
        }
    }
    out.resize(used);
    return out;
}

} // namespace tvcore::test
