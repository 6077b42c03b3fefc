// The non-real-time (NRT) clip metadata document of a file: a record of the
// clip's values, coded as XML events to a content handler.
#pragma once

#include "ZarkitTypes.h"
#include "ZarkitXml.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zarkit {

struct NrtMetaRecord {
    MXFTimestamp lastUpdate;
    std::string timeZone = "Z";
    int64_t duration = 0;          // edit units; -1 unknown
    MXFRational editRate{25, 1};
    bool interlaced = false;
    uint32_t width = 0, height = 0;
    std::string videoCodec;        // e.g. "AVC_1920_1080_H422IP@L41"
    uint32_t audioChannels = 0;
    uint32_t audioBits = 24;
    std::string manufacturer, modelName, serialNumber;
    // Free items (name, value) of the user area; values should be UTF-8.
    std::vector<std::pair<std::string, std::string>> items;
    int optionalValue = 0;
    bool flag = false;             // written into the file after the header
};

constexpr const char *kNrtNamespaceUri = "urn:schemas-tessaraMedia:nonRealTimeMeta";

class NonRealTimeMetadataCoder {
public:
    explicit NonRealTimeMetadataCoder(std::shared_ptr<XMLContentHandler> handler) : m_handler(std::move(handler)) {}
    // Reports the whole document, startDocument to endDocument.
    void encode(const NrtMetaRecord &record);

private:
    std::shared_ptr<XMLContentHandler> m_handler;
};

std::shared_ptr<NonRealTimeMetadataCoder> createNonRealTimeMetadataCoder(std::shared_ptr<XMLContentHandler> handler);

} // namespace zarkit
