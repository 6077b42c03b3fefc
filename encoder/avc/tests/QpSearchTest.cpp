// The fixed-size QP search by trial encoding, against a simulated encoder.
#include <gtest/gtest.h>

#include <cmath>

#include "MpxRcQpSearch.h"

using namespace tvcore;

namespace {

// Bits of a picture at a QP: a power law of the quantiser step.
int SimulatedBits(double scale, double exponent, int qp)
{
    return int(scale / std::pow(0.625 * std::pow(2.0, qp / 6.0), exponent));
}

struct QpSearch : ::testing::Test {
    MpxRcQpSearch s;
    void SetUp() override
    {
        s.Init();
        s.Setup(0, 2, 1920, 472576, 0);
    }
    // Codes one picture from a first QP; returns the QP whose encode is kept
    // and counts the trials.
    int Code(double scale, double exponent, int firstQp, int& trials, int& keptBits)
    {
        s.BeginPicture(0, 0);
        int qp = firstQp, prevQp = firstQp, prevBits = 0;
        for (trials = 1; trials <= 52; ++trials) {
            const int b = SimulatedBits(scale, exponent, qp);
            int next = 0, nextModel = 0;
            const int r = s.NextQp(0, qp, qp, 0, b, next, nextModel, 0, 0);
            if (r == 0) {
                keptBits = b;
                return qp;
            }
            if (r == 2) {
                keptBits = prevBits;
                return prevQp;
            }
            prevQp = qp, prevBits = b;
            qp = next;
        }
        return 999;
    }
};

} // namespace

TEST_F(QpSearch, ConvergesUnderTheTarget)
{
    const int u = 472576 * 8;
    struct Case {
        double scale, exponent;
        int firstQp;
    } cases[] = {
        {4e7, 1.0, 20}, {4e7, 1.3, 30}, {1.5e8, 1.1, 0}, {6e6, 0.8, 10}, {4e7, 1.0, -12},
    };
    for (const Case& k : cases) {
        int trials = 0, kept = 0;
        const int qp = Code(k.scale, k.exponent, k.firstQp, trials, kept);
        ASSERT_NE(qp, 999) << k.scale;
        EXPECT_LE(trials, 8) << k.scale << " " << k.exponent;
        EXPECT_LT(kept, u) << k.scale << " " << k.exponent;
        // One QP lower would no longer fit (or the range ends).
        if (qp > -12) {
            EXPECT_GE(SimulatedBits(k.scale, k.exponent, qp - 1), int(0.95 * u)) << k.scale << " " << k.exponent;
        }
    }
}

TEST_F(QpSearch, FinishingRules)
{
    const int u = 472576 * 8;
    int next = 0, nextModel = 0;
    // A first trial within [0.95 u, u) is the result; nothing rotates.
    s.BeginPicture(0, 0);
    EXPECT_EQ(s.NextQp(0, 20, 20, 0, u - 10, next, nextModel, 0, 0), 0);
    EXPECT_EQ(s.status, MpxRcQpSearch::kFinish);
    EXPECT_EQ(s.qp[1][0], MpxRcQpSearch::kEmpty);
    // Under the target at QP -12: nothing lower to try.
    s.BeginPicture(0, 0);
    EXPECT_EQ(s.NextQp(0, -12, -12, 0, 1000, next, nextModel, 0, 0), 0);
    // A QP tried before finishes with the current encode; the row moves down.
    s.BeginPicture(0, 0);
    ASSERT_EQ(s.NextQp(0, 30, 30, 0, u * 2, next, nextModel, 0, 0), 1);
    EXPECT_EQ(s.NextQp(0, 30, 30, 0, u * 2, next, nextModel, 0, 0), 0);
    EXPECT_EQ(s.qp[1][0], 30);
}

TEST_F(QpSearch, ReserveByWidthAndTarget)
{
    for (int width : {1440, 1920, 2048, 3840, 4096, 1280, 720}) {
        s.Setup(0, 2, width, 1000, 0);
        EXPECT_EQ(s.reserveBytes, width >= 1440 ? 9216 : 5120) << width;
    }
    s.Setup(0, 2, 1920, 1000, 0);
    EXPECT_EQ(s.AdjustTarget(100, 1250297.0 * 3), 3000u);
    EXPECT_EQ(s.AdjustTarget(5000, 1250297.0 * 3), 5000u);
}

TEST_F(QpSearch, SizeCorrection)
{
    s.Setup(0, 2, 1920, 1000, 0);
    int out = -99;
    // Under the size: remembered as the best fit, one QP lower predicted
    // (1.2 x 900 / 1000 of step 2^(30/6): QP 29).
    EXPECT_EQ(s.CorrectSize(30, 1e8, 900, 1, out), 1);
    EXPECT_EQ(out, 29);
    EXPECT_EQ(s.bestQp, 30);
    // Then over: back one below the fit... unless that is the QP just tried.
    EXPECT_EQ(s.CorrectSize(29, 1e8, 1100, 2, out), 1);
    EXPECT_EQ(out, 30);
    EXPECT_EQ(s.correctionDone, 1);
    EXPECT_EQ(s.CorrectSize(30, 1e8, 900, 3, out), 0); // the correction ended: reset
    EXPECT_EQ(s.bestQp, 52);
    // A 10-bit fit at a negative QP stays a fit.
    EXPECT_EQ(s.CorrectSize(-5, 1e8, 990, 1, out), 1);
    EXPECT_EQ(s.bestQp, -5);
}

TEST_F(QpSearch, PredictionFromTheRecordedTrial)
{
    const int u = 472576 * 8;
    s.BeginPicture(0, 0);
    // Two trials on the line bits = 4e7 / step: the partner gives the slope -1.
    s.RecordTrial(0, 20, 0, SimulatedBits(4e7, 1.0, 20));
    s.trialCount = 1;
    s.RecordTrial(0, 26, 0, SimulatedBits(4e7, 1.0, 26));
    int qp = 0, model = 0;
    s.PredictQp(qp, model, 26, 0, 0);
    // 0.95 u = 4e7 / (0.625 x 2^(G/6)): G = 6 log2(4e7 / (0.625 x 0.95 u)).
    const int expected = int(std::floor(6 * std::log2(4e7 / (0.625 * 0.95 * u)) + 0.5));
    EXPECT_EQ(model, expected);
    EXPECT_EQ(s.status, MpxRcQpSearch::kContinue);
    EXPECT_EQ(s.qp[0][2], expected);
    // The prediction equal to the QP in use ends the search.
    s.PredictQp(qp, model, expected, 0, 0);
    EXPECT_EQ(s.status, MpxRcQpSearch::kFinish);
}
