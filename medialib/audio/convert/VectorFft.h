// Real fast Fourier transforms and the vector helpers the converters use.
// The forward transform does not scale, the inverse divides by N, so that
// forward, multiply, inverse is a circular convolution at unit gain.
// Spectra are packed: [0] bin 0, [1] bin N/2, then (re, im) of bins 1..N/2-1.
#pragma once

#include <cstdint>

#include "params/ParamTypes.h"

struct RealFftDouble;
struct RealFftFloat;

// Orders 1 to 24; anything else is refused (E_FAIL, record null).
HRESULT CreateRealFftDouble(RealFftDouble** record, uint32_t order);
HRESULT DestroyRealFftDouble(RealFftDouble* record);
HRESULT ForwardRealFftDouble(RealFftDouble* record, double* data);
HRESULT InverseRealFftDouble(RealFftDouble* record, double* data);
// a = a x b bin by bin.
HRESULT MultiplySpectraDouble(RealFftDouble* record, double* a, const double* b);
// Sets spectrum[1] to 0 and writes N/2 magnitudes (bins 0 .. N/2-1).
HRESULT MagnitudesRealFftDouble(RealFftDouble* record, double* spectrum, double* magnitudes);

HRESULT CreateRealFftFloat(RealFftFloat** record, uint32_t order);
HRESULT DestroyRealFftFloat(RealFftFloat* record);
HRESULT ForwardRealFftFloat(RealFftFloat* record, float* data);
HRESULT InverseRealFftFloat(RealFftFloat* record, float* data);
HRESULT MultiplySpectraFloat(RealFftFloat* record, float* a, const float* b);
HRESULT MagnitudesRealFftFloat(RealFftFloat* record, float* spectrum, float* magnitudes);

// values[p] *= gain at p = 0, stride, ... below stride x count. At stride 1
// an empty vector is refused (E_FAIL); other strides answer S_OK.
HRESULT ScaleFloatSamples(float* values, int32_t stride, int32_t count, const float* gain);
HRESULT ScaleDoubleSamples(double* values, int32_t stride, int32_t count, const double* gain);

// Reverses count elements of 1, 2, 4 or 8 bytes in place; E_FAIL for none.
HRESULT Reverse8BitElements(void* data, int32_t count);
HRESULT Reverse16BitElements(void* data, int32_t count);
HRESULT Reverse32BitElements(void* data, int32_t count);
HRESULT Reverse64BitElements(void* data, int32_t count);

// The plain code has no processor variants to choose from: S_OK.
HRESULT InitVectorDispatch();
