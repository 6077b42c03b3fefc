// One byte stream per path, shared by every part of the library that opens
// the file while any of them holds it.
#pragma once

#include <memory>

#include "IpeByteStream.h"

// Never empty; is_open tells whether the path could be opened. Paths are
// compared exactly.
std::shared_ptr<CIpeByteStream> OpenSharedByteStream(const char16_t* path);
