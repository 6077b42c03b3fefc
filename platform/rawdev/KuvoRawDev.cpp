#include "KuvoRawDev.h"
#include "KuvoRawDevWatch.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>

namespace kuvo_raw_dev {

namespace {

std::atomic<DevelopmentWatcher*> g_watcher{nullptr};

bool outputSize(const RawDevControl3* control, uint32_t* width, uint32_t* height)
{
    if (!control || control->words[0] != 1)
        return false;
    switch (control->words[1]) {
    case 0x60:
        *width = 3840;
        *height = 2160;
        return true;
    case 0x61:
        *width = 1920;
        *height = 1080;
        return true;
    default:
        return false;
    }
}

} // namespace

void setDevelopmentWatcher(DevelopmentWatcher* watcher) { g_watcher.store(watcher); }

KuvoRawDevInternal* KuvoRawDevInternal::create() { return new (std::nothrow) KuvoRawDevInternal; }

void KuvoRawDevInternal::destroy(KuvoRawDevInternal* object) { delete object; }

int KuvoRawDevInternal::fail(const char* text)
{
    std::snprintf(m_error, sizeof(m_error), "%s", text);
    return -1;
}

int KuvoRawDevInternal::getAttribute(const RawDevControl3* control, const RawDevControlColorConv* color,
                                     RawDevAttribute2* out)
{
    uint32_t width = 0;
    uint32_t height = 0;
    if (!out || !color)
        return fail("invalid argument");
    if (!outputSize(control, &width, &height))
        return fail("unsupported development mode");
    std::memset(out, 0, sizeof(*out));
    out->width = width;
    out->height = height;
    out->planeBytes[0] = width * height * 4;
    return 0;
}

int KuvoRawDevInternal::initialize(const RawDevControl3* control, const RawDevControlColorConv* color)
{
    RawDevAttribute2 attribute;
    if (getAttribute(control, color, &attribute) != 0)
        return -1;
    m_planeBytes = attribute.planeBytes[0];
    m_initialized = true;
    if (DevelopmentWatcher* w = g_watcher.load())
        w->initialized(*control, *color);
    return 0;
}

int KuvoRawDevInternal::process(RawDevBuffer* input, RawDevBuffer* output)
{
    if (!m_initialized)
        return fail("not initialized");
    if (!input || !output || !input->plane[0] || input->size[0] == 0)
        return fail("no input frame");
    if (!output->plane[0] || output->size[0] < m_planeBytes)
        return fail("output plane too small");
    DevelopmentWatcher* w = g_watcher.load();
    if (w)
        w->processStarted();
    const uint32_t n = input->size[0] < m_planeBytes ? input->size[0] : m_planeBytes;
    std::memcpy(output->plane[0], input->plane[0], n);
    if (w)
        w->processEnded();
    return 0;
}

void KuvoRawDevInternal::deinitialize()
{
    m_initialized = false;
    m_planeBytes = 0;
}

char* KuvoRawDevInternal::getLastError(char* buffer, int size)
{
    if (buffer && size > 0)
        std::snprintf(buffer, std::size_t(size), "%s", m_error);
    return buffer;
}

} // namespace kuvo_raw_dev
