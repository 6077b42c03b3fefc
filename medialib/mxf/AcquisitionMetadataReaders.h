// Per-frame acquisition metadata: the sets carried in a frame's ANC packets
// handed to the kit's parser, the camera attribute values a video channel
// keeps from the decoded sets, and the RAW camera model a user set names.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <boost/any.hpp>

#include "ZarkitAcquisitionMetadata.h"
#include "mxf/AncPacket.h"

// Joins the payloads of the acquisition metadata packets (DID 0x43, SDID
// 0x05, 8-bit codings) in their sequence and has the kit decode them. No
// packet: an empty list and the kit is not asked. Throws
// util::assertion_failure on a broken sequence, a short packet or an
// unknown sample coding; what the kit throws passes through.
std::vector<std::shared_ptr<zarkit::AcquisitionMetadataObject>>
ParseAncAcquisitionMetadata(const std::vector<AncPacket>& packets,
                            const std::shared_ptr<zarkit::MXFAcquisitionMetadataModelParser>& parser);

// Camera attribute values by key name from the camera unit sets of the
// list (each element a shared pointer to an acquisition metadata object;
// other elements are skipped); a later set overwrites an earlier value.
std::map<std::string, boost::any> BuildCameraAttributeMap(const std::vector<boost::any>& objects);

// The video codec value of the RAW camera that the first known user set
// identifies; 0 when none does.
uint32_t RawCodecFromAcquisitionSets(const std::vector<boost::any>& objects);

// An IEEE 754 half-precision value as a float, exactly.
float HalfToFloat(uint16_t half);
