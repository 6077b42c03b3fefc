#include <platform/WaitScale.h>

#include <atomic>
#include <cmath>
#include <cstdlib>

namespace platform {

namespace {

double initialScale()
{
    const char* text = std::getenv("KUVO_WAIT_SCALE");
    if (!text || !*text)
        return 1.0;
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    return (end && *end == '\0' && v > 0 && std::isfinite(v)) ? v : 1.0;
}

std::atomic<double>& scale()
{
    static std::atomic<double> value{initialScale()};
    return value;
}

} // namespace

double WaitScale()
{
    return scale().load();
}

void SetWaitScale(double factor)
{
    if (factor > 0 && std::isfinite(factor))
        scale().store(factor);
}

uint32_t ScaledWait(uint32_t ms)
{
    if (ms == 0xFFFFFFFFu || ms == 0)
        return ms;
    const double v = std::ceil(double(ms) * scale().load());
    if (v >= 4294967294.0)
        return 0xFFFFFFFEu;
    return v < 1 ? 1 : uint32_t(v);
}

} // namespace platform
