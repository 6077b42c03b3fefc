// QP and step conversions, the bits-per-cost tables and the picture bit model.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "MpxQpConversions.h"
#include "MpxRcBitModel.h"
#include "MpxRcController.h"

using namespace tvcore;

TEST(RateModel, StepRatioToQpRoundsAndClamps)
{
    struct Case {
        double ratio;
        int maxQp, offset, qp;
    } cases[] = {
        {1.0, 51, 0, 0},      {2.0, 51, 0, 6},     {362.0, 51, 0, 51},
        {116771.0, 101, 0, 101}, {0.3, 51, 2, -10}, {0.2, 51, 2, -12},
        {1e9, 51, 0, 51},     {1e9, 101, 2, 101},  {0.5, 51, 0, 0},
        {std::pow(2.0, 6.5 / 6.0), 51, 0, 7}, // half a QP rounds away from zero
        {std::pow(2.0, -6.5 / 6.0), 51, 2, -7},
        {std::numeric_limits<double>::quiet_NaN(), 51, 2, -12},
        {std::numeric_limits<double>::infinity(), 51, 0, 51},
        {-3.0, 51, 1, -6},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MpxStepRatioToQp(c.ratio, c.maxQp, c.offset), c.qp) << c.ratio << " offset " << c.offset;
}

TEST(RateModel, QpToStepRatioRoundTrips)
{
    EXPECT_EQ(MpxQpToStepRatio(0), 1.0);
    EXPECT_DOUBLE_EQ(MpxMinStepRatio(2), 0.25);
    for (int d : {0, 2})
        for (int qp = -6 * d; qp <= 101; ++qp)
            EXPECT_EQ(MpxStepRatioToQp(MpxQpToStepRatio(qp), 101, d), qp);
}

TEST(RateModel, BitTablesUseTheirRowsAndFall)
{
    EXPECT_EQ(MpxRcIntraBits8(0, 100000000), 42445084u);
    EXPECT_EQ(MpxRcIntraBits8(51, 100000000), 504334u);
    EXPECT_EQ(MpxRcIntraBits8(60, 100000000), 504334u); // above 51: the row of 51
    EXPECT_EQ(MpxRcInterBits8(48, 1000000), 1343183u * 70 / 10000);
    EXPECT_EQ(MpxRcIntraBitsPct8(3, 100, 100000000), 37517021u);
    // Offset tables start at QP -6d: the first rows of the 10-bit tables.
    EXPECT_EQ(MpxRcIntraBitsPct(-12, 100, 100000000, 2), 86454546u);
    EXPECT_EQ(MpxRcIntraBitsPct(-5, 100, 100000000, 1), 83969697u);
    EXPECT_EQ(MpxRcInterBitsPct(-9, 100, 100000000, 2), 273621864u);
    EXPECT_EQ(MpxRcInterBitsPct(50, 100, 100000000, 0), 1090719u);
    for (int d = 0; d <= 6; ++d)
        for (int qp = -6 * d + 1; qp <= 51; ++qp) {
            EXPECT_LT(MpxRcIntraTable(d, qp), MpxRcIntraTable(d, qp - 1)) << "intra d " << d << " qp " << qp;
            EXPECT_LT(MpxRcInterTable(d, qp), MpxRcInterTable(d, qp - 1)) << "inter d " << d << " qp " << qp;
        }
}

TEST(RateModel, PercentagesByFrameSizeAndChroma)
{
    struct Case {
        int mbCount, chroma, intra, inter;
    } cases[] = {
        {1199, 1, 100, 70}, {1200, 1, 80, 70}, {3059, 1, 80, 70}, {3060, 1, 110, 105},
        {8160, 2, 132, 126}, {1199, 0, 80, 56}, {1200, 2, 96, 84},
    };
    for (const Case& c : cases) {
        MpxPictureInfo cfg;
        cfg.mbCount = c.mbCount;
        cfg.chromaFormat = c.chroma;
        const MpxRcPercent p = MpxRcPicturePercent(cfg);
        EXPECT_EQ(p.intra, c.intra) << c.mbCount << "/" << c.chroma;
        EXPECT_EQ(p.inter, c.inter) << c.mbCount << "/" << c.chroma;
    }
}

namespace {

MpxRcHistoryEntry Entry(int type, int intraCost, int interCost, int intraPercent)
{
    MpxRcHistoryEntry e;
    e.pictureType = type;
    e.intraCost = intraCost;
    e.interCost = interCost;
    e.intraPercent = intraPercent;
    return e;
}

} // namespace

TEST(RateModel, PictureBitsByTypeAndStep)
{
    MpxRcController c;
    MpxRcController::Init(c);
    c.cfg.mbCount = 8160;
    c.cfg.chromaFormat = 2; // intra 132, inter 126
    struct Case {
        MpxRcHistoryEntry e;
        double ratio;
        int bits;
    } cases[] = {
        // 256 is QP 48: 1e6 x 132 x 734414 / 1e10, truncated.
        {Entry(0, 1000000, 0, 0), 256.0, 9694},
        // 33 % of the intra share and 94 % of the inter one at QP 48.
        {Entry(1, 1000000, 2000000, 25), 256.0, 2423 + 25251},
        {Entry(1, -1, -1, 25), 256.0, 0},
    };
    for (const Case& k : cases)
        EXPECT_EQ(c.EstimatePictureBits(k.e, k.ratio), k.bits) << k.e.pictureType << " " << k.ratio;

    // Below the lowest step (4) the intra rows of QP 0 and 1 are blended.
    c.cfg.mbCount = 1000;
    c.cfg.chromaFormat = 1; // intra 100
    const MpxRcHistoryEntry i = Entry(0, 1000000, 0, 0);
    EXPECT_EQ(c.EstimatePictureBits(i, 1.5), 424450 / 2 + 411836 / 2);
    // A ratio that is not a number is read at the lowest QP, not cast.
    EXPECT_EQ(c.EstimatePictureBits(i, std::numeric_limits<double>::quiet_NaN()), 424450);
    // B pictures scale the step and the inter share.
    c.cfg.stepScale[2] = 2.0;
    c.cfg.bSizeFactor = 0.5;
    MpxRcHistoryEntry b = Entry(2, 0, 1000000, 0);
    b.scaleIndex = 2;
    // 128 x 2 = 256 is QP 48; inter 70 x 0.5 = 35 %.
    EXPECT_EQ(c.EstimatePictureBits(b, 128.0), int(35ull * 1000000 * 1343183 / 10000000000ull));
}
