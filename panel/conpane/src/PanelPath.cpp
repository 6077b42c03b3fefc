#include "PanelPath.h"

#include <cstring>

bool panelPathToRecord(const std::string& path, PanelDeviceInfo& info)
{
    char16_t units[kPanelPathUnits] = {};
    size_t n = 0;
    for (size_t i = 0; i < path.size();) {
        const unsigned char b = static_cast<unsigned char>(path[i]);
        char32_t c;
        size_t len;
        if (b < 0x80) { c = b; len = 1; }
        else if ((b >> 5) == 6) { c = b & 0x1F; len = 2; }
        else if ((b >> 4) == 14) { c = b & 0x0F; len = 3; }
        else { c = b & 0x07; len = 4; }
        if (i + len > path.size())
            return false;
        for (size_t k = 1; k < len; ++k)
            c = (c << 6) | (static_cast<unsigned char>(path[i + k]) & 0x3F);
        i += len;
        const size_t need = c >= 0x10000 ? 2 : 1;
        if (n + need >= size_t(kPanelPathUnits))
            return false;
        if (need == 2) {
            c -= 0x10000;
            units[n++] = char16_t(0xD800 + (c >> 10));
            units[n++] = char16_t(0xDC00 + (c & 0x3FF));
        } else {
            units[n++] = char16_t(c);
        }
    }
    std::memcpy(reinterpret_cast<BYTE*>(&info) + 1, units, sizeof units);
    return true;
}
