// Samples of a QuickTime/MP4 timed metadata track of kind "rtmd": a header
// area of time code and UMID items and a sets area of KLV acquisition
// metadata sets, read from the media file's byte stream and decoded by the
// kit's acquisition metadata parser.
#pragma once

#include <array>
#include <cstdint>
#include <istream>
#include <memory>
#include <vector>

#include <boost/any.hpp>

#include "ZarkitAcquisitionMetadata.h"

class CIpeByteStream;

struct RealTimeSample
{
    bool hasTimeCode = false;
    bool hasUmid = false;
    // The time code item as stored (at least 16 bytes).
    std::vector<uint8_t> timeCode;
    std::vector<uint8_t> umid;
    bool extendedUmid = false;
    // The sets area with every plain 4-byte set length turned into a BER
    // long form of 3 bytes, as the kit's parser takes it.
    std::vector<uint8_t> setsArea;
    // The last camera and lens unit sets the kit decoded, every user set.
    std::shared_ptr<zarkit::CameraUnitMetadata> cameraUnit;
    std::shared_ptr<zarkit::LensUnitMetadata> lensUnit;
    std::vector<std::shared_ptr<zarkit::UserDefinedAcquisitionMetadata>> userDefinedSets;
};

// Throws std::exception ("assertion failure: ..." texts) on any fault.
// `size` 0: the sample's size is not checked.
void ParseRealTimeSample(RealTimeSample& sample, std::istream& input, uint64_t offset, uint64_t size,
                         bool& hasTimeCode, bool& hasUmid);

class RealTimeMetaParser
{
public:
    // The acquisition metadata objects of one sample (each a shared pointer
    // to zarkit::AcquisitionMetadataObject): the camera unit set, the lens
    // unit set, then the user sets in order; empty on any failure (reported
    // on standard error).
    static std::vector<boost::any> parse(std::shared_ptr<CIpeByteStream> stream, uint64_t offset, uint64_t size);
};
