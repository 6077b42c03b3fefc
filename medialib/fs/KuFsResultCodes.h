// Result codes of the file-system services.
#pragma once

#include "fileio/KuResultCodes.h"

// Already open, or already running.
constexpr HRESULT KU_E_FS_ALREADY = static_cast<HRESULT>(0x8004E002);
// A folder path is empty, or the watch folder is not open.
constexpr HRESULT KU_E_FS_NOT_OPEN = static_cast<HRESULT>(0x8004E009);
// No thread could be started.
constexpr HRESULT KU_E_FS_NO_THREAD = static_cast<HRESULT>(0x8004E00F);
// An invalid argument, a path that is not a folder or cannot be opened.
constexpr HRESULT KU_E_FS_BAD_FOLDER = static_cast<HRESULT>(0x8004E011);
// A copy or a folder creation failed.
constexpr HRESULT KU_E_FS_COPY = static_cast<HRESULT>(0x8004E014);
// An output file could not be opened.
constexpr HRESULT KU_E_FS_OPEN_OUTPUT = static_cast<HRESULT>(0x8004E015);
// The file or folder does not exist or cannot be opened.
constexpr HRESULT KU_E_FS_NOT_FOUND = static_cast<HRESULT>(0x8004E016);
// The target exists, or is already registered.
constexpr HRESULT KU_E_FS_EXISTS = static_cast<HRESULT>(0x8004E023);
// A device-volume provider reports that its device is gone.
constexpr HRESULT KU_E_DEVICE_GONE = static_cast<HRESULT>(0x8004E195);
