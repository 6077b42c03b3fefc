#include "streams/OpenByteStream.h"

std::shared_ptr<CIpeByteStream> OpenByteStream(const _KuString& path)
{
    // Disc-media volumes would take a stream of their own; their kinds are
    // not recognised on this system, so every path gets the cached stream
    // over the handle functions.
    return std::make_shared<CIpeByteStream>(path.c_str(), false);
}
