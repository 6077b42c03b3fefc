#include "AvcIntraPipeline.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "AvcScalingLists.h"
#include "CAvcIntraPictureCoder.h"
#include "CAvcIntraStreamWriter.h"
#include "CVBNObject.h"
#include "PictureClasses.h"
#include "ProcessorFeatures.h"

namespace tvcore {

struct AvcIntraPipelineState {
    AvcIntraCodingPlan plan;
    CAvcNewScalingListInfo lists;
    CAvcQuantMatrixTables tables;
    std::vector<uint8_t> tablePool;
    CAvcIntraPictureCoder coder;
    CAvcIntraStreamWriter writer;
    frames::CMpxP16Frame ownReconstruction;
    std::vector<MbCodingRecord> mbs;
    std::vector<MacroblockCoefficients> coeffs;
    uint32_t status = 0;
    int idrCount = 0;
};

namespace {

constexpr int kRefitQpStep = 4;

// A picture view of a pool frame: the coder and the loop filter address its
// samples in place.
void ViewOfPoolFrame(frames::CMpxP16Frame& view, const CMpxP16Frame& f, int chromaFormat)
{
    view.SetGeometry(f.width, f.height, 0, 0, chromaFormat == 2 ? frames::kChroma422 : frames::kChroma420);
    view.m_nWidth = f.width;
    view.m_nHeight = f.height;
    view.m_pLuma = f.plane[0];
    view.m_pCb = f.plane[1];
    view.m_pCr = f.plane[1] + 1;
    view.m_nLumaPitch = f.pitch0;
    view.m_nChromaPitch = f.pitch1;
}

} // namespace

void PadToMacroblocks(const CMpxP16Frame& f, const AvcIntraCodingPlan& p)
{
    const int W = 16 * p.widthMbs, H = 16 * p.heightMbs;
    const int w = std::min(p.width, W), h = std::min(p.height, H);
    for (int y = 0; y < h; ++y) {
        uint16_t* row = f.plane[0] + y * f.pitch0;
        std::fill(row + w, row + W, row[w - 1]);
    }
    for (int y = h; y < H; ++y)
        std::memcpy(f.plane[0] + y * f.pitch0, f.plane[0] + (h - 1) * f.pitch0, size_t(W) * 2);
    const int cw = (w + 1) / 2, ch = p.chromaFormat == 2 ? h : (h + 1) / 2;
    const int CW = W / 2, CH = p.chromaFormat == 2 ? H : H / 2;
    for (int y = 0; y < ch; ++y) {
        uint16_t* row = f.plane[1] + y * f.pitch1;
        for (int x = cw; x < CW; ++x) {
            row[2 * x] = row[2 * cw - 2];
            row[2 * x + 1] = row[2 * cw - 1];
        }
    }
    for (int y = ch; y < CH; ++y)
        std::memcpy(f.plane[1] + y * f.pitch1, f.plane[1] + (ch - 1) * f.pitch1, size_t(2 * CW) * 2);
}

AvcIntraPipeline::AvcIntraPipeline() = default;
AvcIntraPipeline::~AvcIntraPipeline() = default;

uint32_t AvcIntraPipeline::Status() const { return state_ ? state_->status : kStatusErrorState; }

void AvcIntraPipeline::Start(const AvcIntraCodingPlan& p)
{
    if (state_ && state_->status == 0 && state_->plan.widthMbs == p.widthMbs &&
        state_->plan.heightMbs == p.heightMbs && state_->plan.chromaFormat == p.chromaFormat &&
        state_->plan.bitDepth == p.bitDepth) {
        state_->plan = p;
        state_->idrCount = 0;
        state_->status = state_->writer.Init(getCpuLevel(), p.sps, p.pps, p.widthMbs, p.heightMbs);
        return;
    }
    auto s = std::make_unique<AvcIntraPipelineState>();
    s->plan = p;
    // Flat scaling throughout until the settings' matrix tables are carried.
    s->lists.Create(0, -1, nullptr);
    s->lists.SetCustomLists(nullptr);
    s->tablePool.resize(CAvcQuantMatrixTables::PoolBytes(s->lists, p.bitDepth, p.bitDepth));
    s->tables.Setup(s->tablePool.data(), s->lists, p.chromaFormat, p.bitDepth, p.bitDepth);
    s->tables.Build(s->lists);
    s->status = s->writer.Init(getCpuLevel(), p.sps, p.pps, p.widthMbs, p.heightMbs);
    if (s->ownReconstruction.Allocate(16 * p.widthMbs, 16 * p.heightMbs, 32, 32,
                                      p.chromaFormat == 2 ? frames::kChroma422 : frames::kChroma420) != 0)
        s->status |= kStatusAllocFailed;
    state_ = std::move(s);
}

uint32_t AvcIntraPipeline::CodePicture(CMpxP16Frame& input, MpxPictureRecord& record, uint8_t* stream,
                                       uint32_t capacity, CMpxP16Frame* reconOut)
{
    record.codedBytes = 0;
    if (!state_ || state_->status)
        return kStatusErrorState;
    AvcIntraPipelineState& st = *state_;
    const AvcIntraCodingPlan& p = st.plan;
    if (input.width < 16 * p.widthMbs || input.height < 16 * p.heightMbs ||
        (reconOut && (reconOut->width < 16 * p.widthMbs || reconOut->height < 16 * p.heightMbs)))
        return kStatusErrorState;
    PadToMacroblocks(input, p);
    frames::CMpxP16Frame source, reconView;
    ViewOfPoolFrame(source, input, p.chromaFormat);
    frames::CMpxP16Frame* recon = &st.ownReconstruction;
    if (reconOut) {
        ViewOfPoolFrame(reconView, *reconOut, p.chromaFormat);
        recon = &reconView;
    }
    IntraPictureSetup setup;
    setup.widthMbs = p.widthMbs;
    setup.heightMbs = p.heightMbs;
    setup.chromaFormat = p.chromaFormat;
    setup.bitDepth = p.bitDepth;
    setup.profile = p.profile;
    setup.level = p.level;
    setup.qp = record.qp >= -6 * (p.bitDepth - 8) && record.qp <= 51 ? record.qp : p.qp;
    setup.transform8x8 = p.transform8x8;
    setup.deblocking = p.deblocking;
    setup.modes = IntraModeSource::kDecide;
    setup.sliceFirstMbs = p.sliceFirstMbs;
    setup.tables = &st.tables;
    // Without a rate model the QP is fixed; a picture that does not fit the
    // stream buffer at it is coded again a step coarser rather than lost.
    for (;;) {
        const IntraPictureOutcome coded = st.coder.Code(source, *recon, setup, st.mbs, st.coeffs);
        if (coded.status >= 256)
            return coded.status;
        size_t bytes = 0;
        const uint32_t written = st.writer.WriteIdrPicture(stream, capacity, &bytes, p.sliceFirstMbs, setup.qp,
                                                           p.deblocking, st.idrCount & 1, st.mbs.data(),
                                                           st.coeffs.data());
        if ((written & kStatusBufferFull) && setup.qp < 51) {
            setup.qp = std::min(51, setup.qp + kRefitQpStep);
            continue;
        }
        if (written >= 256)
            return written;
        record.codedBytes = uint32_t(bytes);
        break;
    }
    ++st.idrCount;
    return 0;
}

} // namespace tvcore
