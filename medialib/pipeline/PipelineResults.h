// Result codes of the decoding pipeline.
#pragma once

#include "fileio/KuResultCodes.h"

constexpr HRESULT kPipeFrameNumber = static_cast<HRESULT>(0x8004E005);
constexpr HRESULT kPipeNoPixelType = static_cast<HRESULT>(0x8004E00A);
constexpr HRESULT kPipeStreamIndex = static_cast<HRESULT>(0x8004E1C6);
// The media model cannot open the file.
constexpr HRESULT kPipeOpenFailed = static_cast<HRESULT>(0x8004E1C7);
constexpr HRESULT kPipeNoAudio = static_cast<HRESULT>(0x8004E1CB);
constexpr HRESULT kPipeDvAudioPacket = static_cast<HRESULT>(0x8004E1CF);
constexpr HRESULT kPipeNoVideo = static_cast<HRESULT>(0x8004E1D2);
// Frame bytes refused by the format's frame-data hook.
constexpr HRESULT kPipeFrameRefused = static_cast<HRESULT>(0x8004E1E0);
constexpr HRESULT kPipeDecoderFailed = static_cast<HRESULT>(0x8004E1E1);
constexpr HRESULT kPipeReadFailed = static_cast<HRESULT>(0x8004E1E2);
constexpr HRESULT kPipeNoMemory = static_cast<HRESULT>(0x8004E1E3);
constexpr HRESULT kPipeNoChunk = static_cast<HRESULT>(0x8004E1E4);
constexpr HRESULT kPipeNoDecoder = static_cast<HRESULT>(0x8004E1E5);
constexpr HRESULT kPipeAudioDecodeFailed = static_cast<HRESULT>(0x8004E1EB);
constexpr HRESULT kPipeAudioReadFailed = static_cast<HRESULT>(0x8004E1EC);
constexpr HRESULT kPipeAudioBuffer = static_cast<HRESULT>(0x8004E1ED);
constexpr HRESULT kPipeAudioNotPlanned = static_cast<HRESULT>(0x8004E1EE);
