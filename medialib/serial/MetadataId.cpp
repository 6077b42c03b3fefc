#include "serial/MetadataId.h"

#include "core/GuidText.h"

namespace kuvo {
namespace metadata {

void guid_id::FromString(const _KuString& text)
{
    StringToGuid(text, m_value);
}

_KuString guid_id::ToString() const
{
    return GuidToString(m_value);
}

} // namespace metadata
} // namespace kuvo
