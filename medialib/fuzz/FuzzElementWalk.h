// Every element of a parse tree asked for its display texts, as the
// structure view shows them; the depth is bounded.
#pragma once

#include "CMediaFileElement.h"

inline void WalkElementTree(CMediaFileElement& element, int depth = 0)
{
    element.GetSummaryText();
    element.GetDataText();
    if (depth > 16)
        return;
    for (CMediaFileElement* child : element.GetChildren())
        WalkElementTree(*child, depth + 1);
}
