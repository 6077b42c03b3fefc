// The peak file of an audio file: a sidecar beside it.
#pragma once

#include "fileio/_KuString.h"

// Suffix of the peak file, appended to the audio file's whole path.
extern const char16_t* const kPeakFileSuffix;

_KuString PeakFilePath(const _KuString& audioPath);
