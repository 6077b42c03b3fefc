#include "mxfwriter/BerLength.h"

#include "core/util/Assert.h"

uint8_t CheckBerLengthForm(uint8_t first)
{
    // Every short-form byte is a length of its own; only the indefinite
    // form is refused.
    util::Assert(first != 0x80, "valid BER length form");
    if ((first & 0x80) == 0)
        return 1;
    util::Assert(first > 0x80, "long form");
    return uint8_t((first & 0x7F) + 1);
}
