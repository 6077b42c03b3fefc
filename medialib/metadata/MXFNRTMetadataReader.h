// The reader of a clip's non-real-time metadata document, as the decoding
// pipeline calls it for a file's metadata parameters. The document parser
// is not part of the library yet: a document that is present is reported
// as one it cannot read.
#pragma once

#include <memory>
#include <string>

#include "platform/WinTypes.h"

class IParameterList;

class MXFNRTMetadataReader
{
public:
    explicit MXFNRTMetadataReader(std::string text);
    // 0x8004E00A when there is no document; 0x8004E015 (no parser) for a
    // document; E_FAIL without a list.
    HRESULT BuildParameters(const std::shared_ptr<IParameterList>& list) const;

private:
    std::string m_text;
};
