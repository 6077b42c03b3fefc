#include "mxf/RealTimeMetaParser.h"

#include <algorithm>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include "core/util/Assert.h"
#include "mxf/InputStreams.h"
#include "mxf/KlvLength.h"

namespace {

constexpr uint16_t kTimeCodeTag = 0xF001;
constexpr uint16_t kUmidTag = 0xF002;

uint16_t ReadU16(std::istream& in)
{
    uint8_t b[2];
    util::Assert(static_cast<bool>(in.read(reinterpret_cast<char*>(b), 2)), "successful get()");
    return static_cast<uint16_t>((b[0] << 8) | b[1]);
}

bool KeyAt(const std::vector<uint8_t>& area, uint64_t p)
{
    return p <= area.size() && area.size() - p >= 16 && area[p] == 0x06 && area[p + 1] == 0x0E &&
           area[p + 2] == 0x2B && area[p + 3] == 0x34;
}

// Walks the sets; a set written with a plain 4-byte length gets a BER long
// form in its place.
void NormaliseSets(std::vector<uint8_t>& area)
{
    const char* const notKey = "realtime metadata sets don't start with a KLVKey";
    const uint64_t S = area.size();
    uint64_t p = 0;
    while (p != S) {
        util::Assert(KeyAt(area, p), notKey);
        std::string tail(reinterpret_cast<const char*>(area.data() + p + 16), size_t(S - p - 16));
        std::istringstream in(tail);
        const BerLengthResult ber = ReadBerLength(in);
        const uint64_t fieldBytes = ber.form == 1 ? 1 : uint64_t(ber.form & 0x7F) + 1;
        const uint64_t afterHeader = p + 16 + fieldBytes;
        if (ber.length <= S - std::min(S, afterHeader) && afterHeader <= S) {
            const uint64_t q = afterHeader + ber.length;
            if (q == S)
                return;
            if (KeyAt(area, q)) {
                p = q;
                continue;
            }
        }
        // A plain 4-byte big-endian length.
        util::Assert(ber.form == 1 && S - p - 16 >= 4, notKey);
        const uint64_t M = (uint64_t(area[p + 16]) << 24) | (uint64_t(area[p + 17]) << 16) |
                           (uint64_t(area[p + 18]) << 8) | area[p + 19];
        util::Assert(M <= S - p - 20, notKey);
        const uint64_t r = p + 20 + M;
        util::Assert(r == S || KeyAt(area, r), notKey);
        area[p + 16] = 0x83;
        p = r;
    }
}

void DecodeSets(RealTimeSample& sample)
{
    std::shared_ptr<zarkit::MXFAcquisitionMetadataModelParser> parser = zarkit::createMXFAcquisitionMetadataModelParser();
    // The logger outlives the parse; the kit is not given ownership.
    ErrorLogger logger;
    parser->setErrorHandler(std::shared_ptr<zarkit::ErrorHandler>(&logger, [](zarkit::ErrorHandler*) {}));
    const auto objects = parser->parse(
        {zarkit::AcquisitionMetadataItem{zarkit::MXFAcquisitionMetadataModelParser::kSetsItemTag, sample.setsArea}});
    for (const std::shared_ptr<zarkit::AcquisitionMetadataObject>& object : objects) {
        if (auto camera = std::dynamic_pointer_cast<zarkit::CameraUnitMetadata>(object))
            sample.cameraUnit = camera;
        else if (auto lens = std::dynamic_pointer_cast<zarkit::LensUnitMetadata>(object))
            sample.lensUnit = lens;
        else if (auto user = std::dynamic_pointer_cast<zarkit::UserDefinedAcquisitionMetadata>(object))
            sample.userDefinedSets.push_back(user);
    }
}

} // namespace

void ParseRealTimeSample(RealTimeSample& sample, std::istream& in, uint64_t offset, uint64_t size,
                         bool& hasTimeCode, bool& hasUmid)
{
    try {
        sample = RealTimeSample();
        hasTimeCode = hasUmid = false;
        in.clear();
        util::Assert(static_cast<bool>(in.seekg(std::streamoff(offset))), "successful seek");
        const uint16_t H = ReadU16(in);
        ReadU16(in);
        const uint16_t S = ReadU16(in);
        const uint16_t X = ReadU16(in);
        util::Assert(size == 0 || size == uint64_t(H) + S + X, "invalid realtime metadata sample data size");
        util::Assert(H >= 8, "invalid header size");
        uint32_t n = H - 8u;
        while (n != 0) {
            util::Assert(n >= 4, "invalid header size");
            const uint16_t tag = ReadU16(in);
            const uint16_t L = ReadU16(in);
            util::Assert(L <= n - 4, "invalid length");
            std::vector<uint8_t> value(L);
            util::Assert(L == 0 || static_cast<bool>(in.read(reinterpret_cast<char*>(value.data()), L)),
                         "unsuccessful LTC or UMID read");
            n -= 4u + L;
            if (tag == kTimeCodeTag) {
                hasTimeCode = sample.hasTimeCode = true;
                util::Assert(L >= 16, "invalid timecode value");
                sample.timeCode = std::move(value);
            } else if (tag == kUmidTag) {
                hasUmid = sample.hasUmid = true;
                util::Assert(L == 32 || L == 64, "valid size");
                sample.extendedUmid = L == 64;
                sample.umid = std::move(value);
            } else {
                std::cerr << "not supported real-time track type" << std::endl;
            }
        }
        if (S == 0)
            return;
        sample.setsArea.resize(S);
        util::Assert(static_cast<bool>(in.read(reinterpret_cast<char*>(sample.setsArea.data()), S)),
                     "read Sets Area failed");
        NormaliseSets(sample.setsArea);
        DecodeSets(sample);
    } catch (const std::exception& e) {
        throw std::runtime_error(e.what());
    }
}

std::vector<boost::any> RealTimeMetaParser::parse(std::shared_ptr<CIpeByteStream> stream, uint64_t offset,
                                                  uint64_t size)
{
    try {
        std::shared_ptr<std::istream> input = OpenInputStream(std::move(stream));
        if (!input)
            return {};
        RealTimeSample sample;
        bool hasTimeCode = false, hasUmid = false;
        ParseRealTimeSample(sample, *input, offset, size, hasTimeCode, hasUmid);
        using Object = std::shared_ptr<zarkit::AcquisitionMetadataObject>;
        std::vector<boost::any> objects;
        if (sample.cameraUnit)
            objects.emplace_back(Object(sample.cameraUnit));
        if (sample.lensUnit)
            objects.emplace_back(Object(sample.lensUnit));
        for (const auto& set : sample.userDefinedSets)
            objects.emplace_back(Object(set));
        return objects;
    } catch (const std::exception& e) {
        std::cerr << "RealTimeMetaParser::parse" << e.what() << std::endl;
    } catch (...) {
    }
    return {};
}
