// A named file as a buffered, seekable input stream over the kit's file
// device, the input the kit's readers take.
#pragma once

#include <istream>

// A new stream owned by the caller, who puts it under a shared pointer at
// once. Throws (a std::exception) when the file cannot be opened; no stream
// is left behind then.
std::istream* OpenFamSourceStream(const char16_t* path);
