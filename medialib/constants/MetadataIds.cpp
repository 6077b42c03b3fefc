#include "constants/MetadataIds.h"

namespace kuvo {
namespace metadata {

namespace {

// Made from their texts while the library loads.
const guid_id g_markers(u"33110D42-A47A-42CD-AEF9-F10DE65E74F8");
const guid_id g_markerName(u"1987EA10-0D4D-4E18-8192-933149822323");
const guid_id g_markerPosition(u"4B074346-1D11-4B16-84A3-D75BFB923EFD");
const guid_id g_regions(u"0FCC9CFA-320F-47F4-8B9E-FF68F6FCA6FA");
const guid_id g_regionName(u"B68E4E95-1B8A-422E-A166-ABF098DC537C");
const guid_id g_regionPosition(u"34C8588F-8248-4A09-85EE-35AF3758F51F");
const guid_id g_regionLength(u"87DF0195-0013-48FC-A334-4B9EA4F0715E");
const guid_id g_nrtString(u"660D3700-50C1-472E-A56D-9396FBA9E2A5");
const guid_id g_nrtText1(u"BFC05C36-B82D-46FE-804F-6080761D38C7");
const guid_id g_nrtText2(u"FD9BE929-ACA1-46E9-BAE9-7525587B1295");
const guid_id g_nrtText3(u"8DE726B4-075D-4277-9126-9542CFB399A2");
const guid_id g_nrtText4(u"EF2CA924-39E2-4841-8D7A-1C66A6A1E81A");
const guid_id g_nrtParameter(u"1687E125-F7AC-4BAA-BA81-262C30DC5C35");
const guid_id g_clipChoice(u"3859E128-B210-476D-B7C9-8F2C0B3DBCF1");
const guid_id g_renderSource(u"7EFFE797-D97F-47C0-8F4E-9E498F6CE547");

} // namespace

const guid_id& MarkersGroupId() { return g_markers; }
const guid_id& MarkerNameId() { return g_markerName; }
const guid_id& MarkerPositionId() { return g_markerPosition; }
const guid_id& RegionsGroupId() { return g_regions; }
const guid_id& RegionNameId() { return g_regionName; }
const guid_id& RegionPositionId() { return g_regionPosition; }
const guid_id& RegionLengthId() { return g_regionLength; }
const guid_id& NonRealtimeStringId() { return g_nrtString; }
const guid_id& NonRealtimeTextField1Id() { return g_nrtText1; }
const guid_id& NonRealtimeTextField2Id() { return g_nrtText2; }
const guid_id& NonRealtimeTextField3Id() { return g_nrtText3; }
const guid_id& NonRealtimeTextField4Id() { return g_nrtText4; }
const guid_id& NonRealtimeParameterId() { return g_nrtParameter; }
const guid_id& ClipChoiceId() { return g_clipChoice; }
const guid_id& RenderSourceLookupId() { return g_renderSource; }

} // namespace metadata
} // namespace kuvo
