// Ids of the parameters through which the library presents metadata:
// marker and region lists of audio files, non-real-time clip metadata and
// the MXF writer's render source.
#pragma once

#include "serial/MetadataId.h"

namespace kuvo {
namespace metadata {

const guid_id& MarkersGroupId();
const guid_id& MarkerNameId();
const guid_id& MarkerPositionId();
const guid_id& RegionsGroupId();
const guid_id& RegionNameId();
const guid_id& RegionPositionId();
const guid_id& RegionLengthId();
const guid_id& NonRealtimeStringId();
const guid_id& NonRealtimeTextField1Id();
const guid_id& NonRealtimeTextField2Id();
const guid_id& NonRealtimeTextField3Id();
const guid_id& NonRealtimeTextField4Id();
const guid_id& NonRealtimeParameterId();
const guid_id& ClipChoiceId();
const guid_id& RenderSourceLookupId();

} // namespace metadata
} // namespace kuvo
