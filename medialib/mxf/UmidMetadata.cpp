#include "mxf/UmidMetadata.h"

#include <iomanip>
#include <sstream>

#include <boost/algorithm/string/erase.hpp>

UmidMetadata::~UmidMetadata() = default;

std::shared_ptr<UmidMetadata> MakeUmidMetadata()
{
    return std::shared_ptr<UmidMetadata>(new UmidMetadata);
}

std::string UmidToText(const zarkit::UMID& umid)
{
    const size_t size = umid.kind == zarkit::UMID::Extended ? 64 : 32;
    std::ostringstream out;
    out << std::hex << std::uppercase << std::setfill('0');
    for (size_t i = 0; i < size; ++i) {
        if (i != 0)
            out << '.';
        out << std::setw(2) << static_cast<unsigned>(umid.bytes[i]);
    }
    std::string text = out.str();
    boost::algorithm::erase_all(text, ".");
    return text;
}
