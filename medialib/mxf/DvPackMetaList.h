// The camera data of a modified-DV-pack SEI record as named, typed entries
// of a parameter list, under the group "h264_sei_modified_dv_pack_meta_list".
#pragma once

#include <memory>
#include <vector>

#include "mxf/DvPackMetaSei.h"

class IParameterList;

// Fills the list from the first record (an empty vector adds nothing);
// always true. The records are released before the call returns.
bool BuildDvPackMetaList(std::vector<std::shared_ptr<DvPackMetaRecord>> records,
                         const std::shared_ptr<IParameterList>& list);
