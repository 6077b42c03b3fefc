// The media file of an MXF file: parsed with the MXF kit through a
// CMXFFileParserZarkit, followed while it grows.
#pragma once

#include <cstdint>
#include <memory>

#include "CMediaFile.h"
#include "CMediaFileElement.h"

// True when the first 4096 bytes of the stream hold the SMPTE label prefix.
// The stream's position is kept.
bool IsMxfStream(const std::shared_ptr<CIpeByteStream>& stream);

class KU_MODEL_API CZtLumriMXFFileZarkit : public CMediaFile, public CMediaFileElement
{
public:
    explicit CZtLumriMXFFileZarkit(std::shared_ptr<CIpeByteStream> stream);
    ~CZtLumriMXFFileZarkit() override;

    int ThreadParse() override;
    int Parse() override;
    std::string toString() override { return CMediaFile::toString(); }

    // The file as the root of its parse tree: its text is the file's report.
    std::string GetDataText() override { return toString(); }
    std::string GetClassName() override { return "CZtLumriMXFFileZarkit"; }

    // The growing-file poll: how long to wait between looks at the file
    // (4000 ms) and after how long without new edit units to give up
    // (60000 ms).
    static void SetPollMilliseconds(uint32_t milliseconds);
    static void SetQuietLimitMilliseconds(uint32_t milliseconds);

protected:
    CMediaFile* NewParserForReread(const std::shared_ptr<CIpeByteStream>& stream) const override;
};
