// The ANC frame element of a generic container: a list of ANC packets,
// each with its line, wrapping, sample coding and payload.
#pragma once

#include <cstdint>
#include <istream>
#include <vector>

struct AncPacket
{
    uint16_t lineNumber = 0;
    uint8_t wrappingType = 0;
    uint8_t payloadSampleCoding = 0;
    uint16_t payloadSampleCount = 0;
    std::vector<uint8_t> payload;
};

// All throw util::assertion_failure on a malformed element; the output is
// then partly filled and is to be discarded.
void ReadAncPacket(std::istream& stream, AncPacket& packet);
// An element with no bytes is an empty list.
void ReadAncPacketList(std::istream& stream, std::vector<AncPacket>& packets);
// A whole element held in memory; bytes after the last packet are an error.
void DecodeAncPacketList(const std::vector<uint8_t>& bytes, std::vector<AncPacket>& packets);
