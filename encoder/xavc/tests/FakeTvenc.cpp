// A stand-in encoder library for the tests of what the XAVC library sends and
// how it copies what comes back: it accepts every format (field pairs too),
// records the timing of every queued picture and answers each picture with
// one access unit per field, a few bytes that name the picture. With
// FAKE_TVENC_DROP_UNITS set in the environment it takes every picture and
// returns none, without an error: an encoder that loses its output.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "tvenc.h"

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct Fake {
    tagTVENC_BASIC_PARAM basic{1920, 1080, 2, 0, 9600, 240000};
    std::vector<uint16_t> frame;
    bool lent = false;
    bool ended = false;
    std::deque<std::string> units;
    std::deque<tagTVENC_AU_INFO> infos;
};

// The input calls and the output calls may come from two threads.
std::mutex g_lock;
std::condition_variable g_queued; // a unit queued or the end set
using Guard = std::lock_guard<std::mutex>;

std::vector<tagTVENC_PIC_TIMING> g_timings;
std::vector<std::string> g_firstPayloads; // the last SEI payload of each picture

Fake* From(void* h) { return h ? *static_cast<Fake**>(h) : nullptr; }

} // namespace

// The timings queued so far, for the test that loaded this library.
FAKE_EXPORT const tagTVENC_PIC_TIMING* fakeTvencTimings(size_t* count)
{
    *count = g_timings.size();
    return g_timings.data();
}

// The last SEI payload queued with picture `index`, empty when it had none.
FAKE_EXPORT size_t fakeTvencPayload(size_t index, const char** bytes)
{
    *bytes = g_firstPayloads[index].data();
    return g_firstPayloads[index].size();
}

FAKE_EXPORT uint32_t tvencGetInstanceSize(int* s) { *s = 8; return 0; }
FAKE_EXPORT uint32_t tvencGetApiVersion(int* v) { *v = 5; return 0; }
FAKE_EXPORT uint32_t tvencGetVersion(int* v) { *v = 1; return 0; }
FAKE_EXPORT uint32_t tvencCreateInstance(void* h, uint32_t) { *static_cast<Fake**>(h) = new Fake; return 0; }
FAKE_EXPORT uint32_t tvencReleaseInstance(void* h) { delete From(h); return 0; }
FAKE_EXPORT uint32_t tvencInitialize(void*, uint32_t, uint32_t) { return 0; }
FAKE_EXPORT uint32_t tvencGetBasicParam(void* h, tagTVENC_BASIC_PARAM* p) { *p = From(h)->basic; return 0; }
FAKE_EXPORT uint32_t tvencSetBasicParam(void* h, const tagTVENC_BASIC_PARAM* p) { From(h)->basic = *p; return 0; }
FAKE_EXPORT uint32_t tvencGetEncParam(void*, tagTVENC_ENC_PARAM* p) { *p = tagTVENC_ENC_PARAM{0, 0}; return 0; }
FAKE_EXPORT uint32_t tvencSetEncParam(void*, const tagTVENC_ENC_PARAM*) { return 0; }
FAKE_EXPORT uint32_t tvencGetExParam(void*, tagTVENC_EX_PARAM*, int) { return 0; }
FAKE_EXPORT uint32_t tvencSetExParam(void*, const tagTVENC_EX_PARAM*, int) { return 0; }
FAKE_EXPORT uint32_t tvencGetHeapSize(void*, int* s) { *s = 0; return 0; }
FAKE_EXPORT uint32_t tvencBootup(void* h, void*, uint32_t)
{
    Fake* f = From(h);
    f->frame.assign(size_t(f->basic.width) * 1088 * 2 + 32, 0); // luma and 4:2:2 chroma words
    return 0;
}
FAKE_EXPORT uint32_t tvencGetRuntimeInfo(void* h, tagTVENC_RUNTIME_INFO* i)
{
    *i = tagTVENC_RUNTIME_INFO{From(h)->basic.width, 1088, 1000};
    return 0;
}
FAKE_EXPORT uint32_t tvencSendEncCommand(void*, tagTVENC_EX_PARAM*, int) { return 0; }
// One frame: a caller that holds it may still encode it.
FAKE_EXPORT uint32_t tvencGetNumFrameForInput(void*, int* n) { *n = 1; return 0; }
FAKE_EXPORT uint32_t tvencGetFrameForInput(void* h, tagTVENC_INPUT_FRAME* fr, int)
{
    Guard guard(g_lock);
    Fake* f = From(h);
    if (f->lent)
        return TVENC_ERR_NOT_NOW;
    f->lent = true;
    uint8_t* base = reinterpret_cast<uint8_t*>(f->frame.data());
    base += (64 - reinterpret_cast<uintptr_t>(base) % 64) % 64;
    const size_t luma = size_t(f->basic.width) * 1088 * 2;
    *fr = tagTVENC_INPUT_FRAME{};
    fr->plane0 = base;
    fr->plane1 = base + luma;
    fr->plane2 = base + luma + 2;
    fr->format = TVENC_FRAME_16_422;
    fr->width = f->basic.width;
    fr->height = 1088;
    fr->pitch0 = fr->pitch1 = f->basic.width;
    return 0;
}
FAKE_EXPORT uint32_t tvencCancelFrameEncode(void* h, tagTVENC_INPUT_FRAME*)
{
    Guard guard(g_lock);
    From(h)->lent = false;
    return 0;
}
FAKE_EXPORT uint32_t tvencFrameEncode(void* h, tagTVENC_INPUT_FRAME*, tagTVENC_PIC_TIMING* t, tagTVENC_PIC_OPTION* o)
{
    Guard guard(g_lock);
    Fake* f = From(h);
    f->lent = false;
    g_timings.push_back(*t);
    std::string payload;
    if (o && o->seiCount > 0 && o->sei[o->seiCount - 1]) {
        const tagTVENC_SEI_PAYLOAD* p = o->sei[o->seiCount - 1];
        payload.assign(reinterpret_cast<const char*>(p->data), p->length);
    }
    g_firstPayloads.push_back(payload);
    const int fields = std::getenv("FAKE_TVENC_DROP_UNITS") ? 0 : t->structure == 0 ? 1 : 2;
    for (int i = 0; i < fields; ++i) {
        f->units.push_back("picture " + std::to_string(g_timings.size() - 1) + " field " + std::to_string(i));
        tagTVENC_AU_INFO info{};
        info.words[TVENC_AU_SIZE / 4] = uint32_t(f->units.back().size());
        info.words[TVENC_AU_PICTURE_TYPE / 4] = TVENC_PICTURE_I;
        info.words[TVENC_AU_PRESENTATION_TIME / 4 + 1] = i == 0 ? t->ticks0 : t->ticks1;
        info.words[TVENC_AU_PRESENTATION_TIME / 4 + 2] = t->timeScale0;
        info.words[TVENC_AU_DECODING_TIME / 4 + 2] = t->timeScale0;
        f->infos.push_back(info);
    }
    g_queued.notify_all();
    return 0;
}
FAKE_EXPORT uint32_t tvencSetEndPoint(void* h)
{
    Guard guard(g_lock);
    From(h)->ended = true;
    g_queued.notify_all();
    return 0;
}
FAKE_EXPORT uint32_t tvencGetResult(void* h, tagTVENC_RESULT* r, int wait)
{
    std::unique_lock<std::mutex> guard(g_lock);
    Fake* f = From(h);
    // Wait mode 2 blocks for the next result (bounded, for a test that
    // never queues one).
    if (wait == 2)
        g_queued.wait_for(guard, std::chrono::seconds(10), [f] { return !f->units.empty() || f->ended; });
    *r = tagTVENC_RESULT{f->ended && f->units.empty() ? 2u : 0u, uint32_t(f->infos.size()),
                         uint32_t(f->units.size()), 0};
    return 0;
}
FAKE_EXPORT uint32_t tvencGetAuInfo(void* h, tagTVENC_AU_INFO* i)
{
    Guard guard(g_lock);
    Fake* f = From(h);
    if (f->infos.empty())
        return TVENC_ERR_NO_AU_INFO;
    *i = f->infos.front();
    f->infos.pop_front();
    return 0;
}
FAKE_EXPORT uint32_t tvencCancelAuInfo(void* h)
{
    tagTVENC_AU_INFO i;
    return tvencGetAuInfo(h, &i);
}
FAKE_EXPORT uint32_t tvencGetStream(void* h, tagTVENC_STREAM_BUFFER* b)
{
    Guard guard(g_lock);
    Fake* f = From(h);
    if (f->units.empty())
        return TVENC_ERR_NO_STREAM;
    const std::string& u = f->units.front();
    if (b) {
        if (u.size() > b->size)
            return TVENC_ERR_BUFFER_SMALL;
        std::memcpy(b->data, u.data(), u.size());
        b->size = uint32_t(u.size());
    }
    f->units.pop_front();
    return 0;
}
FAKE_EXPORT uint32_t tvencCancelStream(void* h) { return tvencGetStream(h, nullptr); }
FAKE_EXPORT uint32_t tvencGetNaluInfo(void*, tagTVENC_NALU_INFO*) { return TVENC_ERR_ARGUMENT; }
FAKE_EXPORT uint32_t tvencGetLocalDecodedFrame(void*, tagTVENC_INPUT_FRAME*) { return TVENC_ERR_NO_LOCAL_DECODED; }
FAKE_EXPORT uint32_t tvencReleaseLocalDecodedFrame(void*, tagTVENC_INPUT_FRAME*) { return TVENC_ERR_STATE; }
FAKE_EXPORT uint32_t tvencCancelLocalDecodedFrame(void*) { return TVENC_ERR_NO_LOCAL_DECODED; }
