#include "core/GuidCatalog.h"

#include <cstring>

#include "core/KuGuids.h"
#include "core/KuPresetGuids.h"
#include "core/util/Assert.h"

GuidCatalogEntry GuidCatalog[kGuidCatalogSize];

namespace {

struct CatalogSource
{
    const char16_t* name;
    const GUID* guid;
};

const CatalogSource kSources[] = {
#include "core/GuidCatalogTable.inc"
};

static_assert(sizeof kSources / sizeof kSources[0] == kGuidCatalogSize, "one source per catalogue row");

struct CatalogInit
{
    CatalogInit() { InitGuidCatalog(); }
} g_catalogInit;

} // namespace

void InitGuidCatalog()
{
    for (int i = 0; i < kGuidCatalogSize; ++i) {
        GuidCatalogEntry& entry = GuidCatalog[i];
        const std::size_t length = std::char_traits<char16_t>::length(kSources[i].name);
        util::Assert(length < sizeof entry.name / sizeof entry.name[0], "catalogue name fits its field");
        std::memset(entry.name, 0, sizeof entry.name);
        std::memcpy(entry.name, kSources[i].name, length * sizeof(char16_t));
        entry.guid = *kSources[i].guid;
    }
}
