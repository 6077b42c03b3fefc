// Sample-rate conversion of interleaved double samples: a 25-tap windowed
// sinc interpolator per channel, with a 511-tap low-pass before it when the
// rate goes down (anti-aliasing) or after it when it goes up (anti-imaging).
// The filter's 255-frame delay is dropped so that output and input align.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "fileio/KuResultCodes.h"

struct RealFftDouble;

// The process-wide kernel table (4097 values over 13 zero crossings).
void BuildSincTable();
const double* SincTable();

class SincInterpolator
{
public:
    static constexpr int64_t kTaps = 25;

    HRESULT Init(double ratio);
    void Reset();
    // Input samples the next n outputs take in.
    int64_t CountInput(int64_t n) const;
    // Takes every input sample it can and writes at most outCapacity
    // outputs; returns the outputs written.
    int64_t Run(const double* input, int64_t inCount, size_t inStride, double* output, int64_t outCapacity,
                size_t outStride);

private:
    std::array<double, kTaps> m_ring{};
    int64_t m_pending = 13;
    int64_t m_writeIndex = 0;
    double m_phase = 0.0;
    double m_step = 1.0;
    double m_position = -13.0;
};

// One channel's overlap-add state of a FIR filter.
class FirChannelState
{
public:
    ~FirChannelState() { Release(); }
    HRESULT Init(const double* coefficients, uint64_t taps);
    HRESULT Process(double* samples, uint64_t count, size_t stride);
    void Reset();
    void Release();

private:
    std::vector<double> m_work;
    RealFftDouble* m_fft = nullptr;
    int32_t m_fftSize = 0;
    std::vector<double> m_spectrum;
    std::vector<double> m_block;
    std::vector<double> m_tail;
    int32_t m_tailLength = 0;
};

class FirFilter
{
public:
    HRESULT SetCoefficients(const double* coefficients, uint64_t count);
    // Filters every channel of frames x channels interleaved samples in place.
    HRESULT Filter(double* samples, uint64_t frames, uint32_t channels);
    HRESULT FilterChannel(double* samples, uint64_t count, uint32_t channel);
    void ResetState();
    void Clear();
    const std::vector<double>& Coefficients() const { return m_coefficients; }

private:
    HRESULT EnsureChannels(uint32_t count);

    std::vector<double> m_coefficients;
    std::vector<std::unique_ptr<FirChannelState>> m_channels;
};

enum FirFilterType : uint32_t { kLowPass = 0, kHighPass = 1, kBandPass = 2, kBandStop = 3 };
enum FirWindow : uint32_t {
    kWindowRectangular = 0,
    kWindowTriangular = 1,
    kWindowHamming = 2,
    kWindowHann = 3,
    kWindowBlackman = 4,
    kWindowBlackmanHarris = 5,
};

// Cut-offs relative to the filter's sample rate (0.5 is Nyquist). An even
// tap count is refused (E_INVALIDARG): the design is symmetric about a
// centre tap.
HRESULT FirFilterDesign(FirFilter& filter, uint32_t type, uint32_t window, uint64_t taps, double cutoff,
                        double cutoff2);
void ComputeWindow(uint32_t window, double* values, uint64_t count, bool normalise);

class SampleRateConverter
{
public:
    static constexpr uint64_t kFilterTaps = 511;
    static constexpr int64_t kFilterDelay = 255;

    // S_FALSE when unchanged; otherwise the filter design's result.
    HRESULT SetRatio(double ratio);
    double Ratio() const { return m_ratio; }
    void Reset(bool clearFilter);
    int64_t InputFramesFor(int64_t outputFrames);
    // Converts frames x channels interleaved samples in place; frames
    // becomes the number of output frames.
    HRESULT Process(std::vector<double>& samples, uint32_t channels, int64_t& frames);
    const FirFilter& Filter() const { return m_filter; }

private:
    HRESULT EnsureInterpolators(uint32_t channels);

    double m_ratio = 1.0;
    int64_t m_inputTotal = 0;
    int64_t m_outputTotal = 0;
    int64_t m_cachedInput = 0;
    int64_t m_cachedOutput = 0;
    FirFilter m_filter;
    int64_t m_delayToDrop = 0;
    std::vector<double> m_output;
    std::vector<std::unique_ptr<SincInterpolator>> m_interpolators;
};
