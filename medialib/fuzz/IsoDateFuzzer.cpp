// ISO date-time texts of clip metadata, of any UTF-16: parsed into fields
// without failing, and shown only when every field is in its range.
#include <cstdint>
#include <cstdlib>

#include "core/KuTimeText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    _KuString text;
    for (size_t i = 0; i + 1 < size; i += 2)
        text.push_back(char16_t(data[i] | data[i + 1] << 8));
    const std::tm fields = ParseIsoDateTime(text);
    FormatIsoDateTime(fields);
    IsoTextToDisplayText(text);
    return 0;
}
