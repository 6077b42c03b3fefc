// Rewrites a file whole: the bytes go to a temporary file beside it, which
// is then renamed over the old one, so a failed or interrupted write leaves
// the old file as it was.
#pragma once

#include <cstddef>
#include <string>

#include "platform/WinTypes.h"

// KU_E_INVALIDARG for an empty path, KU_E_FAIL when the bytes could not be
// written or the file replaced.
HRESULT ReplaceFileContents(const std::string& path, const void* data, std::size_t size);
