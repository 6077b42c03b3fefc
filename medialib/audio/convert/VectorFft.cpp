#include "audio/convert/VectorFft.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <new>
#include <vector>

template <class T>
struct RealFft
{
    uint32_t order = 0;
    size_t size = 0;
    std::vector<std::complex<double>> twiddles; // N/2 roots of unity
    std::vector<size_t> bitReverse;
    std::vector<std::complex<double>> work;
};

struct RealFftDouble : RealFft<double> {};
struct RealFftFloat : RealFft<float> {};

namespace {

template <class R>
HRESULT Create(R** out, uint32_t order)
{
    if (!out)
        return KU_E_FAIL;
    *out = nullptr;
    if (order < 1 || order > 24)
        return KU_E_FAIL;
    R* r = new (std::nothrow) R();
    if (!r)
        return KU_E_FAIL;
    r->order = order;
    r->size = size_t(1) << order;
    const size_t n = r->size;
    r->twiddles.resize(n / 2);
    for (size_t k = 0; k < n / 2; ++k)
        r->twiddles[k] = std::polar(1.0, -2.0 * M_PI * double(k) / double(n));
    r->bitReverse.resize(n);
    for (size_t i = 0; i < n; ++i) {
        size_t v = 0;
        for (uint32_t b = 0; b < order; ++b)
            v |= ((i >> b) & 1) << (order - 1 - b);
        r->bitReverse[i] = v;
    }
    r->work.resize(n);
    *out = r;
    return KU_S_OK;
}

// In-place radix-2 transform of r->work; inverse uses conjugate twiddles.
template <class R>
void Transform(R* r, bool inverse)
{
    auto& a = r->work;
    const size_t n = r->size;
    for (size_t i = 0; i < n; ++i)
        if (i < r->bitReverse[i])
            std::swap(a[i], a[r->bitReverse[i]]);
    for (size_t len = 2; len <= n; len <<= 1) {
        const size_t half = len / 2, step = n / len;
        for (size_t i = 0; i < n; i += len) {
            for (size_t j = 0; j < half; ++j) {
                std::complex<double> w = r->twiddles[j * step];
                if (inverse)
                    w = std::conj(w);
                const std::complex<double> u = a[i + j], v = a[i + j + half] * w;
                a[i + j] = u + v;
                a[i + j + half] = u - v;
            }
        }
    }
}

template <class R, class T>
HRESULT Forward(R* r, T* data)
{
    if (!r || !data)
        return KU_E_FAIL;
    const size_t n = r->size;
    for (size_t i = 0; i < n; ++i)
        r->work[i] = std::complex<double>(double(data[i]), 0.0);
    Transform(r, false);
    data[0] = T(r->work[0].real());
    data[1] = T(r->work[n / 2].real());
    for (size_t k = 1; k < n / 2; ++k) {
        data[2 * k] = T(r->work[k].real());
        data[2 * k + 1] = T(r->work[k].imag());
    }
    return KU_S_OK;
}

template <class R, class T>
HRESULT Inverse(R* r, T* data)
{
    if (!r || !data)
        return KU_E_FAIL;
    const size_t n = r->size;
    r->work[0] = std::complex<double>(double(data[0]), 0.0);
    r->work[n / 2] = std::complex<double>(double(data[1]), 0.0);
    for (size_t k = 1; k < n / 2; ++k) {
        const std::complex<double> bin{double(data[2 * k]), double(data[2 * k + 1])};
        r->work[k] = bin;
        r->work[n - k] = std::conj(bin);
    }
    Transform(r, true);
    for (size_t i = 0; i < n; ++i)
        data[i] = T(r->work[i].real() / double(n));
    return KU_S_OK;
}

template <class R, class T>
HRESULT Multiply(R* r, T* a, const T* b)
{
    if (!r || !a || !b)
        return KU_E_FAIL;
    const size_t n = r->size;
    a[0] *= b[0];
    a[1] *= b[1];
    for (size_t k = 2; k + 1 < n; k += 2) {
        const T re = a[k] * b[k] - a[k + 1] * b[k + 1];
        const T im = a[k] * b[k + 1] + a[k + 1] * b[k];
        a[k] = re;
        a[k + 1] = im;
    }
    return KU_S_OK;
}

template <class R, class T>
HRESULT Magnitudes(R* r, T* spectrum, T* magnitudes)
{
    if (!r || !spectrum || !magnitudes)
        return KU_E_FAIL;
    spectrum[1] = 0;
    magnitudes[0] = std::fabs(spectrum[0]);
    for (size_t k = 1; k < r->size / 2; ++k)
        magnitudes[k] = std::sqrt(spectrum[2 * k] * spectrum[2 * k] + spectrum[2 * k + 1] * spectrum[2 * k + 1]);
    return KU_S_OK;
}

template <class T>
HRESULT Scale(T* values, int32_t stride, int32_t count, const T* gain)
{
    if (stride == 1) {
        if (!values || !gain || count <= 0)
            return KU_E_FAIL;
        for (int32_t i = 0; i < count; ++i)
            values[i] *= *gain;
        return KU_S_OK;
    }
    const int32_t end = stride * count;
    for (int32_t p = 0; p < end; p += stride)
        values[p] *= *gain;
    return KU_S_OK;
}

template <class E>
HRESULT Reverse(void* data, int32_t count)
{
    if (!data || count <= 0)
        return KU_E_FAIL;
    E* e = static_cast<E*>(data);
    std::reverse(e, e + count);
    return KU_S_OK;
}

} // namespace

HRESULT CreateRealFftDouble(RealFftDouble** record, uint32_t order) { return Create(record, order); }
HRESULT DestroyRealFftDouble(RealFftDouble* record)
{
    delete record;
    return KU_S_OK;
}
HRESULT ForwardRealFftDouble(RealFftDouble* record, double* data) { return Forward(record, data); }
HRESULT InverseRealFftDouble(RealFftDouble* record, double* data) { return Inverse(record, data); }
HRESULT MultiplySpectraDouble(RealFftDouble* record, double* a, const double* b) { return Multiply(record, a, b); }
HRESULT MagnitudesRealFftDouble(RealFftDouble* record, double* s, double* m) { return Magnitudes(record, s, m); }

HRESULT CreateRealFftFloat(RealFftFloat** record, uint32_t order) { return Create(record, order); }
HRESULT DestroyRealFftFloat(RealFftFloat* record)
{
    delete record;
    return KU_S_OK;
}
HRESULT ForwardRealFftFloat(RealFftFloat* record, float* data) { return Forward(record, data); }
HRESULT InverseRealFftFloat(RealFftFloat* record, float* data) { return Inverse(record, data); }
HRESULT MultiplySpectraFloat(RealFftFloat* record, float* a, const float* b) { return Multiply(record, a, b); }
HRESULT MagnitudesRealFftFloat(RealFftFloat* record, float* s, float* m) { return Magnitudes(record, s, m); }

HRESULT ScaleFloatSamples(float* values, int32_t stride, int32_t count, const float* gain)
{
    return Scale(values, stride, count, gain);
}
HRESULT ScaleDoubleSamples(double* values, int32_t stride, int32_t count, const double* gain)
{
    return Scale(values, stride, count, gain);
}

HRESULT Reverse8BitElements(void* data, int32_t count) { return Reverse<uint8_t>(data, count); }
HRESULT Reverse16BitElements(void* data, int32_t count) { return Reverse<uint16_t>(data, count); }
HRESULT Reverse32BitElements(void* data, int32_t count) { return Reverse<uint32_t>(data, count); }
HRESULT Reverse64BitElements(void* data, int32_t count) { return Reverse<uint64_t>(data, count); }

HRESULT InitVectorDispatch() { return KU_S_OK; }
