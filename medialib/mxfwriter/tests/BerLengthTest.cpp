#include <gtest/gtest.h>

#include <utility>

#include "core/util/Assert.h"
#include "mxfwriter/BerLength.h"

TEST(CheckBerLengthForm, ShortAndLongFormsAndTheIndefiniteOne)
{
    const std::pair<uint8_t, uint8_t> cases[] = {{0x83, 4}, {0x87, 8}, {0x01, 1}, {0x7F, 1}, {0x00, 1}, {0x88, 9}, {0xFF, 128}};
    for (const auto& c : cases)
        EXPECT_EQ(CheckBerLengthForm(c.first), c.second) << int(c.first);
    EXPECT_THROW(CheckBerLengthForm(0x80), util::assertion_failure);
}
