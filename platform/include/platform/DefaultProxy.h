// The machine's default proxy for HTTP requests.
#pragma once

#include <string>

namespace platform {

// The proxy list and its bypass list that HTTP clients of the machine use
// by default: here the "http_proxy" and "no_proxy" variables of the
// environment (either case). False when no proxy is configured.
bool GetDefaultProxyConfiguration(std::u16string& proxy, std::u16string& bypass);

} // namespace platform
