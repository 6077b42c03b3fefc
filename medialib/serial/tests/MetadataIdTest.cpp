#include <type_traits>

#include <gtest/gtest.h>

#include "core/GuidNames.h"
#include "serial/MetadataId.h"

namespace {

using kuvo::metadata::basic_id;
using kuvo::metadata::basic_id_value;
using kuvo::metadata::guid_id;

TEST(MetadataId, TextBothWays)
{
    const guid_id id(_KuString(u"0F95B6A4-E0D1-4CB7-8745-C55C59F4A34E"));
    const GUID& v = id.Value();
    EXPECT_EQ(v.Data1, 0x0F95B6A4u);
    EXPECT_EQ(v.Data2, 0xE0D1);
    EXPECT_EQ(v.Data3, 0x4CB7);
    const uint8_t data4[8] = {0x87, 0x45, 0xC5, 0x5C, 0x59, 0xF4, 0xA3, 0x4E};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(v.Data4[i], data4[i]);
    EXPECT_EQ(id.ToString(), u"0f95b6a4-e0d1-4cb7-8745-c55c59f4a34e");

    EXPECT_EQ(guid_id(GUID{}).ToString(), u"00000000-0000-0000-0000-000000000000");
    for (int i = 0; i < 10; ++i) {
        const guid_id random(CreateGuid());
        EXPECT_EQ(guid_id(random.ToString()).Value(), random.Value());
    }
    // Not a whole GUID text: the zero GUID.
    for (const char16_t* bad : {u"{0F95B6A4-E0D1-4CB7-8745-C55C59F4A34E}", u"0F95B6A4-E0D1", u""})
        EXPECT_EQ(guid_id(_KuString(bad)).Value(), GUID{});

    guid_id changed(GUID{});
    changed.FromString(u"0f95b6a4-e0d1-4cb7-8745-c55c59f4a34e");
    EXPECT_EQ(changed.Value(), id.Value());
    static_assert(std::is_abstract<basic_id>::value && std::is_abstract<basic_id_value<GUID>>::value,
                  "only guid_id can be made");
}

} // namespace
