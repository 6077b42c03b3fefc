// Result codes of the file-class and read-stream interfaces. The generic
// codes (KU_S_OK, KU_E_NOTIMPL, KU_E_FAIL, KU_E_INVALIDARG, KU_E_UNEXPECTED)
// are the parameter model's.
#pragma once

#include "params/ParamTypes.h"

// Success, nothing more to deliver.
constexpr HRESULT KU_S_FALSE = 1;
constexpr HRESULT KU_E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000E);
constexpr HRESULT KU_E_POINTER = static_cast<HRESULT>(0x80004003);

// The caller's buffer is too small.
constexpr HRESULT KU_E_BUFFER_TOO_SMALL = static_cast<HRESULT>(0x8004E007);
// The render was cancelled.
constexpr HRESULT KU_E_CANCELLED = static_cast<HRESULT>(0x8004E001);
// An object the operation needs is missing (same value as KU_E_NOT_PRESENT).
constexpr HRESULT KU_E_OBJECT_MISSING = static_cast<HRESULT>(0x8004E003);
// A stream's format is not yet known.
constexpr HRESULT KU_E_FORMAT_NOT_READY = static_cast<HRESULT>(0x8004E009);
// Opening a file or reading its first bytes failed.
constexpr HRESULT KU_E_OPEN_FAILED = static_cast<HRESULT>(0x8004E017);
// Writing the output failed.
constexpr HRESULT KU_E_WRITE_FAILED = static_cast<HRESULT>(0x8004E018);
// The file is open (it cannot be moved).
constexpr HRESULT KU_E_FILE_OPEN = static_cast<HRESULT>(0x8004E01C);
// The extent query of an archive file failed.
constexpr HRESULT KU_E_EXTENT_QUERY = static_cast<HRESULT>(0x8004E079);
// The audio format cannot be written.
constexpr HRESULT KU_E_AUDIO_FORMAT = static_cast<HRESULT>(0x8004E07D);
// Stream index past the last stream.
constexpr HRESULT KU_E_STREAM_INDEX = static_cast<HRESULT>(0x8004E1C6);
// No (enabled) class for this file or id.
constexpr HRESULT KU_E_NO_CLASS = static_cast<HRESULT>(0x8004E1C7);
// The reader has no audio stream to answer from.
constexpr HRESULT KU_E_NO_AUDIO = static_cast<HRESULT>(0x8004E1C9);
// The file has no stream of that kind; nothing to render.
constexpr HRESULT KU_E_NO_STREAM = static_cast<HRESULT>(0x8004E1CB);
// The file changed on disk since it was first opened.
constexpr HRESULT KU_E_FILE_CHANGED = static_cast<HRESULT>(0x8004E1CC);
// Loading a module or one of its entry points failed.
constexpr HRESULT KU_E_MODULE_LOAD = static_cast<HRESULT>(0x8004E1D1);
// The file does not offer this.
constexpr HRESULT KU_E_NOT_OFFERED = static_cast<HRESULT>(0x8004E1D2);

// Successes with information: no limit on the channel count, any sample
// rate.
constexpr HRESULT KU_S_ANY_CHANNEL_COUNT = static_cast<HRESULT>(0x0004E008);
constexpr HRESULT KU_S_ANY_SAMPLE_RATE = static_cast<HRESULT>(0x0004E009);
