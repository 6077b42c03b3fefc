#include "files/RoundedTimecodeBase.h"

#include "core/util/Assert.h"

unsigned AssertRoundedTimecodeBase(uint8_t roundedRate)
{
    switch (roundedRate) {
    case 30: return 0;
    case 25: return 1;
    case 24: return 2;
    default: break;
    }
    util::Assert(false, "valid rounded timecode base");
    return 0;
}
