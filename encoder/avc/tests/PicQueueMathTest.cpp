// The picture queue from both ends and the encoder's own log, exp and pow.
#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "MpxMath.h"
#include "MpxPicQueue.h"

using namespace tvcore;

TEST(PicQueue, BothEndsAndAFullQueueRefusesWithoutOverwriting)
{
    int a = 0, b = 0, c = 0, d = 0, e = 0;
    MpxPicQueue<int> q;
    q.Reset(4);
    EXPECT_EQ(1, q.Push(&a));
    EXPECT_EQ(1, q.Push(&b));
    EXPECT_EQ(1, q.Push(&c));
    EXPECT_EQ(&a, q.Pop());
    EXPECT_EQ(1, q.PushFront(&d));
    EXPECT_EQ(&d, q.At(0));
    EXPECT_EQ(&b, q.At(1));
    EXPECT_EQ(&c, q.PopBack());
    EXPECT_EQ(2, q.count);
    // Fill to capacity across the wrap; the next pushes at either end are
    // refused, the oldest entry stays and the status says so.
    EXPECT_EQ(1, q.Push(&e));
    EXPECT_EQ(1, q.Push(&a));
    EXPECT_EQ(0u, q.status);
    EXPECT_EQ(0, q.Push(&c));
    EXPECT_EQ(0, q.PushFront(&c));
    EXPECT_EQ(kPicQueueOverflow, q.status);
    EXPECT_EQ(4, q.count);
    const int* expected[] = {&d, &b, &e, &a};
    for (const int* p : expected)
        EXPECT_EQ(p, q.Pop());
    EXPECT_EQ(nullptr, q.Pop());
    EXPECT_EQ(nullptr, q.PopBack());
    EXPECT_EQ(nullptr, q.At(4));
    EXPECT_EQ(nullptr, q.At(-1));
    // A queue that was never given storage takes nothing.
    MpxPicQueue<int> none;
    EXPECT_EQ(0, none.Push(&a));
    EXPECT_EQ(0, none.count);
}

TEST(MpxMath, ExactValuesAndTheRangeLimits)
{
    struct Case {
        double got, expected;
    };
    const Case cases[] = {
        {MpxExp(0), 1.0},           {MpxExp(10000.5), 0.0},         {MpxExp(-10000.5), 0.0},
        {MpxExp(800), 0.0},         {MpxExp(-800), 0.0},            {MpxPow(2, 0), 1.0},
        {MpxLog(1), 0.0},           {MpxLog(2), 0.6931471805599453}, {MpxPow(1, 12.5), 1.0},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i)
        EXPECT_EQ(cases[i].expected, cases[i].got) << "case " << i;
}

TEST(MpxMath, AgreesWithTheLibraryOverTheRangesTheCallersUse)
{
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> logs(-40, 40), exps(-700, 700), qps(-12, 51);
    for (int i = 0; i < 20000; ++i) {
        const double x = std::exp(logs(rng));
        ASSERT_NEAR(std::log(x), MpxLog(x), 1e-13 * std::max(1.0, std::fabs(std::log(x)))) << x;
        const double v = exps(rng);
        ASSERT_NEAR(1.0, MpxExp(v) / std::exp(v), 1e-13) << v;
        // The quantiser step ratio of a QP.
        const double qp = qps(rng);
        ASSERT_NEAR(1.0, MpxPow(2, qp / 6) / std::pow(2, qp / 6), 1e-13) << qp;
    }
}
