// Versioned per-user folders of the library below the known folders, inside
// the maker's folder: <known folder>/Kuvo/<sub-path>/<major>.<minor>/.
#pragma once

#include <cstdint>

#include "fileio/_KuString.h"
#include "platform/WinTypes.h"

HRESULT KuGetApplicationFolder(_KuString& path, uint32_t folderType, const char16_t* subPath, bool create,
                               bool addVersion, int32_t major, int32_t minor);
// The data logger's name for the same.
HRESULT KuMakeUserFolderPath(_KuString& path, uint32_t folderType, const char16_t* subPath, bool create,
                             bool addVersion, int32_t major, int32_t minor);
