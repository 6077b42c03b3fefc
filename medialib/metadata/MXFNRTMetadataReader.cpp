#include "metadata/MXFNRTMetadataReader.h"

#include <algorithm>
#include <cctype>

MXFNRTMetadataReader::MXFNRTMetadataReader(std::string text) : m_text(std::move(text)) {}

HRESULT MXFNRTMetadataReader::BuildParameters(const std::shared_ptr<IParameterList>& list) const
{
    if (!list)
        return static_cast<HRESULT>(0x80004005);
    const bool empty = std::all_of(m_text.begin(), m_text.end(), [](char c) {
        return std::isspace(static_cast<unsigned char>(c)) != 0 || c == 0;
    });
    if (empty)
        return static_cast<HRESULT>(0x8004E00A);
    return static_cast<HRESULT>(0x8004E015);
}
