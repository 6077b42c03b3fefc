#pragma once
// One place of the browser's clip tables: the cached clip of that place and
// the cell that shows it at the moment (null when none does). The tables are
// allocated once, so cells and the clip cache may keep pointers into them.

#include "AppClipObj.h"

class ListItemWiget;

struct ClipTableEntry {
    ListItemWiget *pCell = nullptr;
    AppClipObj clip;
};
