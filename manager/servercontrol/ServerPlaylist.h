#pragma once
// The playlist as loaded on a port, as the status callbacks report it: the
// module's edit list (playlist id in name, one item per clip, each with its
// file record and, as last byte, its dummy-filler flag).

#include "VFLObject.h"

using ServerPlaylist = VFLObject;
