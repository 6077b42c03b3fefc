#include "CAvcIntraPictureCoder.h"

#include <algorithm>
#include <cstring>

#include "CHmlP16Deblocking.h"
#include "CVBNObject.h"
#include "P16BlockConversion.h"
#include "ProcessorFeatures.h"

namespace tvcore {

uint32_t CAvcIntraPictureCoder::MakeSource8(const frames::CMpxP16Frame& source, const IntraPictureSetup& s)
{
    const int wMbs = s.widthMbs, hMbs = s.heightMbs;
    const uint32_t format = s.chromaFormat == 2 ? frames::kChroma422 : frames::kChroma420;
    if (source8Width_ != 16 * wMbs || source8Height_ != 16 * hMbs || source8Format_ != int(format)) {
        source8_ = frames::CMpxFrame{};
        if (source8_.Allocate(16 * wMbs, 16 * hMbs, 32, 32, format) != 0)
            return kStatusAllocFailed;
        source8Width_ = 16 * wMbs;
        source8Height_ = 16 * hMbs;
        source8Format_ = int(format);
    }
    const uint32_t shift = uint32_t(s.bitDepth - 8);
    const int bands = s.chromaFormat == 2 ? 2 : 1;
    auto* luma8 = static_cast<uint8_t*>(source8_.m_pLuma);
    auto* cb8 = static_cast<uint8_t*>(source8_.m_pCb);
    auto* cr8 = static_cast<uint8_t*>(source8_.m_pCr);
    for (int y = 0; y < hMbs; ++y)
        for (int x = 0; x < wMbs; ++x) {
            MpxConvertP16Luma16x16_C(luma8 + 16 * y * source8_.m_nLumaPitch + 16 * x,
                                     source.Luma() + 16 * y * source.m_nLumaPitch + 16 * x, source8_.m_nLumaPitch,
                                     source.m_nLumaPitch, shift);
            for (int band = 0; band < bands; ++band) {
                const int cy = (s.chromaFormat == 2 ? 16 * y : 8 * y) + 8 * band;
                MpxConvertP16Chroma8x8_C(cb8 + cy * source8_.m_nChromaPitch + 8 * x,
                                         cr8 + cy * source8_.m_nChromaPitch + 8 * x,
                                         source.Cb() + cy * source.m_nChromaPitch + 16 * x, source8_.m_nChromaPitch,
                                         source.m_nChromaPitch, shift);
            }
        }
    return 0;
}

uint32_t CAvcIntraPictureCoder::CheckSetup(const IntraPictureSetup& s, bool withHook)
{
    const int total = s.widthMbs * s.heightMbs;
    if (total <= 0 || !s.tables || s.sliceFirstMbs.empty() || s.sliceFirstMbs[0] != 0 ||
        (s.modes == IntraModeSource::kGiven && !withHook))
        return kStatusNullArgument;
    for (size_t i = 1; i < s.sliceFirstMbs.size(); ++i)
        if (s.sliceFirstMbs[i] <= s.sliceFirstMbs[i - 1] || s.sliceFirstMbs[i] >= total)
            return kStatusNullArgument;
    return 0;
}

void CAvcIntraPictureCoder::PrepareRecords(const IntraPictureSetup& s, std::vector<MbCodingRecord>& mbs,
                                           std::vector<MacroblockCoefficients>& coeffs)
{
    const size_t total = size_t(s.widthMbs) * size_t(s.heightMbs);
    mbs.resize(total);
    coeffs.resize(total);
    std::memset(static_cast<void*>(coeffs.data()), 0, coeffs.size() * sizeof(MacroblockCoefficients));
}

IntraPictureOutcome CAvcIntraPictureCoder::Code(const frames::CMpxP16Frame& source, frames::CMpxP16Frame& recon,
                                                const IntraPictureSetup& s, std::vector<MbCodingRecord>& mbs,
                                                std::vector<MacroblockCoefficients>& coeffs,
                                                const IntraModeHook& hook, bool countFiltered)
{
    IntraPictureOutcome out;
    out.status = CheckSetup(s, bool(hook));
    if (out.status)
        return out;
    PrepareRecords(s, mbs, coeffs);
    if (s.modes == IntraModeSource::kDecide && MakeSource8(source, s) != 0) {
        out.status = kStatusAllocFailed;
        return out;
    }
    out = CodeSlices(source, recon, s, mbs.data(), coeffs.data(), 0, s.sliceFirstMbs.size(), hook);
    if (out.status)
        return out;

    if (s.deblocking) {
        const int lumaSpan = 16 * s.heightMbs * recon.m_nLumaPitch;
        std::vector<uint16_t> before;
        if (countFiltered)
            before.assign(recon.Luma(), recon.Luma() + lumaSpan);
        CHmlP16Deblocking filter;
        SetUpLoopFilter(filter, recon, s, mbs.data());
        out.status |= filter.FilterPicture();
        if (countFiltered)
            for (int i = 0; i < lumaSpan; ++i)
                out.samplesFiltered += before[size_t(i)] != recon.Luma()[i];
    }
    return out;
}

uint32_t CAvcIntraPictureCoder::SetUpLoopFilter(CHmlP16Deblocking& filter, frames::CMpxP16Frame& recon,
                                                const IntraPictureSetup& s, const MbCodingRecord* mbs)
{
    uint32_t status = filter.SetSize(s.widthMbs, s.heightMbs);
    status |= filter.SetPicture(recon.Luma(), recon.Cb(), recon.Cb() + 1, recon.m_nLumaPitch, recon.m_nChromaPitch, 0,
                                0, 1, mbs, s.bitDepth - 8, s.bitDepth - 8, s.chromaFormat);
    return status;
}

IntraPictureOutcome CAvcIntraPictureCoder::CodeSlices(const frames::CMpxP16Frame& source, frames::CMpxP16Frame& recon,
                                                      const IntraPictureSetup& s, MbCodingRecord* mbs,
                                                      MacroblockCoefficients* coeffs, size_t firstSlice,
                                                      size_t endSlice, const IntraModeHook& hook) const
{
    IntraPictureOutcome out;
    const int wMbs = s.widthMbs, hMbs = s.heightMbs, total = wMbs * hMbs;
    CAvcP16PixelCoding_intra_C coder;
    out.status = coder.CreateCodingObjects(getCpuLevel(), s.profile, s.level, 0, s.tables);
    if (out.status)
        return out;
    coder.SetPicture(source, recon, 3, 1, wMbs, s.bitDepth - 8, s.bitDepth - 8, s.chromaFormat, 0, 0, 0,
                     int16_t(s.sequenceMatrixMode), int16_t(s.pictureMatrixMode));
    const bool deciding = s.modes != IntraModeSource::kGiven;
    const int typeBits = s.transform8x8 ? 7 : 3;
    if (deciding) {
        out.status |= coder.SetupPredictor(wMbs, hMbs, s.profile, typeBits, 0,
                                           s.modes == IntraModeSource::kDecideFull ? 3 : 1, s.bitDepth - 8);
        if (out.status)
            return out;
    }
    CAvcIntraMbDecision decision;
    if (s.modes == IntraModeSource::kDecide) {
        if (decision.Create(wMbs, hMbs, getCpuLevel(), 0) != 0) {
            out.status |= kStatusAllocFailed;
            return out;
        }
        decision.SetPicture(wMbs, hMbs, typeBits, 0, s.profile, s.level, 0, 0);
    }
    // The weights the intra task hands over above 8 bits, and at 8 bits.
    if (s.bitDepth > 8)
        coder.SetPictureParams(0, 40, 4096, 22, 0, 0, 2048);
    else
        coder.SetPictureParams(0, 32, 1024, 32, 0, 0, 512);

    for (size_t si = firstSlice; si < endSlice && si < s.sliceFirstMbs.size(); ++si) {
        const int first = s.sliceFirstMbs[si];
        const int end = si + 1 < s.sliceFirstMbs.size() ? s.sliceFirstMbs[si + 1] : total;
        coder.StartSlice(first, 2);
        if (s.modes == IntraModeSource::kDecide)
            decision.StartSlice(first, 2, 0, 0);
        for (int addr = first; addr < end; ++addr) {
            const int x = addr % wMbs, y = addr / wMbs;
            MbCodingRecord& r = mbs[addr];
            r = MbCodingRecord{};
            for (auto& list : r.motion)
                for (AvcMvEntry& e : list)
                    e = AvcMvEntry{0, 0, -1, 0};
            r.qp = int8_t(s.qp);
            r.virtualQp = int16_t(s.virtualQp);
            r.restrictionBits = s.restrictEvery && addr % s.restrictEvery == 0 ? 7 : 0;
            r.sliceNumber = int32_t(si);
            r.deblockIdc = s.deblocking ? 0 : 1;
            r.moreMbs = addr != end - 1;
            if (s.modes == IntraModeSource::kDecide) {
                // 16x16 against 4x4, then 8x8 on its own; the cheaper stays.
                decision.DecideMb(x, y, s.qp, source8_, source8_, nullptr, 0);
                const int kind = decision.mbKind, cost = decision.bestCost;
                const CAvcIntraModePredictor& m = decision.Modes();
                const uint8_t mode16 = m.mode16x16, dc16 = m.dcFlags16x16;
                uint8_t modes4[16];
                std::memcpy(modes4, m.modes4x4, 16);
                decision.DecideMb(x, y, s.qp, source8_, source8_, nullptr, 1);
                const bool use8 = decision.transform8x8 && decision.bestCost < cost;
                r.transform8x8Flag = use8;
                r.mbKind = use8 || kind == 1 ? kMbINxN : kMbI16x16;
                if (use8) {
                    for (int k = 0; k < 4; ++k)
                        r.intraModes[4 * k] = m.modes8x8[k];
                } else if (kind == 1) {
                    std::memcpy(r.intraModes, modes4, 16);
                } else {
                    r.intraModes[0] = dc16;
                    r.intraModes[1] = mode16;
                }
                decision.StoreMb(use8 || kind == 1 ? 1 : 2, use8);
            }
            if (deciding) {
                coder.LocateNeighbours(x, y);
                out.status |= coder.DecideAndCodeMb(r, coeffs[addr], x, y, s.chromaFormat);
                coder.StoreMbModes(r);
            } else {
                IntraNeighbours n;
                n.a = x > 0 && addr - 1 >= first;
                n.b = y > 0 && addr - wMbs >= first;
                n.c = y > 0 && x + 1 < wMbs && addr - wMbs + 1 >= first;
                n.d = x > 0 && y > 0 && addr - wMbs - 1 >= first;
                hook(r, n);
                out.status |= coder.CodeMb(r, coeffs[addr], x, y, s.chromaFormat);
            }
            out.i16 += r.mbKind == kMbI16x16;
            out.i8 += r.mbKind == kMbINxN && r.transform8x8Flag;
            out.i4 += r.mbKind == kMbINxN && !r.transform8x8Flag;
        }
        coder.EndSlice();
    }
    for (int list = 0; list < 3; ++list)
        out.scaledIntraLists += !coder.engine->IsFlat(list);
    return out;
}

} // namespace tvcore
