#include "platform/DefaultProxy.h"

#include <cstdlib>

namespace platform {

namespace {

std::u16string Variable(const char* lower, const char* upper)
{
    const char* value = std::getenv(lower);
    if (!value || !*value)
        value = std::getenv(upper);
    std::u16string text;
    for (const char* p = value ? value : ""; *p; ++p)
        text.push_back(char16_t(static_cast<unsigned char>(*p)));
    return text;
}

} // namespace

bool GetDefaultProxyConfiguration(std::u16string& proxy, std::u16string& bypass)
{
    proxy = Variable("http_proxy", "HTTP_PROXY");
    bypass = Variable("no_proxy", "NO_PROXY");
    return !proxy.empty();
}

} // namespace platform
