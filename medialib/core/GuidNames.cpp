#include "core/GuidNames.h"

#include <cstring>
#include <random>

#include "core/GuidCatalog.h"
#include "core/GuidText.h"
#include "core/KuGuids.h"

GUID CreateGuid()
{
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    GUID guid;
    uint64_t high = generator();
    uint64_t low = generator();
    std::memcpy(&guid, &high, 8);
    std::memcpy(reinterpret_cast<uint8_t*>(&guid) + 8, &low, 8);
    guid.Data3 = static_cast<uint16_t>((guid.Data3 & 0x0FFF) | 0x4000); // version 4
    guid.Data4[0] = static_cast<uint8_t>((guid.Data4[0] & 0x3F) | 0x80); // RFC 4122 variant
    return guid;
}

_KuString GuidToName(const GUID& guid)
{
    _KuString name = GuidToString(guid);
    for (const GuidCatalogEntry& entry : GuidCatalog) {
        if (entry.guid == guid)
            return _KuString(entry.name);
    }
    const GUID& family = CLSID_KuSystemAudioRenderClass;
    if (guid.Data2 == family.Data2 && guid.Data3 == family.Data3 &&
        std::memcmp(guid.Data4, family.Data4, sizeof guid.Data4) == 0) {
        name.Format(u"CLSID_KuSystemAudioRenderClass (type: '%hc%hc%hc%hc') ",
                    int(static_cast<signed char>(guid.Data1 >> 24)), int(static_cast<signed char>(guid.Data1 >> 16)),
                    int(static_cast<signed char>(guid.Data1 >> 8)), int(static_cast<signed char>(guid.Data1)));
    }
    return name;
}

void FindDuplicateGuidNames(std::vector<_KuString>& names)
{
    for (int i = 0; i + 1 < kGuidCatalogSize; ++i) {
        for (int j = i + 1; j < kGuidCatalogSize; ++j) {
            if (GuidCatalog[i].guid == GuidCatalog[j].guid)
                names.emplace_back(GuidCatalog[j].name);
        }
    }
}
