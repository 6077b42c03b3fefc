// GUID texts of any bytes, narrow and wide: a text either reads as a GUID
// that prints back to a text reading the same GUID, or gives the zero GUID.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/GuidText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string narrow(reinterpret_cast<const char*>(data), size);
    GUID guid{};
    StringToGuidNarrow(narrow.c_str(), guid);
    if (IsGuidStringNarrow(narrow.c_str())) {
        GUID again{};
        StringToGuidNarrow(GuidToStringNarrow(guid), again);
        if (again != guid)
            std::abort();
    } else if (guid != GUID{}) {
        std::abort();
    }
    _KuString wide(narrow.begin(), narrow.end());
    GUID fromWide{};
    StringToGuid(wide, fromWide);
    if (fromWide != guid)
        std::abort();
    return 0;
}
