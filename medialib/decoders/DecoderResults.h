// Result codes of the video and audio decoders.
#pragma once

#include "params/ParamTypes.h"

constexpr HRESULT kDecPixelTypeUnsupported = static_cast<HRESULT>(0x8004E00A);
constexpr HRESULT kDecCodecFailed = static_cast<HRESULT>(0x8004E1D0);
constexpr HRESULT kDecModuleMissing = static_cast<HRESULT>(0x8004E1D1);
constexpr HRESULT kDecUnknownCompression = static_cast<HRESULT>(0x8004E1D2);
constexpr HRESULT kDecFrameRejected = static_cast<HRESULT>(0x8004E1D8);
constexpr HRESULT kDecNotProRes = static_cast<HRESULT>(0x8004E1F0);
constexpr HRESULT kDecOutOfMemory = static_cast<HRESULT>(0x8007000E);

