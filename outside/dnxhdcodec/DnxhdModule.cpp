// The DNxHD codec library's four exports.
#include <atomic>

#include "DnxhdCodec.h"
#include "ModuleStream.h"

namespace {

std::atomic<int32_t> g_initialised{0};

} // namespace

CODEC_MODULE_API int32_t InitializeAvidOptimizedDNxHDCodec()
{
    ++g_initialised;
    return 0;
}

CODEC_MODULE_API int32_t FinalAvidOptimizedDNxHDCleanUp()
{
    g_initialised = 0;
    return 0;
}

CODEC_MODULE_API DNxHDCodecObject* CreateAvidOptimizedDNxHDCodec() { return codecmodule::NewDnxhdCodec(); }

CODEC_MODULE_API void DeleteAvidOptimizedDNxHDCodec(DNxHDCodecObject* codec) { codecmodule::DeleteDnxhdCodec(codec); }
