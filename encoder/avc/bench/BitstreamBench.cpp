// Throughput of the AVC slice writers and their counting twins on one
// thread: a 1920x1080 4:2:2 10-bit intra picture of about 472,576 bytes
// (the size of an XAVC intra picture at 59.94) and a Long GOP P picture,
// each written with CABAC and CAVLC. Records come from the seeded builder
// of the bitstream tests, thinned until the CABAC picture has the size.
// Times are the thread's CPU time in the generators' calls. Prints its
// figures and the machine's load; run by hand:
// build/bench/tvcore-bitstream-bench
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "BitstreamFixture.h"
#include "FigureArgs.h"
#include "FigureStats.h"

using namespace tvcore;
using namespace tvcore::test;

namespace {

struct Picture {
    const char* name;
    PictureSpec picture;
    int refsL0;
    size_t targetBytes;
};

size_t CodedBytes(const StreamFormat& f, const AvcSequenceParams& sps, const AvcPictureParams& pps,
                  const PictureSpec& p, const PictureRecords& r, bool cabac)
{
    StreamOptions o;
    o.cabac = cabac;
    o.withSei = false;
    o.delimiters = false;
    o.count = false;
    return StreamWriter(f, sps, pps).Write({p}, {r}, o).size();
}

PictureRecords BuildRecords(const StreamFormat& f, const Picture& pic, double scale)
{
    RecordBuilder builder(1234, f);
    builder.densityScale = scale;
    return builder.Build(pic.picture, pic.refsL0, 0);
}

void Measure(const StreamFormat& f, const AvcSequenceParams& sps, const AvcPictureParams& pps, const Picture& pic)
{
    // Thin the coefficients until the CABAC picture is near its size.
    double lo = 0.0, hi = 1.0, scale = 0.5;
    PictureRecords records;
    size_t bytes = 0;
    for (int i = 0; i < 14; ++i) {
        scale = (lo + hi) / 2;
        records = BuildRecords(f, pic, scale);
        bytes = CodedBytes(f, sps, pps, pic.picture, records, true);
        if (bytes > pic.targetBytes)
            hi = scale;
        else
            lo = scale;
        if (std::fabs(double(bytes) - double(pic.targetBytes)) < 0.01 * double(pic.targetBytes))
            break;
    }
    const int mbs = f.widthMbs * f.heightMbs;
    for (bool cabac : {true, false}) {
        const int runs = 15;
        std::vector<double> write, count;
        size_t size = 0;
        for (int k = 0; k < runs; ++k) {
            StreamOptions o;
            o.cabac = cabac;
            o.withSei = false;
            o.delimiters = false;
            StreamWriter w(f, sps, pps);
            size = w.Write({pic.picture}, {records}, o).size();
            write.push_back(w.writeSeconds);
            count.push_back(w.countSeconds);
        }
        std::sort(write.begin(), write.end());
        std::sort(count.begin(), count.end());
        const double bits = 8.0 * double(size);
        const double wMed = write[write.size() / 2], cMed = count[count.size() / 2];
        std::printf("%-30s %-5s %7zu bytes | writer %6.1f Mbit/s %5.0f pictures/s %8.0f macroblocks/s"
                    " | twin %6.1f Mbit/s %5.0f pictures/s  (median of %d)\n",
                    pic.name, cabac ? "CABAC" : "CAVLC", size, bits / wMed / 1e6, 1.0 / wMed, mbs / wMed,
                    bits / cMed / 1e6, 1.0 / cMed, runs);
    }
    std::printf("%-30s coefficient density scale %.4f\n", pic.name, scale);
}

} // namespace

int main(int argc, char** argv)
{
    kuvobench::FigureArgs("tvcore-bitstream-bench\n"
                          "  throughput of the AVC slice writers (CABAC, CAVLC) on a 1920x1080 4:2:2 10-bit intra and P picture.\n")
        .parse(argc, argv);
    std::printf("load average before: %s\n", kuvobench::LoadAverage().c_str());
    const StreamFormat f{120, 68, 2, 10, 122, true, 0};
    AvcSequenceParams sps;
    AvcPictureParams pps;
    MakeParameterSets(f, sps, pps);

    Picture intra{"1920x1080 4:2:2 10-bit intra", {}, 0, 472576};
    intra.picture.type = kPictureI;
    intra.picture.idr = true;
    intra.picture.nalRefIdc = 3;
    intra.picture.slices.clear();
    for (int k = 0; k < 8; ++k)
        intra.picture.slices.push_back(SliceSpec{f.widthMbs * (f.heightMbs * k / 8), 0, 24, -1});
    Measure(f, sps, pps, intra);

    Picture inter{"1920x1080 4:2:2 10-bit P", {}, 3, 104000};
    inter.picture.type = kPictureP;
    inter.picture.nalRefIdc = 2;
    inter.picture.frameNum = 1;
    inter.picture.poc = 2;
    inter.picture.slices.clear();
    for (int k = 0; k < 8; ++k)
        inter.picture.slices.push_back(SliceSpec{f.widthMbs * (f.heightMbs * k / 8), k % 3, 30, -1});
    Measure(f, sps, pps, inter);
    std::printf("load average after: %s\n", kuvobench::LoadAverage().c_str());
    return 0;
}
