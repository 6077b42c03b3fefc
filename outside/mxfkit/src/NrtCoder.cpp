// NRT document layout: the root with its last update, then duration,
// creation date, video and audio formats, device and the user items.
#include "ZarkitNrt.h"

#include <cstdio>

namespace zarkit {

namespace {

XMLAttributeList Attributes(std::initializer_list<std::pair<const char *, std::string>> pairs)
{
    XMLAttributeList list;
    for (const auto &p : pairs)
        list.insert({"", p.first, p.first, p.second});
    return list;
}

std::string Fps(const NrtMetaRecord &r)
{
    char text[32];
    const double rate = r.editRate.denominator ? double(r.editRate.numerator) / r.editRate.denominator : 0;
    if (r.editRate.denominator == 1001)
        std::snprintf(text, sizeof text, "%.2f%s", rate, r.interlaced ? "i" : "p");
    else
        std::snprintf(text, sizeof text, "%.0f%s", rate, r.interlaced ? "i" : "p");
    return text;
}

std::string Date(const MXFTimestamp &t, const std::string &zone)
{
    char text[48];
    std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u%s", t.year, t.month, t.day, t.hours, t.minutes,
                  t.seconds, zone.c_str());
    return text;
}

} // namespace

void NonRealTimeMetadataCoder::encode(const NrtMetaRecord &r)
{
    XMLContentHandler &h = *m_handler;
    const std::string ns = kNrtNamespaceUri;
    auto leaf = [&](const char *name, const XMLAttributeList &attributes) {
        h.startElement(ns, name, name, attributes);
        h.endElement(ns, name, name);
    };
    h.startDocument();
    h.startPrefixMapping("", ns);
    h.startElement(ns, "NonRealTimeMeta", "NonRealTimeMeta", Attributes({{"lastUpdate", Date(r.lastUpdate, r.timeZone)}}));
    leaf("Duration", Attributes({{"value", std::to_string(r.duration)}}));
    leaf("CreationDate", Attributes({{"value", Date(r.lastUpdate, r.timeZone)}}));
    h.startElement(ns, "VideoFormat", "VideoFormat", {});
    leaf("VideoFrame", Attributes({{"videoCodec", r.videoCodec}, {"captureFps", Fps(r)}, {"formatFps", Fps(r)}}));
    leaf("VideoLayout", Attributes({{"pixel", std::to_string(r.width)},
                                    {"numOfVerticalLine", std::to_string(r.height)},
                                    {"aspectRatio", "16:9"}}));
    h.endElement(ns, "VideoFormat", "VideoFormat");
    h.startElement(ns, "AudioFormat", "AudioFormat", Attributes({{"numOfChannel", std::to_string(r.audioChannels)}}));
    for (uint32_t c = 0; c < r.audioChannels; ++c)
        leaf("AudioRecPort", Attributes({{"port", "DIRECT CH" + std::to_string(c + 1)},
                                         {"audioCodec", "LPCM" + std::to_string(r.audioBits)},
                                         {"trackDst", "CH" + std::to_string(c + 1)}}));
    h.endElement(ns, "AudioFormat", "AudioFormat");
    leaf("Device", Attributes({{"manufacturer", r.manufacturer}, {"modelName", r.modelName}, {"serialNo", r.serialNumber}}));
    if (!r.items.empty()) {
        h.startElement(ns, "UserDescArea", "UserDescArea", {});
        for (const auto &item : r.items)
            leaf("Item", Attributes({{"name", item.first}, {"value", item.second}}));
        h.endElement(ns, "UserDescArea", "UserDescArea");
    }
    h.endElement(ns, "NonRealTimeMeta", "NonRealTimeMeta");
    h.endPrefixMapping("");
    h.endDocument();
}

std::shared_ptr<NonRealTimeMetadataCoder> createNonRealTimeMetadataCoder(std::shared_ptr<XMLContentHandler> handler)
{
    if (!handler)
        return nullptr;
    return std::make_shared<NonRealTimeMetadataCoder>(std::move(handler));
}

} // namespace zarkit
