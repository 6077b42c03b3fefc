#include "IMediaResourceCache.h"

// Out of line, so that the library exports them.
IMediaResourceCache::IMediaResourceCache() = default;
IMediaResourceCache::IMediaResourceCache(const IMediaResourceCache&) = default;
IMediaResourceCache& IMediaResourceCache::operator=(const IMediaResourceCache&) = default;
IMediaResourceCache::~IMediaResourceCache() = default;
