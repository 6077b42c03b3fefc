#include "mxfwriter/NrtXml.h"

#include <ctime>
#include <sstream>

#include "ZarkitNrt.h"
#include "mxfwriter/XMLWriter.h"

namespace {

zarkit::NrtMetaRecord Record(const RenderMetadata& m, bool flag)
{
    zarkit::NrtMetaRecord r;
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    r.lastUpdate = {uint16_t(utc.tm_year + 1900), uint8_t(utc.tm_mon + 1), uint8_t(utc.tm_mday), uint8_t(utc.tm_hour),
                    uint8_t(utc.tm_min), uint8_t(utc.tm_sec), 0};
    r.timeZone = "Z";
    r.duration = m.duration;
    r.editRate = m.editRate;
    r.interlaced = m.interlaced;
    r.width = m.displayWidth;
    r.height = m.displayHeight * (m.interlaced ? 2 : 1);
    char codec[64];
    std::snprintf(codec, sizeof codec, "AVC_%u_%u_%s@L%u", r.width, r.height,
                  (m.profileAndLevel >> 8) == 110 ? "H10IP" : "H422IP", unsigned(m.profileAndLevel & 0xFF));
    r.videoCodec = codec;
    r.audioChannels = m.soundChannels;
    r.audioBits = m.soundBits;
    r.manufacturer = "Kuvo";
    r.modelName = "KuFileIO";
    r.items = m.nrtItems;
    r.optionalValue = 6;
    r.flag = flag;
    return r;
}

} // namespace

std::string BuildNrtXml(const RenderMetadata& metadata, bool flag)
{
    try {
        auto text = std::make_shared<std::ostringstream>();
        auto writer = std::make_shared<XMLWriter>(text);
        auto filter = std::make_shared<InvalidUTF8ItemFilter>(writer);
        zarkit::createNonRealTimeMetadataCoder(filter)->encode(Record(metadata, flag));
        return text->str();
    } catch (const std::exception&) {
        return std::string();
    }
}

bool NrtMetadataSupplier::EncodeNonRealTimeMetadata(std::vector<uint8_t>& bytes, uint8_t flag) const
{
    bytes.clear();
    if (!m_source)
        return false;
    const std::string text = BuildNrtXml(*m_source, flag != 0);
    bytes.assign(text.begin(), text.end());
    return !bytes.empty();
}
