#include "audio/PeakFile.h"

const char16_t* const kPeakFileSuffix = u".spk";

_KuString PeakFilePath(const _KuString& audioPath)
{
    return audioPath + kPeakFileSuffix;
}
