#include "decoders/Ac3Transform.h"

#include <cmath>
#include <complex>
#include <utility>

namespace ac3 {
namespace {

using Complex = std::complex<double>;

// Twiddle factors, computed once: the roots of unity of the 128-point
// FFT (the 64-point one takes every other), and the pre/post factors
// -(cos, sin)(2 pi (8k + 1) / period) of the long (4096) and short (2048) blocks.
struct Twiddles
{
    Complex roots[64];
    Complex longBlock[128];
    Complex shortBlock[64];
    Twiddles()
    {
        for (int k = 0; k < 64; ++k)
            roots[k] = std::polar(1.0, 2.0 * M_PI * k / 128.0);
        for (int k = 0; k < 128; ++k)
            longBlock[k] = -std::polar(1.0, 2.0 * M_PI * (8 * k + 1) / 4096.0);
        for (int k = 0; k < 64; ++k)
            shortBlock[k] = -std::polar(1.0, 2.0 * M_PI * (8 * k + 1) / 2048.0);
    }
};

const Twiddles& GetTwiddles()
{
    static const Twiddles twiddles;
    return twiddles;
}

// In-place inverse FFT (positive exponent) of n = 64 or 128 points.
void InverseFft(Complex* a, int n)
{
    for (int i = 1, j = 0; i < n; ++i)
    {
        int bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    const Complex* roots = GetTwiddles().roots;
    for (int len = 2; len <= n; len <<= 1)
    {
        const int step = 128 / len;
        for (int i = 0; i < n; i += len)
            for (int k = 0; k < len / 2; ++k)
            {
                const Complex u = a[i + k], v = a[i + k + len / 2] * roots[k * step];
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
    }
}

// Pre-twiddle, inverse FFT and post-twiddle of n coefficients (n/2 complex points).
void Twiddled(const double* x, int n, int stride, Complex* y)
{
    const int quarter = n / 2;
    const Complex* factors = n == 256 ? GetTwiddles().longBlock : GetTwiddles().shortBlock;
    for (int k = 0; k < quarter; ++k)
    {
        const double a = x[(n - 2 * k - 1) * stride], b = x[2 * k * stride];
        y[k] = Complex(a, b) * factors[k];
    }
    InverseFft(y, quarter);
    for (int k = 0; k < quarter; ++k)
        y[k] *= factors[k];
}

} // namespace

void Imdct(const double* coef, bool shortBlocks, double* out)
{
    if (!shortBlocks)
    {
        Complex y[128];
        Twiddled(coef, 256, 1, y);
        for (int n = 0; n < 64; ++n)
        {
            out[2 * n] = -y[64 + n].imag();
            out[2 * n + 1] = y[63 - n].real();
            out[128 + 2 * n] = -y[n].real();
            out[128 + 2 * n + 1] = y[127 - n].imag();
            out[256 + 2 * n] = -y[64 + n].real();
            out[256 + 2 * n + 1] = y[63 - n].imag();
            out[384 + 2 * n] = y[n].imag();
            out[384 + 2 * n + 1] = -y[127 - n].real();
        }
        return;
    }
    Complex y1[64], y2[64];
    Twiddled(coef, 128, 2, y1);
    Twiddled(coef + 1, 128, 2, y2);
    for (int n = 0; n < 64; ++n)
    {
        out[2 * n] = -y1[n].imag();
        out[2 * n + 1] = y1[63 - n].real();
        out[128 + 2 * n] = -y1[n].real();
        out[128 + 2 * n + 1] = y1[63 - n].imag();
        out[256 + 2 * n] = -y2[n].real();
        out[256 + 2 * n + 1] = y2[63 - n].imag();
        out[384 + 2 * n] = y2[n].imag();
        out[384 + 2 * n + 1] = -y2[63 - n].real();
    }
}

} // namespace ac3
