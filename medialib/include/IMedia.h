// What every parsed media file offers to listings of many files: one CSV
// report of its video and audio formats.
#pragma once

#include <string>

#include "ModelApi.h"

class KU_MODEL_API IMedia
{
public:
    // With the title line when withTitle is set; one line per video and
    // audio pair with allRows, else the first pair only.
    virtual std::string toCsvString(bool withTitle, bool allRows) const = 0;

protected:
    // Files are destroyed through CMediaFile::CloseFile, never through this
    // interface.
    ~IMedia() = default;
};
