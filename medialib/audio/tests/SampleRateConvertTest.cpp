#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio/convert/SampleRateConverter.h"
#include "audio/convert/VectorFft.h"

namespace {

std::vector<double> Sine(int64_t frames, double frequency, double rate, uint32_t channels = 1)
{
    std::vector<double> v(size_t(frames) * channels);
    for (int64_t i = 0; i < frames; ++i)
        for (uint32_t c = 0; c < channels; ++c)
            v[size_t(i) * channels + c] = 0.5 * std::sin(2 * M_PI * frequency * double(i) / rate + c);
    return v;
}

} // namespace

TEST(RealFft, ImpulseRoundTripAndConvolution)
{
    RealFftDouble* fft = nullptr;
    EXPECT_EQ(CreateRealFftDouble(&fft, 0), KU_E_FAIL);
    EXPECT_EQ(fft, nullptr);
    ASSERT_EQ(CreateRealFftDouble(&fft, 4), KU_S_OK);
    std::vector<double> impulse(16, 0.0);
    impulse[0] = 1.0;
    ASSERT_EQ(ForwardRealFftDouble(fft, impulse.data()), KU_S_OK);
    for (double v : {impulse[0], impulse[1], impulse[2], impulse[14]})
        EXPECT_NEAR(v, 1.0, 1e-12);
    EXPECT_NEAR(impulse[3], 0.0, 1e-12);

    std::vector<double> x = {3, -1, 4, 1, -5, 9, 2, -6, 5, 3, -5, 8, 9, -7, 9, 3};
    std::vector<double> spectrum = x;
    ForwardRealFftDouble(fft, spectrum.data());
    std::vector<double> same = spectrum;
    MultiplySpectraDouble(fft, same.data(), impulse.data());
    for (size_t i = 0; i < 16; ++i)
        EXPECT_NEAR(same[i], spectrum[i], 1e-9);
    InverseRealFftDouble(fft, spectrum.data());
    for (size_t i = 0; i < 16; ++i)
        EXPECT_NEAR(spectrum[i], x[i], 1e-9);

    // A shifted impulse as kernel rotates the input by one (circular).
    std::vector<double> shift(16, 0.0), rotated = x;
    shift[1] = 1.0;
    ForwardRealFftDouble(fft, shift.data());
    ForwardRealFftDouble(fft, rotated.data());
    MultiplySpectraDouble(fft, rotated.data(), shift.data());
    InverseRealFftDouble(fft, rotated.data());
    for (size_t i = 0; i < 16; ++i)
        EXPECT_NEAR(rotated[(i + 1) % 16], x[i], 1e-9);

    std::vector<double> magnitudes(8);
    spectrum = x;
    ForwardRealFftDouble(fft, spectrum.data());
    MagnitudesRealFftDouble(fft, spectrum.data(), magnitudes.data());
    EXPECT_EQ(spectrum[1], 0.0);
    EXPECT_NEAR(magnitudes[0], 32.0, 1e-9); // |sum of x|
    DestroyRealFftDouble(fft);

    float values[4] = {1, 2, 3, 4};
    const float gain = 2;
    EXPECT_EQ(ScaleFloatSamples(values, 1, 0, &gain), KU_E_FAIL);
    EXPECT_EQ(ScaleFloatSamples(values, 2, 0, &gain), KU_S_OK);
    EXPECT_EQ(ScaleFloatSamples(values, 2, 2, &gain), KU_S_OK);
    EXPECT_EQ(values[0], 2);
    EXPECT_EQ(values[1], 2);
    EXPECT_EQ(values[2], 6);
}

TEST(FirFilterDesign, RefusesBadArgumentsAndBuildsWindowedSinc)
{
    FirFilter filter;
    EXPECT_EQ(FirFilterDesign(filter, 0, 5, 126, 0.25, 0), KU_E_INVALIDARG);
    EXPECT_EQ(FirFilterDesign(filter, 0, 5, 65536, 0.25, 0), KU_E_INVALIDARG);
    EXPECT_EQ(FirFilterDesign(filter, 0, 5, 511, 0.6, 0), KU_E_INVALIDARG);
    EXPECT_EQ(FirFilterDesign(filter, 4, 5, 511, 0.25, 0), KU_E_INVALIDARG);
    EXPECT_TRUE(filter.Coefficients().empty());

    ASSERT_EQ(FirFilterDesign(filter, kLowPass, kWindowRectangular, 127, 0.25, 0), KU_S_OK);
    const auto& h = filter.Coefficients();
    ASSERT_EQ(h.size(), 127u);
    EXPECT_DOUBLE_EQ(h[63], 0.5);
    EXPECT_NEAR(h[61], 0.0, 1e-15);
    EXPECT_NEAR(h[65], 0.0, 1e-15);
    EXPECT_NEAR(h[64], 1.0 / M_PI, 1e-15);

    FirFilter swapped, ordered;
    ASSERT_EQ(FirFilterDesign(swapped, kBandPass, kWindowHann, 255, 0.3, 0.1), KU_S_OK);
    ASSERT_EQ(FirFilterDesign(ordered, kBandPass, kWindowHann, 255, 0.1, 0.3), KU_S_OK);
    EXPECT_EQ(swapped.Coefficients(), ordered.Coefficients());

    double w[5];
    ComputeWindow(kWindowTriangular, w, 5, false);
    const double triangle[5] = {0, 0.5, 1.0, 0.5, 0};
    for (int i = 0; i < 5; ++i)
        EXPECT_DOUBLE_EQ(w[i], triangle[i]);
    ComputeWindow(kWindowRectangular, w, 5, true);
    for (double v : w)
        EXPECT_EQ(v, 1.0);
}

TEST(FirFilter, ImpulseGivesTheTapsWhateverTheBlockSizes)
{
    FirFilter design;
    ASSERT_EQ(FirFilterDesign(design, kLowPass, kWindowBlackmanHarris, 511, 0.2, 0), KU_S_OK);
    const std::vector<double> taps = design.Coefficients();
    for (uint64_t block : {uint64_t(1), uint64_t(100), uint64_t(10000)}) {
        FirFilter filter;
        filter.SetCoefficients(taps.data(), taps.size());
        std::vector<double> signal(1200, 0.0);
        signal[0] = 1.0;
        for (uint64_t start = 0; start < signal.size(); start += block)
            ASSERT_EQ(filter.FilterChannel(signal.data() + start, std::min<uint64_t>(block, signal.size() - start), 0),
                      KU_S_OK);
        for (size_t i = 0; i < signal.size(); ++i)
            ASSERT_NEAR(signal[i], i < taps.size() ? taps[i] : 0.0, 1e-12) << "block " << block << " at " << i;
    }
}

TEST(SincInterpolator, TableAndInputCounts)
{
    const double* t = SincTable();
    EXPECT_EQ(t[0], 1.0);
    EXPECT_GT(t[315], 0.0);
    EXPECT_LT(t[316], 0.0);
    EXPECT_EQ(t[4096], t[4095]);

    SincInterpolator same;
    ASSERT_EQ(same.Init(1.0), KU_S_OK);
    EXPECT_EQ(same.CountInput(1), 13);
    EXPECT_EQ(same.CountInput(10), 22);
    SincInterpolator half;
    half.Init(0.5);
    EXPECT_EQ(half.CountInput(3), 13 + 2 + 2);

    // At ratio 1 the output is the input: the kernel is 1 at 0 and 0 at
    // every other whole distance.
    std::vector<double> in = {0.1, -0.2, 0.3, 0.4, -0.5, 0.6, 0.7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    std::vector<double> out(20, 9.0);
    const int64_t produced = same.Run(in.data(), int64_t(in.size()), 1, out.data(), 20, 1);
    ASSERT_EQ(produced, 8);
    for (int i = 0; i < 7; ++i)
        EXPECT_NEAR(out[size_t(i)], in[size_t(i)], 1e-6); // the table is read between its steps
}

TEST(SampleRateConverter, RatioDesignsTheFilterAndDropsItsDelay)
{
    SampleRateConverter converter;
    EXPECT_EQ(converter.SetRatio(1.0), KU_S_FALSE);
    EXPECT_TRUE(converter.Filter().Coefficients().empty());

    FirFilter expected;
    FirFilterDesign(expected, kLowPass, kWindowBlackmanHarris, 511, 0.2375, 0);
    ASSERT_EQ(converter.SetRatio(0.5), KU_S_OK);
    EXPECT_EQ(converter.Filter().Coefficients(), expected.Coefficients());
    SampleRateConverter up;
    ASSERT_EQ(up.SetRatio(2.0), KU_S_OK);
    EXPECT_EQ(up.Filter().Coefficients(), expected.Coefficients());

    SampleRateConverter down;
    ASSERT_EQ(down.SetRatio(44100.0 / 48000.0), KU_S_OK);
    EXPECT_EQ(down.InputFramesFor(0), 255);
    std::vector<double> block(200, 0.25);
    int64_t frames = 200;
    ASSERT_EQ(down.Process(block, 1, frames), KU_S_OK);
    EXPECT_EQ(frames, 0);
}

TEST(SampleRateConverter, SinesKeepTheirAmplitudeAndPhase)
{
    struct Case
    {
        double from, to, frequency;
    };
    for (const Case& c : {Case{48000, 44100, 1000}, Case{44100, 48000, 3000}, Case{48000, 32000, 440}}) {
        SampleRateConverter converter;
        ASSERT_GE(converter.SetRatio(c.to / c.from), 0);
        const int64_t inFrames = int64_t(c.from); // one second in blocks of 4800
        std::vector<double> source = Sine(inFrames, c.frequency, c.from, 2);
        std::vector<double> out;
        for (int64_t start = 0; start < inFrames; start += 4800) {
            int64_t frames = std::min<int64_t>(4800, inFrames - start);
            std::vector<double> block(source.begin() + start * 2, source.begin() + (start + frames) * 2);
            ASSERT_EQ(converter.Process(block, 2, frames), KU_S_OK);
            out.insert(out.end(), block.begin(), block.begin() + frames * 2);
        }
        const int64_t outFrames = int64_t(out.size() / 2);
        EXPECT_NEAR(double(outFrames), c.to - 300 * c.to / c.from, 300) << c.from << " -> " << c.to;
        std::vector<double> ideal = Sine(outFrames, c.frequency, c.to, 2);
        double worst = 0;
        for (int64_t i = 100; i < outFrames - 100; ++i) // away from the start-up edge
            for (int ch = 0; ch < 2; ++ch)
                worst = std::max(worst, std::fabs(out[size_t(i * 2 + ch)] - ideal[size_t(i * 2 + ch)]));
        EXPECT_LT(worst, 2e-3) << c.from << " -> " << c.to;
    }
}
