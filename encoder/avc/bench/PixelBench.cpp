// Macroblocks per second of the plain 16-bit pixel code on one thread, for a
// 1920x1080 4:2:2 10-bit picture of a synthetic noisy pattern: the intra
// macroblock decision on 8-bit copies, the 16-bit mode search of the
// coding (16x16, 4x4, 8x8, chroma and the per-block refinement), the intra
// pixel coding (prediction, transform, quantisation, reconstruction) with
// the decided modes, and the loop filter. Times are the thread's CPU time.
// Prints its figures and the machine's load; run by hand:
// build/bench/tvcore-pixel-bench
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "CAvcIntraMbDecision.h"
#include "CAvcP16PixelCoding.h"
#include "CHmlP16Deblocking.h"
#include "P16BlockConversion.h"
#include "FigureStats.h"

using namespace tvcore;

namespace {

double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

} // namespace

int main()
{
    const int W = 1920, H = 1080, wMbs = W / 16, hMbs = (H + 15) / 16, rounds = 3;
    frames::CMpxP16Frame source, recon;
    if (source.Allocate(W, H, 32, 32, frames::kChroma422) || recon.Allocate(W, H, 32, 32, frames::kChroma422)) {
        std::fprintf(stderr, "no memory\n");
        return 1;
    }
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> noise(-24, 24);
    for (int y = 0; y < 16 * hMbs; ++y)
        for (int x = 0; x < W; ++x) {
            const int v = 512 + ((x / 37 + y / 23) % 5) * 60 + ((x * y) % 97) + noise(rng);
            source.Luma()[y * source.m_nLumaPitch + x] = uint16_t(std::clamp(v, 0, 1023));
            if (x < W / 2)
                for (int c = 0; c < 2; ++c)
                    source.Cb()[y * source.m_nChromaPitch + 2 * x + c] = uint16_t(std::clamp(v / 2 + 200 * c, 0, 1023));
        }
    CAvcNewScalingListInfo lists;
    lists.Create(0, -1, nullptr);
    CAvcQuantMatrixTables tables;
    std::vector<uint8_t> pool(CAvcQuantMatrixTables::PoolBytes(lists, 10, 10));
    tables.Setup(pool.data(), lists, 2, 10, 10);
    tables.Build(lists);
    CAvcP16PixelCoding_intra_C coder;
    if (coder.CreateCodingObjects(0, 122, 41, 0, &tables) ||
        coder.SetupPredictor(wMbs, hMbs, 122, 7, 0, 3, 2)) {
        std::fprintf(stderr, "set-up failed\n");
        return 1;
    }
    coder.SetPicture(source, recon, 3, 1, wMbs, 2, 2, 2, 0, 0, 0, -1, -1);
    coder.SetPictureParams(0, 40, 4096, 22, 0, 0, 2048);
    std::vector<MbCodingRecord> records(size_t(wMbs) * hMbs);
    std::vector<MacroblockCoefficients> coeffs(records.size());
    for (MbCodingRecord& r : records)
        r.qp = 26;
    // The 8-bit intra decision on 8-bit copies of the picture (copies included).
    frames::CMpxFrame source8;
    CAvcIntraMbDecision decision;
    if (source8.Allocate(W, H, 32, 32, frames::kChroma422) || decision.Create(wMbs, hMbs, 0, 0)) {
        std::fprintf(stderr, "set-up failed\n");
        return 1;
    }
    decision.SetPicture(wMbs, hMbs, 7, 0, 122, 41, 0, 0);
    double decide8 = 0, decideAndCode = 0, code = 0, filter = 0;
    for (int round = 0; round < rounds; ++round) {
        const double d0 = ThreadSeconds();
        decision.StartSlice(0, 2, 0, 0);
        for (int y = 0; y < hMbs; ++y)
            for (int x = 0; x < wMbs; ++x) {
                auto* l8 = static_cast<uint8_t*>(source8.m_pLuma);
                MpxConvertP16Luma16x16_C(l8 + 16 * y * source8.m_nLumaPitch + 16 * x,
                                         source.Luma() + 16 * y * source.m_nLumaPitch + 16 * x, source8.m_nLumaPitch,
                                         source.m_nLumaPitch, 2);
                decision.DecideMb(x, y, 26, source8, source8, nullptr, 0);
                const int kind = decision.mbKind;
                decision.DecideMb(x, y, 26, source8, source8, nullptr, 1);
                decision.StoreMb(decision.transform8x8 || kind == 1 ? 1 : 2, decision.transform8x8);
            }
        decide8 += ThreadSeconds() - d0;
        double t0 = ThreadSeconds();
        coder.StartSlice(0, 2);
        for (int y = 0; y < hMbs; ++y)
            for (int x = 0; x < wMbs; ++x) {
                MbCodingRecord& r = records[size_t(y * wMbs + x)];
                coder.LocateNeighbours(x, y);
                coder.DecideAndCodeMb(r, coeffs[size_t(y * wMbs + x)], x, y, 2);
                coder.StoreMbModes(r);
            }
        double t1 = ThreadSeconds();
        decideAndCode += t1 - t0;
        coder.StartSlice(0, 2);
        for (int y = 0; y < hMbs; ++y)
            for (int x = 0; x < wMbs; ++x)
                coder.CodeMb(records[size_t(y * wMbs + x)], coeffs[size_t(y * wMbs + x)], x, y, 2);
        double t2 = ThreadSeconds();
        code += t2 - t1;
        CHmlP16Deblocking deblocking;
        deblocking.SetSize(wMbs, hMbs);
        deblocking.SetPicture(recon.Luma(), recon.Cb(), recon.Cb() + 1, recon.m_nLumaPitch, recon.m_nChromaPitch, 0, 0,
                              1, records.data(), 2, 2, 2);
        deblocking.FilterPicture();
        filter += ThreadSeconds() - t2;
    }
    const double mbs = double(wMbs) * hMbs * rounds;
    const double decide = decideAndCode - code; // the search share of deciding and coding
    std::printf("tvcore-pixel-bench: 1920x1080 4:2:2 10-bit, plain code, one thread, %d pictures\n", rounds);
    std::printf("  intra decision, 8-bit copies      %10.0f MB/s\n", mbs / decide8);
    std::printf("  intra mode search in the coding   %10.0f MB/s\n", decide > 0 ? mbs / decide : 0.0);
    std::printf("  intra pixel coding                %10.0f MB/s\n", mbs / code);
    std::printf("  mode search and coding            %10.0f MB/s\n", mbs / decideAndCode);
    std::printf("  deblocking                        %10.0f MB/s\n", mbs / filter);
    std::printf("  load average: %s\n", kuvobench::LoadAverage().c_str());
    return 0;
}
