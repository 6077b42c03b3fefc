// Samples of a QuickTime/MP4 timed metadata track of kind "rtmd": a header
// area of time code and UMID items and a sets area of KLV acquisition
// metadata sets, read from the media file's byte stream.
//
// Still missing: the kit's acquisition metadata model parser (camera unit,
// lens unit and user-defined sets) is not in the kit yet, so the sets area
// is read, checked and normalised but not decoded into objects, and
// RealTimeMetaParser::parse answers an empty list.
#pragma once

#include <array>
#include <cstdint>
#include <istream>
#include <memory>
#include <vector>

#include <boost/any.hpp>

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
};

// Throws std::exception ("assertion failure: ..." texts) on any fault.
// `size` 0: the sample's size is not checked.
void ParseRealTimeSample(RealTimeSample& sample, std::istream& input, uint64_t offset, uint64_t size,
                         bool& hasTimeCode, bool& hasUmid);

class RealTimeMetaParser
{
public:
    // The acquisition metadata objects of one sample; empty on any failure
    // (reported on standard error).
    static std::vector<boost::any> parse(std::shared_ptr<CIpeByteStream> stream, uint64_t offset, uint64_t size);
};
