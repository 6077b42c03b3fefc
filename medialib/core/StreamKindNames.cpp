#include "core/StreamKindNames.h"

namespace {

struct KindName
{
    int kind;
    const char16_t* text;
};

constexpr KindName kKinds[] = {
    {0, u"data"}, {1, u"M2V"}, {2, u"AVC"}, {3, u"VC1"}, {4, u"MVC"},
    {6, u"AC3"},  {7, u"M2A"}, {8, u"PCM"}, {9, u"AAC"},
};

} // namespace

const char16_t* StreamKindName(int kind)
{
    for (const KindName& row : kKinds) {
        if (row.kind == kind)
            return row.text;
    }
    return u"data";
}
