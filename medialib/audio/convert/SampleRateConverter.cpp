#include "audio/convert/SampleRateConverter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "audio/convert/VectorFft.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr int kTableSteps = 4096;
constexpr double kZeroCrossings = 13.0;

double g_sincTable[kTableSteps + 1];
std::once_flag g_sincOnce;
const double kTableScale = double(kTableSteps) / kZeroCrossings;

inline double Kernel(double distance)
{
    const double v = std::fabs(distance) * kTableScale;
    const int i = int(v);
    if (i >= kTableSteps)
        return g_sincTable[kTableSteps];
    return g_sincTable[i] + (g_sincTable[i + 1] - g_sincTable[i]) * (v - double(i));
}

} // namespace

void BuildSincTable()
{
    std::call_once(g_sincOnce, [] {
        g_sincTable[0] = 1.0;
        for (int i = 1; i < kTableSteps; ++i) {
            const double x = kZeroCrossings * i * kPi / kTableSteps;
            const double theta = kPi + i * kPi / kTableSteps;
            const double window = 0.35875 - 0.48829 * std::cos(theta) + 0.14128 * std::cos(2 * theta) -
                                  0.01168 * std::cos(3 * theta);
            g_sincTable[i] = window * std::sin(x) / x;
        }
        g_sincTable[kTableSteps] = g_sincTable[kTableSteps - 1];
    });
}

const double* SincTable()
{
    BuildSincTable();
    return g_sincTable;
}

HRESULT SincInterpolator::Init(double ratio)
{
    if (!(ratio > 0.0) || !std::isfinite(ratio))
        return KU_E_INVALIDARG;
    BuildSincTable();
    m_step = 1.0 / ratio;
    Reset();
    return KU_S_OK;
}

void SincInterpolator::Reset()
{
    m_ring.fill(0.0);
    m_writeIndex = 0;
    m_phase = 0.0;
    m_position = -13.0;
    m_pending = 13;
}

int64_t SincInterpolator::CountInput(int64_t n) const
{
    if (n <= 0)
        return 0;
    int64_t need = m_pending, total = m_pending;
    double p = m_phase, q = m_position;
    for (int64_t k = 0; k + 1 < n; ++k) {
        q += double(need);
        p += m_step;
        need = int64_t(p - q);
        total += need;
    }
    return total;
}

int64_t SincInterpolator::Run(const double* input, int64_t inCount, size_t inStride, double* output,
                              int64_t outCapacity, size_t outStride)
{
    int64_t taken = 0, produced = 0;
    for (;;) {
        while (m_pending > 0) {
            if (taken >= inCount)
                return produced;
            m_writeIndex = (m_writeIndex + kTaps - 1) % kTaps; // newest at the lowest position
            m_ring[size_t(m_writeIndex)] = input[size_t(taken) * inStride];
            ++taken;
            m_position += 1.0;
            --m_pending;
        }
        if (produced >= outCapacity)
            return produced;
        const double offset = 12.0 - (m_phase - m_position);
        double sum = 0.0;
        for (int64_t k = 0; k < kTaps; ++k)
            sum += Kernel(offset - double(k)) * m_ring[size_t((m_writeIndex + k) % kTaps)];
        output[size_t(produced) * outStride] = sum;
        ++produced;
        m_phase += m_step;
        m_pending = int64_t(m_phase - m_position);
    }
}

HRESULT FirChannelState::Init(const double* coefficients, uint64_t taps)
{
    Release();
    uint32_t order = 2;
    while ((uint64_t(1) << order) < 2 * taps - 1)
        ++order;
    if (CreateRealFftDouble(&m_fft, order) < 0)
        return KU_E_FAIL;
    m_fftSize = int32_t(1) << order;
    m_tailLength = int32_t(taps - 1);
    m_spectrum.assign(size_t(m_fftSize), 0.0);
    m_block.assign(size_t(m_fftSize), 0.0);
    m_tail.assign(size_t(m_tailLength), 0.0);
    std::copy(coefficients, coefficients + taps, m_spectrum.begin());
    const HRESULT r = ForwardRealFftDouble(m_fft, m_spectrum.data());
    if (r < 0)
        Release();
    return r;
}

HRESULT FirChannelState::Process(double* samples, uint64_t count, size_t stride)
{
    if (!m_fft)
        return KU_E_FAIL;
    if (m_work.size() < count)
        m_work.resize(count);
    for (uint64_t i = 0; i < count; ++i)
        m_work[i] = samples[i * stride];
    const uint64_t blockLength = uint64_t(m_tailLength) + 1;
    for (uint64_t start = 0; start < count; start += blockLength) {
        const uint64_t m = std::min(count - start, blockLength);
        std::copy(m_work.begin() + int64_t(start), m_work.begin() + int64_t(start + m), m_block.begin());
        std::fill(m_block.begin() + int64_t(m), m_block.end(), 0.0);
        ForwardRealFftDouble(m_fft, m_block.data());
        MultiplySpectraDouble(m_fft, m_block.data(), m_spectrum.data());
        InverseRealFftDouble(m_fft, m_block.data());
        for (int32_t j = 0; j < m_tailLength; ++j)
            m_block[size_t(j)] += m_tail[size_t(j)];
        for (int32_t j = 0; j < m_tailLength; ++j)
            m_tail[size_t(j)] = m_block[size_t(m) + size_t(j)];
        std::copy(m_block.begin(), m_block.begin() + int64_t(m), m_work.begin() + int64_t(start));
    }
    for (uint64_t i = 0; i < count; ++i)
        samples[i * stride] = m_work[i];
    return KU_S_OK;
}

void FirChannelState::Reset()
{
    std::fill(m_block.begin(), m_block.end(), 0.0);
    std::fill(m_tail.begin(), m_tail.end(), 0.0);
}

void FirChannelState::Release()
{
    if (m_fft)
        DestroyRealFftDouble(m_fft);
    m_fft = nullptr;
    m_work.clear();
    m_spectrum.clear();
    m_block.clear();
    m_tail.clear();
}

HRESULT FirFilter::SetCoefficients(const double* coefficients, uint64_t count)
{
    Clear();
    m_coefficients.assign(coefficients, coefficients + count);
    return KU_S_OK;
}

HRESULT FirFilter::EnsureChannels(uint32_t count)
{
    if (m_coefficients.empty())
        return KU_E_FAIL;
    while (m_channels.size() < count) {
        auto state = std::make_unique<FirChannelState>();
        const HRESULT r = state->Init(m_coefficients.data(), m_coefficients.size());
        if (r < 0)
            return r;
        m_channels.push_back(std::move(state));
    }
    return KU_S_OK;
}

HRESULT FirFilter::Filter(double* samples, uint64_t frames, uint32_t channels)
{
    HRESULT r = EnsureChannels(channels);
    if (r < 0)
        return r;
    for (uint32_t c = 0; c < channels; ++c) {
        const HRESULT one = m_channels[c]->Process(samples + c, frames, channels);
        if (one < 0)
            r = one;
    }
    return r;
}

HRESULT FirFilter::FilterChannel(double* samples, uint64_t count, uint32_t channel)
{
    const HRESULT r = EnsureChannels(channel + 1);
    if (r < 0)
        return r;
    return m_channels[channel]->Process(samples, count, 1);
}

void FirFilter::ResetState()
{
    for (auto& state : m_channels)
        state->Reset();
}

void FirFilter::Clear()
{
    m_coefficients.clear();
    m_channels.clear();
}

void ComputeWindow(uint32_t window, double* w, uint64_t count, bool normalise)
{
    const double n = double(count);
    const int64_t half = int64_t(count / 2);
    double factor = 1.0;
    switch (window) {
    case kWindowRectangular:
        for (uint64_t i = 0; i < count; ++i)
            w[i] = 1.0;
        return; // no factor
    case kWindowTriangular: {
        const double slope = double((count - 1) / 2);
        for (int64_t i = 0; i < half; ++i) {
            w[i] = slope > 0 ? double(i) / slope : 1.0;
            w[count - 1 - uint64_t(i)] = w[i];
        }
        if (count % 2)
            w[(count - 1) / 2] = 1.0;
        factor = 2.0;
        break;
    }
    case kWindowHamming:
        for (uint64_t i = 0; i < count; ++i)
            w[i] = 0.54 + 0.46 * std::cos(2 * kPi * (double(i) + 1 - double(half)) / n);
        factor = 1.8518518518518516;
        break;
    case kWindowHann:
        for (uint64_t i = 0; i < count; ++i)
            w[i] = 0.5 + 0.5 * std::cos(2 * kPi * (double(i) + 1 - double(half)) / n);
        factor = 2.0;
        break;
    case kWindowBlackman:
        for (uint64_t i = 0; i < count; ++i)
            w[i] = 0.42 - 0.5 * std::cos(2 * kPi * double(i) / n) + 0.08 * std::cos(4 * kPi * double(i) / n);
        factor = 2.380952380952381;
        break;
    case kWindowBlackmanHarris:
        for (uint64_t i = 0; i < count; ++i)
            w[i] = 0.35875 - 0.48829 * std::cos(2 * kPi * double(i) / n) + 0.14128 * std::cos(4 * kPi * double(i) / n) -
                   0.01168 * std::cos(6 * kPi * double(i) / n);
        factor = 2.787456445993031;
        break;
    default:
        return; // writes nothing
    }
    if (normalise)
        for (uint64_t i = 0; i < count; ++i)
            w[i] *= factor;
}

HRESULT FirFilterDesign(FirFilter& filter, uint32_t type, uint32_t window, uint64_t taps, double c1, double c2)
{
    if (type > kBandStop || taps < 127 || taps > 65535 || taps % 2 == 0 || window > kWindowBlackmanHarris)
        return KU_E_INVALIDARG;
    if (c1 < 0.000001 || c1 > 0.5)
        return KU_E_INVALIDARG;
    if (type == kBandPass || type == kBandStop) {
        if (c2 < 0.000001 || c2 > 0.5)
            return KU_E_INVALIDARG;
        if (c1 > c2)
            std::swap(c1, c2);
    }
    std::vector<double> h(taps), w(taps);
    const uint64_t m = taps / 2;
    switch (type) {
    case kLowPass: h[m] = 2 * c1; break;
    case kHighPass: h[m] = 1 - 2 * c1; break;
    case kBandPass: h[m] = 2 * (c2 - c1); break;
    default: h[m] = 1 - 2 * (c2 - c1); break;
    }
    for (uint64_t k = 1; k <= m; ++k) {
        const double pk = kPi * double(k);
        double v = 0;
        switch (type) {
        case kLowPass: v = std::sin(2 * kPi * c1 * double(k)) / pk; break;
        case kHighPass: v = -std::sin(2 * kPi * c1 * double(k)) / pk; break;
        case kBandPass: v = (std::sin(2 * kPi * c2 * double(k)) - std::sin(2 * kPi * c1 * double(k))) / pk; break;
        default: v = -(std::sin(2 * kPi * c2 * double(k)) - std::sin(2 * kPi * c1 * double(k))) / pk; break;
        }
        h[m + k] = v;
        h[m - k] = v;
    }
    ComputeWindow(window, w.data(), taps, false);
    for (uint64_t i = 0; i < taps; ++i)
        h[i] *= w[i];
    return filter.SetCoefficients(h.data(), taps);
}

HRESULT SampleRateConverter::SetRatio(double ratio)
{
    if (ratio == m_ratio)
        return KU_S_FALSE;
    if (!(ratio > 0.0) || !std::isfinite(ratio))
        return KU_E_INVALIDARG;
    const double cutoff = ratio < 1.0 ? 0.95 * ratio * 0.5 : 0.95 * 0.5 / ratio;
    const HRESULT r = FirFilterDesign(m_filter, kLowPass, kWindowBlackmanHarris, kFilterTaps, cutoff, 0.0);
    if (r >= 0) {
        m_ratio = ratio;
        m_delayToDrop = kFilterDelay;
    }
    for (auto& interpolator : m_interpolators)
        interpolator->Init(m_ratio);
    return r;
}

void SampleRateConverter::Reset(bool clearFilter)
{
    m_inputTotal = m_outputTotal = 0;
    m_cachedInput = m_cachedOutput = 0;
    for (auto& interpolator : m_interpolators)
        interpolator->Reset();
    if (clearFilter) {
        m_filter.ResetState();
        if (m_ratio != 1.0)
            m_delayToDrop = kFilterDelay;
    }
}

HRESULT SampleRateConverter::EnsureInterpolators(uint32_t channels)
{
    while (m_interpolators.size() < channels) {
        auto interpolator = std::make_unique<SincInterpolator>();
        const HRESULT r = interpolator->Init(m_ratio);
        if (r < 0)
            return r;
        m_interpolators.push_back(std::move(interpolator));
    }
    return KU_S_OK;
}

int64_t SampleRateConverter::InputFramesFor(int64_t outputFrames)
{
    if (EnsureInterpolators(1) < 0)
        return 0;
    int64_t result;
    if (m_ratio < 1.0) {
        result = m_interpolators[0]->CountInput(outputFrames) + m_delayToDrop;
        m_cachedOutput = outputFrames;
    } else {
        result = m_interpolators[0]->CountInput(outputFrames + m_delayToDrop);
        m_cachedOutput = outputFrames + m_delayToDrop;
    }
    m_cachedInput = result;
    return result;
}

HRESULT SampleRateConverter::Process(std::vector<double>& samples, uint32_t channels, int64_t& frames)
{
    if (channels == 0 || frames < 0 || samples.size() < size_t(frames) * channels)
        return KU_E_INVALIDARG;
    m_inputTotal += frames;
    if (m_ratio == 1.0) {
        m_outputTotal += frames;
        return KU_S_OK;
    }
    HRESULT r = EnsureInterpolators(channels);
    if (r < 0)
        return r;
    int64_t inputFrames = frames;
    size_t inputOffset = 0;
    if (m_ratio < 1.0) {
        r = m_filter.Filter(samples.data(), uint64_t(inputFrames), channels);
        if (r < 0)
            return r;
        const int64_t drop = std::min(m_delayToDrop, inputFrames);
        m_delayToDrop -= drop;
        inputFrames -= drop;
        inputOffset = size_t(drop) * channels;
    }
    // Room for every output the input allows (the interpolators never
    // stop short of their input).
    const int64_t capacity = int64_t(double(inputFrames) * m_ratio) + 2;
    m_output.assign(size_t(capacity) * channels, 0.0);
    int64_t produced = 0;
    for (uint32_t c = 0; c < channels; ++c)
        produced = m_interpolators[c]->Run(samples.data() + inputOffset + c, inputFrames, channels,
                                           m_output.data() + c, capacity, channels);
    size_t outputOffset = 0;
    if (m_ratio > 1.0) {
        r = m_filter.Filter(m_output.data(), uint64_t(produced), channels);
        if (r < 0)
            return r;
        const int64_t drop = std::min(m_delayToDrop, produced);
        m_delayToDrop -= drop;
        produced -= drop;
        outputOffset = size_t(drop) * channels;
    }
    samples.assign(m_output.begin() + int64_t(outputOffset),
                   m_output.begin() + int64_t(outputOffset + size_t(produced) * channels));
    frames = produced;
    m_outputTotal += produced;
    return KU_S_OK;
}
