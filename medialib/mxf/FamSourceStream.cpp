#include "mxf/FamSourceStream.h"

#include <boost/iostreams/stream.hpp>
#include <memory>
#include <string>

#include "ZarkitFileDevice.h"
#include "core/Utf8Text.h"

namespace {

// Mode words the media library opens its files with.
constexpr int kFamShareMode = 33;
constexpr int kFamAccessMode = 178;

using FamStream = boost::iostreams::stream<borlix::fam_source>;

} // namespace

std::istream* OpenFamSourceStream(const char16_t* path)
{
    const std::u16string wide = path ? std::u16string(path) : std::u16string();
    borlix::fam_source device(ToUtf8(wide), kFamShareMode, kFamAccessMode);
    // Buffer size left to the device; putback area at its default.
    auto stream = std::make_unique<FamStream>(device);
    return stream.release();
}
