#include "PixelCodingDriver.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>

#include "AvcScalingLists.h"
#include "CAvcIntraPictureCoder.h"
#include "P16BlockConversion.h"
#include "CAvcP16PixelCoding.h"
#include "CHmlP16Deblocking.h"
#include "P16McKernels.h"
#include "PicturePool.h"

namespace tvcore::test {

YuvPicture MakeSource(int width, int height, int chromaFormat, int bitDepth, int frameIndex)
{
    YuvPicture p;
    const char* fmt = chromaFormat == 2 ? (bitDepth > 8 ? "yuv422p10le" : "yuv422p")
                                        : (bitDepth > 8 ? "yuv420p10le" : "yuv420p");
    const std::string path = TempPath("source_" + std::to_string(width) + "x" + std::to_string(height) + "_" + fmt +
                                      ".yuv");
    std::ostringstream cmd;
    cmd << "ffmpeg -v error -y -f lavfi -i \"testsrc2=size=" << width << "x" << height
        << ":rate=60000/1001,noise=alls=12:allf=t+u\" -frames:v " << frameIndex + 1 << " -pix_fmt " << fmt
        << " -f rawvideo " << path;
    std::string out;
    if (RunCommand(cmd.str(), &out) != 0)
        return p;
    p.width = width;
    p.height = height;
    p.chromaFormat = chromaFormat;
    p.bitDepth = bitDepth;
    const size_t bytesPerSample = bitDepth > 8 ? 2 : 1;
    const size_t lumaN = size_t(width) * height, chromaN = size_t(p.ChromaWidth()) * p.ChromaHeight();
    const size_t frameBytes = (lumaN + 2 * chromaN) * bytesPerSample;
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> raw(frameBytes);
    in.seekg(std::streamoff(frameBytes * size_t(frameIndex)));
    if (!in.read(reinterpret_cast<char*>(raw.data()), std::streamsize(frameBytes)))
        return YuvPicture{};
    size_t at = 0;
    for (int c = 0; c < 3; ++c) {
        const size_t n = c ? chromaN : lumaN;
        p.planes[c].resize(n);
        for (size_t i = 0; i < n; ++i, at += bytesPerSample)
            p.planes[c][i] = bytesPerSample == 2 ? uint16_t(raw[at] | raw[at + 1] << 8) : raw[at];
    }
    std::remove(path.c_str());
    return p;
}

namespace {

int ProfileFor(const DriverConfig& c) { return c.chromaFormat == 2 ? 122 : c.bitDepth > 8 ? 110 : 100; }

// Random modes whose neighbours exist, with availability bits as the
// prediction operations read them.
void ChooseRandomModes(MbCodingRecord& r, const IntraNeighbours& n, std::mt19937& rng, bool allow8x8)
{
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto blockOk = [](int mode, uint32_t flags) {
        const bool top = !(flags & 0x80), left = !(flags & 0x40), corner = !(flags & 0x100);
        switch (mode) {
        case 0: case 3: case 7: return top;
        case 1: case 8: return left;
        case 2: return true;
        default: return top && left && corner;
        }
    };
    std::vector<int> chroma{0};
    if (n.a) chroma.push_back(1);
    if (n.b) chroma.push_back(2);
    if (n.a && n.b && n.d) chroma.push_back(3);
    r.intraChromaPredMode = int32_t(uint32_t(chroma[size_t(pick(0, int(chroma.size()) - 1))]) | IntraChromaCode(n) << 21);
    const int kind = pick(0, allow8x8 ? 2 : 1);
    if (kind == 0) {
        std::vector<int> m{2};
        if (n.b) m.push_back(0);
        if (n.a) m.push_back(1);
        if (n.a && n.b && n.d) m.push_back(3);
        r.mbKind = kMbI16x16;
        r.intraModes[1] = uint8_t(m[size_t(pick(0, int(m.size()) - 1))]);
        r.intraModes[0] = uint8_t(r.intraModes[1] == 2 ? IntraFlags16x16(n) : 0);
        return;
    }
    r.mbKind = kMbINxN;
    if (kind == 2) {
        r.transform8x8Flag = 1;
        for (int q = 0; q < 4; ++q) {
            const bool top = q >= 2 || n.b, left = (q & 1) || n.a;
            const bool corner = q == 3 || (q == 0 ? n.d : q == 1 ? n.b : n.a);
            const uint32_t flags = (top ? 0 : 0x80) | (left ? 0 : 0x40) | (corner ? 0 : 0x100);
            int mode;
            do
                mode = pick(0, 8);
            while (!blockOk(mode, flags));
            r.intraModes[4 * q] = uint8_t(uint32_t(mode) | IntraWord8x8(n, q));
        }
        return;
    }
    static const int kX[16] = {0, 4, 0, 4, 8, 12, 8, 12, 0, 4, 0, 4, 8, 12, 8, 12};
    static const int kY[16] = {0, 0, 4, 4, 0, 0, 4, 4, 8, 8, 12, 12, 8, 8, 12, 12};
    for (int b = 0; b < 16; ++b) {
        const uint32_t f = IntraFlags4x4(n, b);
        const bool corner = kX[b] > 0 && kY[b] > 0 ? true : kX[b] == 0 && kY[b] == 0 ? n.d : kY[b] == 0 ? n.b : n.a;
        int mode;
        do
            mode = pick(0, 8);
        while (!blockOk(mode, f | (corner ? 0 : 0x100)));
        r.intraModes[b] = uint8_t(uint32_t(mode) | f);
    }
}

// P macroblocks of random partitions and vectors, no residual.
PictureRecords RandomPRecords(int wMbs, int hMbs, const DriverConfig& cfg, std::mt19937& rng)
{
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto vector = [&] {
        AvcMvEntry e;
        e.mvx = pick(-4 * 72, 4 * 72);
        e.mvy = pick(-4 * 72, 4 * 72);
        e.refIdx = 0;
        e.aux = 1;
        return e;
    };
    PictureRecords pr;
    pr.mbs.resize(size_t(wMbs) * hMbs);
    pr.coeffs.resize(pr.mbs.size());
    std::memset(pr.coeffs.data(), 0, pr.coeffs.size() * sizeof(MacroblockCoefficients));
    static const int kFirst[4] = {0, 2, 8, 10};
    for (size_t i = 0; i < pr.mbs.size(); ++i) {
        MbCodingRecord& mb = pr.mbs[i];
        mb = MbCodingRecord{};
        mb.qp = int8_t(cfg.qp);
        mb.moreMbs = i + 1 != pr.mbs.size();
        mb.deblockIdc = cfg.deblockP ? 0 : 1;
        for (auto& list : mb.motion)
            for (AvcMvEntry& e : list)
                e = AvcMvEntry{0, 0, -1, 0};
        const int kind = pick(0, 3);
        if (kind < 3) {
            static const int kKinds[3] = {kMbP16x16, kMbP16x8, kMbP8x16};
            mb.mbKind = kKinds[kind];
            const AvcMvEntry a = vector(), b = vector();
            for (int k = 0; k < 16; ++k) {
                const bool second = kind == 1 ? k >= 8 : kind == 2 && (k & 3) >= 2;
                mb.motion[0][k] = second ? b : a;
            }
            continue;
        }
        mb.mbKind = kMbInter;
        for (int q = 0; q < 4; ++q) {
            const int shape = pick(0, 3);
            mb.subMbTypes[q] = uint8_t(0x40 + shape);
            AvcMvEntry* m = mb.motion[0];
            const int f = kFirst[q];
            for (int k : {0, 1, 4, 5})
                m[f + k] = vector();
            switch (shape) {
            case 0: m[f + 1] = m[f + 4] = m[f + 5] = m[f]; break;
            case 1: m[f + 1] = m[f]; m[f + 5] = m[f + 4]; break;
            case 2: m[f + 4] = m[f]; m[f + 5] = m[f + 1]; break;
            default: break;
            }
        }
    }
    return pr;
}

// The P picture's prediction: luma 4x4 blocks through the kernel table and
// chroma 2x2 blocks through the pair kernels, on a copy of the reference
// whose margins repeat the border samples.
YuvPicture PredictP(const frames::CMpxP16Frame& ref, const PictureRecords& pr, const YuvPicture& src,
                    const DriverConfig& cfg)
{
    const int wMbs = (src.width + 15) / 16, hMbs = (src.height + 15) / 16;
    const int W = 16 * wMbs, H = 16 * hMbs, M = 96;
    const int cW = W / 2, cH = cfg.chromaFormat == 2 ? H : H / 2;
    const int pitch = W + 2 * M, cpitch = 2 * (cW + M);
    const bool c422 = cfg.chromaFormat == 2;
    const int cmy = c422 ? M : M / 2, cmx = M / 2;
    std::vector<uint16_t> luma(size_t(pitch) * (H + 2 * M)), chroma(size_t(cpitch) * (cH + 2 * cmy));
    for (int y = -M; y < H + M; ++y)
        for (int x = -M; x < W + M; ++x)
            luma[size_t(y + M) * pitch + size_t(x + M)] =
                ref.Luma()[std::clamp(y, 0, H - 1) * ref.m_nLumaPitch + std::clamp(x, 0, W - 1)];
    for (int y = -cmy; y < cH + cmy; ++y)
        for (int x = -cmx; x < cW + cmx; ++x)
            for (int c = 0; c < 2; ++c)
                chroma[size_t(y + cmy) * cpitch + size_t(2 * (x + cmx) + c)] =
                    ref.Cb()[std::clamp(y, 0, cH - 1) * ref.m_nChromaPitch + 2 * std::clamp(x, 0, cW - 1) + c];
    // Destinations with the reference's pitches: the kernels step both with one pitch.
    std::vector<uint16_t> outL(size_t(pitch) * H), outC(size_t(cpitch) * cH);
    const AvcLumaMcKernelTable& table = AvcLumaMcPlainTable();
    for (int my = 0; my < hMbs; ++my)
        for (int mx = 0; mx < wMbs; ++mx) {
            const MbCodingRecord& mb = pr.mbs[size_t(my * wMbs + mx)];
            for (int b = 0; b < 16; ++b) {
                const AvcMvEntry& v = mb.motion[0][b];
                const int x = 16 * mx + 4 * (b & 3), y = 16 * my + 4 * (b >> 2);
                const uint16_t* s = &luma[size_t(y + (v.mvy >> 2) + M) * pitch + size_t(x + (v.mvx >> 2) + M)];
                table.entry[4 * (v.mvx & 3) + (v.mvy & 3)](&outL[size_t(y) * pitch + size_t(x)], s, pitch,
                                                           uint32_t(cfg.bitDepth));
                // Chroma: 2 wide, 2 rows (4:2:0) or 2 bands of 2 rows (4:2:2) per 4x4 luma block.
                const int cx = x / 2, cy = c422 ? y : y / 2;
                const int xInt = cx + (v.mvx >> 3), xFrac = v.mvx & 7;
                const int yInt = c422 ? cy + (v.mvy >> 2) : cy + (v.mvy >> 3);
                const int yFrac = c422 ? (v.mvy & 3) << 1 : v.mvy & 7;
                for (int band = 0; band < (c422 ? 2 : 1); ++band) {
                    const uint16_t* r = &chroma[size_t(yInt + 2 * band + cmy) * cpitch + size_t(2 * (xInt + cmx))];
                    AvcChromaMcPair2x2P16(&outC[size_t(cy + 2 * band) * cpitch + size_t(2 * cx)], r, cpitch, xFrac,
                                          yFrac);
                }
            }
        }
    if (cfg.deblockP) {
        CHmlP16Deblocking filter;
        filter.SetSize(wMbs, hMbs);
        filter.SetPicture(outL.data(), outC.data(), outC.data() + 1, pitch, cpitch, 0, 0, 1, pr.mbs.data(),
                          cfg.bitDepth - 8, cfg.bitDepth - 8, cfg.chromaFormat);
        filter.FilterPicture();
    }
    YuvPicture out;
    out.width = src.width;
    out.height = src.height;
    out.chromaFormat = src.chromaFormat;
    out.bitDepth = src.bitDepth;
    out.planes[0].resize(size_t(src.width) * src.height);
    for (int y = 0; y < src.height; ++y)
        for (int x = 0; x < src.width; ++x)
            out.planes[0][size_t(y) * src.width + x] = outL[size_t(y) * pitch + size_t(x)];
    const int ocw = src.ChromaWidth(), och = src.ChromaHeight();
    for (int c = 0; c < 2; ++c) {
        out.planes[1 + c].resize(size_t(ocw) * och);
        for (int y = 0; y < och; ++y)
            for (int x = 0; x < ocw; ++x)
                out.planes[1 + c][size_t(y) * ocw + x] = outC[size_t(y) * cpitch + size_t(2 * x + c)];
    }
    return out;
}

} // namespace

std::unique_ptr<MatrixSet> BuildMatrixSet(const DriverConfig& cfg)
{
    auto m = std::make_unique<MatrixSet>();
    m->custom.index = 100;
    m->custom.flags = 0xFB;
    for (size_t i = 0; i < sizeof m->custom.lists; ++i)
        m->custom.lists[i] = uint8_t(6 + (i * 37) % 55);
    const tagTVENC_SCALING_LISTS record{1, 0, &m->custom};
    m->lists.Create(0, cfg.sequenceMatrixMode, cfg.customMatrix ? &record : nullptr);
    m->lists.SetCustomLists(cfg.customMatrix ? &record : nullptr);
    m->pool.resize(CAvcQuantMatrixTables::PoolBytes(m->lists, cfg.bitDepth, cfg.bitDepth));
    m->tables.Setup(m->pool.data(), m->lists, cfg.chromaFormat, cfg.bitDepth, cfg.bitDepth);
    m->tables.Build(m->lists);
    return m;
}

CodedPicture CodeIntraPicture(const YuvPicture& src, const DriverConfig& cfg)
{
    CodedPicture out;
    const int wMbs = (src.width + 15) / 16, hMbs = (src.height + 15) / 16;
    const uint32_t format = cfg.chromaFormat == 2 ? frames::kChroma422 : frames::kChroma420;
    frames::CMpxP16Frame source, recon;
    source.Allocate(src.width, src.height, 32, 32, format);
    recon.Allocate(src.width, src.height, 32, 32, format);
    // Source samples, the last row and column repeated into the macroblock padding.
    const int cw = src.ChromaWidth(), ch = src.ChromaHeight();
    const int chromaRowsAligned = cfg.chromaFormat == 2 ? 16 * hMbs : 8 * hMbs;
    for (int y = 0; y < 16 * hMbs; ++y)
        for (int x = 0; x < 16 * wMbs; ++x)
            source.Luma()[y * source.m_nLumaPitch + x] =
                src.planes[0][size_t(std::min(y, src.height - 1)) * src.width + size_t(std::min(x, src.width - 1))];
    for (int y = 0; y < chromaRowsAligned; ++y)
        for (int x = 0; x < 8 * wMbs; ++x)
            for (int c = 0; c < 2; ++c)
                source.Cb()[y * source.m_nChromaPitch + 2 * x + c] =
                    src.planes[1 + c][size_t(std::min(y, ch - 1)) * cw + size_t(std::min(x, cw - 1))];

    std::unique_ptr<MatrixSet> own;
    if (!cfg.shared)
        own = BuildMatrixSet(cfg);
    const MatrixSet& matrices = cfg.shared ? *cfg.shared : *own;
    const CAvcNewScalingListInfo& lists = matrices.lists;
    const CAvcQuantMatrixTables& tables = matrices.tables;

    const int profile = ProfileFor(cfg);
    const int total = wMbs * hMbs;
    const int perSlice = cfg.mbsPerSlice > 0 ? cfg.mbsPerSlice : total;
    IntraPictureSetup setup;
    setup.widthMbs = wMbs;
    setup.heightMbs = hMbs;
    setup.chromaFormat = cfg.chromaFormat;
    setup.bitDepth = cfg.bitDepth;
    setup.profile = profile;
    setup.qp = cfg.qp;
    setup.virtualQp = cfg.virtualQp;
    setup.restrictEvery = cfg.restrictEvery;
    setup.transform8x8 = cfg.transform8x8;
    setup.deblocking = cfg.deblocking;
    setup.sequenceMatrixMode = cfg.sequenceMatrixMode;
    setup.pictureMatrixMode = cfg.pictureMatrixMode;
    setup.modes = cfg.modes == ModeChoice::kRandom   ? IntraModeSource::kGiven
                  : cfg.modes == ModeChoice::kDecide ? IntraModeSource::kDecide
                                                     : IntraModeSource::kDecideFull;
    setup.sliceFirstMbs.clear();
    for (int first = 0; first < total; first += perSlice)
        setup.sliceFirstMbs.push_back(first);
    setup.tables = &tables;
    std::mt19937 rng(cfg.seed);
    PictureRecords records;
    CAvcIntraPictureCoder picture;
    const IntraPictureOutcome done = picture.Code(
        source, recon, setup, records.mbs, records.coeffs,
        [&](MbCodingRecord& r, const IntraNeighbours& n) {
            ChooseRandomModes(r, n, rng, profile >= 100 && cfg.transform8x8);
        },
        true);
    out.status |= done.status;
    out.i16 = done.i16;
    out.i4 = done.i4;
    out.i8 = done.i8;
    out.scaledIntraLists = done.scaledIntraLists;
    out.samplesFiltered = done.samplesFiltered;

    StreamFormat sf;
    sf.widthMbs = wMbs;
    sf.heightMbs = hMbs;
    sf.chromaFormat = cfg.chromaFormat;
    sf.bitDepth = cfg.bitDepth;
    sf.profile = profile;
    sf.transform8x8 = cfg.transform8x8;
    AvcSequenceParams sps;
    AvcPictureParams pps;
    MakeParameterSets(sf, sps, pps);
    pps.chroma_qp_index_offset = pps.second_chroma_qp_index_offset = 0;
    // A mode without tables (an undefined custom mode) sends no matrix.
    if (cfg.sequenceMatrixMode >= 0 && tables.Block(cfg.sequenceMatrixMode, 0, false)) {
        sps.seq_scaling_matrix_present_flag = 1;
        for (int i = 0; i < 8; ++i) {
            sps.seq_scaling_list_present_flag[i] = uint8_t(AvcScalingListPresent(&lists, i, cfg.sequenceMatrixMode));
            const uint8_t* l = AvcScalingListFor(&lists, i, cfg.sequenceMatrixMode);
            if (l)
                std::memcpy(i < 6 ? sps.scalingList4x4[i] : sps.scalingList8x8[i - 6], l, i < 6 ? 16 : 64);
        }
    }
    if (cfg.pictureMatrixMode >= 0 && tables.Block(cfg.pictureMatrixMode, 0, false)) {
        pps.pic_scaling_matrix_present_flag = 1;
        for (int i = 0; i < 8; ++i) {
            pps.pic_scaling_list_present_flag[i] = uint8_t(AvcScalingListPresent(&lists, i, cfg.pictureMatrixMode));
            const uint8_t* l = AvcScalingListFor(&lists, i, cfg.pictureMatrixMode);
            if (l)
                std::memcpy(i < 6 ? pps.scalingList4x4[i] : pps.scalingList8x8[i - 6], l, i < 6 ? 16 : 64);
        }
    }
    const int cropUnitY = cfg.chromaFormat == 1 ? 2 : 1;
    if (16 * hMbs != src.height || 16 * wMbs != src.width) {
        sps.frame_cropping_flag = 1;
        sps.frame_crop_right_offset = uint16_t((16 * wMbs - src.width) / 2);
        sps.frame_crop_bottom_offset = uint16_t((16 * hMbs - src.height) / cropUnitY);
    }

    PictureSpec pic;
    pic.type = kPictureI;
    pic.idr = true;
    pic.deblocking = cfg.deblocking;
    pic.slices.clear();
    for (int first = 0; first < total; first += perSlice) {
        SliceSpec s;
        s.firstMb = first;
        s.sliceQp = cfg.qp;
        pic.slices.push_back(s);
    }
    std::vector<PictureSpec> pictures{pic};
    std::vector<PictureRecords> pictureRecords{records};
    if (cfg.randomP) {
        PictureSpec p = pic;
        p.idr = false;
        p.slices.resize(1);
        p.slices[0].firstMb = 0;
        p.type = kPictureP;
        p.frameNum = 1;
        p.poc = 2;
        p.deblocking = cfg.deblockP;
        p.slices[0].sliceQp = cfg.qp;
        p.slices[0].numRefIdxOverride = 0;
        pictures.push_back(p);
        pictureRecords.push_back(RandomPRecords(wMbs, hMbs, cfg, rng));
        // Chroma QPs as the I picture's macroblocks carry them (one QP throughout).
        for (MbCodingRecord& mb : pictureRecords.back().mbs) {
            mb.cbQp = records.mbs[0].cbQp;
            mb.crQp = records.mbs[0].crQp;
        }
        out.prediction = PredictP(recon, pictureRecords.back(), src, cfg);
    }
    StreamWriter writer(sf, sps, pps);
    StreamOptions opt;
    opt.cabac = cfg.cabac;
    opt.withSei = false;
    opt.count = false;
    std::vector<SliceCount> counts;
    out.stream = writer.Write(pictures, pictureRecords, opt, &counts);
    for (const SliceCount& c : counts)
        out.status |= c.writeStatus & ~uint32_t(1);

    YuvPicture& rc = out.reconstruction;
    rc.width = src.width;
    rc.height = src.height;
    rc.chromaFormat = src.chromaFormat;
    rc.bitDepth = src.bitDepth;
    rc.planes[0].resize(size_t(src.width) * src.height);
    for (int y = 0; y < src.height; ++y)
        for (int x = 0; x < src.width; ++x)
            rc.planes[0][size_t(y) * src.width + x] = recon.Luma()[y * recon.m_nLumaPitch + x];
    for (int c = 0; c < 2; ++c) {
        rc.planes[1 + c].resize(size_t(cw) * ch);
        for (int y = 0; y < ch; ++y)
            for (int x = 0; x < cw; ++x)
                rc.planes[1 + c][size_t(y) * cw + x] = recon.Cb()[y * recon.m_nChromaPitch + 2 * x + c];
    }
    return out;
}

std::string ComparePictures(const YuvPicture& a, const DecodedFrame& d)
{
    if (a.width != d.width || a.height != d.height)
        return "size " + std::to_string(d.width) + "x" + std::to_string(d.height);
    for (int p = 0; p < 3; ++p) {
        const int w = p ? a.ChromaWidth() : a.width;
        if (a.planes[p].size() != d.planes[p].size())
            return "plane " + std::to_string(p) + " size";
        for (size_t i = 0; i < a.planes[p].size(); ++i)
            if (a.planes[p][i] != d.planes[p][i]) {
                std::ostringstream s;
                s << "plane " << p << " x " << i % size_t(w) << " y " << i / size_t(w) << ": reconstruction "
                  << a.planes[p][i] << " decoded " << d.planes[p][i];
                return s.str();
            }
    }
    return "";
}

} // namespace tvcore::test
