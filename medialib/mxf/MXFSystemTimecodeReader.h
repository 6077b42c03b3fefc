// Collects the user date/time stamps of the system metadata packs of an MXF
// file: one 17-byte record per content package, in file order, as stored.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "fileio/_KuString.h"
#include "mxf/MxfSplitter.h"

namespace zarkit {
class ZarkitRandomReader;
}

// Stamp type, then frames (drop-frame flag in bit 6), seconds, minutes and
// hours in BCD, then the rest of the stamp.
using DateTimeStamp = std::array<uint8_t, 17>;
using SystemTimecodeRecord = DateTimeStamp;

// A splitter that keeps the stamps of the system metadata packs and
// nothing else of the system items.
class MXFTimecodeHandler : public MxfSplitter
{
public:
    void systemMetadataPack(const zarkit::MXFSDTICPSystemMetadata& pack) override;
    void packageMetadata(const std::vector<zarkit::MXFMetadataItem>&) override {}
    void pictureMetadata(const std::vector<zarkit::MXFMetadataItem>&) override {}
    void soundMetadata(const std::vector<zarkit::MXFMetadataItem>&) override {}
    void dataMetadata(const std::vector<zarkit::MXFMetadataItem>&) override {}
    void controlElement(const zarkit::KLVKey&, const uint8_t*, size_t) override {}

    std::vector<DateTimeStamp> timecodes;
};

class MXFSystemTimecodeReader
{
public:
    // Never fails: a file that cannot be opened or that the kit refuses
    // leaves the reader empty, and Read gives an empty list.
    explicit MXFSystemTimecodeReader(const _KuString& path);
    ~MXFSystemTimecodeReader();

    // Walks the whole file once and appends a stamp per system metadata
    // pack. Errors of the kit reach the caller as its exception (what was
    // collected before stays).
    const std::vector<DateTimeStamp>& Read();

    bool IsOpen() const { return reader != nullptr; }

    std::shared_ptr<zarkit::ZarkitRandomReader> reader;
    std::shared_ptr<MXFTimecodeHandler> handler;
};
