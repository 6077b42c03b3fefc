#include "decoders/MvcDecoder.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "core/ThreadServices.h"
#include "fileio/KuResultCodes.h"
#include "imaging/ImageBuffers.h"

namespace {

std::atomic<uint32_t> g_restartWait{50};

template <typename Fn, typename... Args>
uint32_t Call(int entry, Args... args)
{
    void* address = Jvtd().entries[entry];
    if (!address)
        return kJvtdMissingEntry;
    return reinterpret_cast<Fn>(address)(args...);
}

// Copies a source plane to (x0, y0) of the destination; everything else 128.
void PlacePlane(const uint8_t* source, int32_t sw, int32_t sh, int32_t sourcePitch, int32_t x0, int32_t y0,
                uint8_t* destination, int32_t dw, int32_t dh, int32_t destinationPitch)
{
    // Offsets outside the destination are held to its edges.
    x0 = std::clamp(x0, 0, std::max(0, dw));
    y0 = std::clamp(y0, 0, std::max(0, dh));
    int32_t row = 0;
    for (; row < y0; ++row)
        std::memset(destination + int64_t(row) * destinationPitch, 128, size_t(dw));
    const int32_t copyRows = std::max(0, std::min(sh, dh - y0));
    const int32_t copyBytes = std::max(0, std::min(sw, dw - x0));
    for (int32_t i = 0; i < copyRows; ++i, ++row)
    {
        uint8_t* out = destination + int64_t(row) * destinationPitch;
        std::memset(out, 128, size_t(x0));
        std::memcpy(out + x0, source + int64_t(i) * sourcePitch, size_t(copyBytes));
        std::memset(out + x0 + copyBytes, 128, size_t(dw - x0 - copyBytes));
    }
    for (; row < dh; ++row)
        std::memset(destination + int64_t(row) * destinationPitch, 128, size_t(dw));
}

} // namespace

void MVCDecoder::SetRestartWait(uint32_t milliseconds)
{
    g_restartWait = milliseconds;
}

MVCDecoder::~MVCDecoder()
{
    Restart();
    if (m_instance)
        Call<JvtdInstanceAddressFn>(kJvtdReleaseInstance, &m_instance);
    m_queue.clear();
}

HRESULT MVCDecoder::Configure(const DecoderFormatSettings* settings)
{
    if (settings)
        m_settings = *settings;
    if (!Jvtd().loaded)
    {
        const HRESULT hr = LoadJvtdLibrary();
        if (hr < 0)
            return hr;
    }
    if (Call<JvtdCreateInstanceExFn>(kJvtdCreateInstanceEx, &m_instance, 0x0101009Fu) != 0 ||
        Call<JvtdInstanceFn>(kJvtdInitialize, m_instance) != 0 ||
        Call<JvtdSetModeFn>(kJvtdSetLightModeBIT, m_instance, 0u) != 0)
        return kDecCodecFailed;
    return KU_S_OK;
}

HRESULT MVCDecoder::FeedBytes(const uint8_t* data, uint32_t length, uint32_t* taken, bool* ready)
{
    *taken = 0;
    *ready = false;
    while (*taken < length)
    {
        JvtdNalResult result{};
        const JvtdNalInput input{data + *taken, length - *taken, 0};
        const uint32_t answer = Call<JvtdNalUnitFn>(kJvtdNALUnit, m_instance, &result, &input);
        // The library never takes more than it was given.
        const uint32_t took = std::min(result.words[1], length - *taken);
        *taken += took;
        if (answer == kJvtdPictureReady)
        {
            *ready = true;
            return KU_S_OK;
        }
        if (answer != 0)
            return kDecCodecFailed;
        if (took == 0)
            break; // nothing taken: the rest waits for the next call
    }
    return KU_S_OK;
}

HRESULT MVCDecoder::FeedQueue(bool* ready)
{
    *ready = false;
    while (!m_queue.empty() && !*ready)
    {
        std::vector<uint8_t>& front = m_queue.front();
        uint32_t taken = 0;
        const HRESULT hr = FeedBytes(front.data(), uint32_t(front.size()), &taken, ready);
        if (taken >= front.size())
            m_queue.pop_front();
        else
            front.erase(front.begin(), front.begin() + taken);
        if (hr < 0)
            return hr;
        if (taken == 0 && !*ready)
            break;
    }
    return KU_S_OK;
}

HRESULT MVCDecoder::PutData(const uint8_t* data, uint32_t length, int32_t* consumed)
{
    bool ready = false;
    HRESULT hr = FeedQueue(&ready);
    if (hr < 0)
        return hr;
    try
    {
        if (!m_queue.empty())
        {
            if (!data || length == 0)
                return KU_E_INVALIDARG;
            m_queue.emplace_back(data, data + length);
            if (consumed)
                *consumed = int32_t(length);
            return KU_S_OK;
        }
        if (!data || length == 0)
            return KU_E_INVALIDARG;
        uint32_t taken = 0;
        hr = FeedBytes(data, length, &taken, &ready);
        // What the library did not take waits in the queue.
        if (taken < length)
            m_queue.emplace_back(data + taken, data + length);
    }
    catch (const std::bad_alloc&)
    {
        return KU_E_OUTOFMEMORY;
    }
    if (consumed)
        *consumed = int32_t(length);
    if (hr < 0)
        return hr;
    return ready && m_queue.empty() ? 1 : KU_S_OK;
}

HRESULT MVCDecoder::QueryStatus(uint8_t* ready)
{
    if (ready)
        *ready = 0;
    uint32_t last = 0;
    size_t before = SIZE_MAX;
    do
    {
        bool pictureReady = false;
        const HRESULT hr = FeedQueue(&pictureReady);
        if (hr < 0)
            return hr;
        int32_t count = 0;
        last = Call<JvtdCountFn>(kJvtdGetNumUnpullPicture, m_instance, &count);
        if (last != 0 && last != kJvtdNoMorePictures)
            return kDecCodecFailed;
        if (count > 0)
        {
            if (ready)
                *ready = 1;
            break;
        }
        // Stop when a round takes nothing more from the queue.
        size_t queued = 0;
        for (const std::vector<uint8_t>& b : m_queue)
            queued += b.size();
        if (queued == before)
            break;
        before = queued;
    } while (!m_queue.empty());
    return last == kJvtdNoMorePictures ? 1 : KU_S_OK;
}

HRESULT MVCDecoder::SkipFrame()
{
    JvtdPictureInfo info{};
    JvtdPicture picture{};
    uint8_t extra[40] = {};
    if (Call<JvtdGetPictureFn>(kJvtdGetPicture, m_instance, &info, &picture, static_cast<void*>(extra)) != 0)
        return kDecCodecFailed;
    if (Call<JvtdInstanceFn>(kJvtdReleasePicture, m_instance) != 0)
        return kDecCodecFailed;
    return KU_S_OK;
}

HRESULT MVCDecoder::ApplyOptions()
{
    return Restart();
}

HRESULT MVCDecoder::Restart()
{
    m_queue.clear();
    if (!m_instance)
        return KU_S_OK;
    uint8_t record[32] = {};
    if (Call<JvtdInstanceFn>(kJvtdFinalizePicture, m_instance) != 0 ||
        Call<JvtdFlushFn>(kJvtdFlushPicture, m_instance, static_cast<void*>(record)) != 0)
        return kDecCodecFailed;
    for (int round = 0; round < 10; ++round)
    {
        int32_t count = 0;
        const uint32_t answer = Call<JvtdCountFn>(kJvtdGetNumUnpullPicture, m_instance, &count);
        if (count <= 0)
        {
            if (answer == kJvtdNoMorePictures)
                break;
            SleepMilliseconds(g_restartWait);
            continue;
        }
        if (answer & ~kJvtdNoMorePictures)
            return kDecCodecFailed;
        if (SkipFrame() < 0)
            return kDecCodecFailed;
    }
    if (Call<JvtdInstanceFn>(kJvtdDiscontinue, m_instance) != 0)
        return kDecCodecFailed;
    return KU_S_OK;
}

void MVCDecoder::ReadSideInfo(uint32_t id, uint32_t kinds)
{
    if (kinds & 0x10)
    {
        uint32_t display[64] = {};
        if (Call<JvtdSideInfoFn>(kJvtdGetSideInfo, m_instance, id, kJvtdSideDisplay, static_cast<void*>(display),
                                 uint32_t(sizeof display)) == 0 &&
            display[0] != 0)
        {
            m_offsetX = int32_t(display[1]);
            m_offsetY = int32_t(display[2]);
            m_further[0] = int32_t(display[3]);
            m_further[1] = int32_t(display[4]);
            m_damaged = display[5] != 0;
        }
        uint32_t extended[64] = {};
        Call<JvtdSideInfoFn>(kJvtdGetSideInfoEx, m_instance, id, kJvtdSideDisplay, static_cast<void*>(extended),
                             uint32_t(sizeof extended));
    }
    uint8_t scratch[64] = {};
    if (kinds & 0x100)
        Call<JvtdSideInfoFn>(kJvtdGetSideInfo, m_instance, id, 256u, static_cast<void*>(scratch), 16u);
    if (kinds & 0x20)
        Call<JvtdSideInfoFn>(kJvtdGetSideInfo, m_instance, id, 32u, static_cast<void*>(scratch), 64u);
    Call<JvtdSideInfoFn>(kJvtdGetSideInfo, m_instance, id, 0x40000000u, static_cast<void*>(scratch), 20u);
}

HRESULT MVCDecoder::CopyPicture(const JvtdPicture& picture, Plane destination[3])
{
    if (!(picture.flags & kJvtdWholeFrame))
        return KU_E_INVALIDARG;
    const uint32_t structure = picture.flags & kJvtdFieldMask;
    const int32_t w = int32_t(picture.width), h = int32_t(picture.height);
    const uint8_t* sources[3] = {picture.y, picture.u, picture.v};
    const int32_t pitches[3] = {int32_t(picture.lumaPitch), int32_t(picture.chromaPitch), int32_t(picture.chromaPitch)};
    if (structure == 0)
    {
        for (int p = 0; p < 3; ++p)
        {
            const int shift = p ? 1 : 0;
            PlacePlane(sources[p], w >> shift, h >> shift, pitches[p], m_offsetX >> shift, m_offsetY >> shift,
                       destination[p].data, destination[p].width, destination[p].height, destination[p].pitch);
        }
        return KU_S_OK;
    }
    if (structure != 0x10 && structure != 0x1010)
        return KU_E_FAIL;
    // A field pair: the lines of each field interleave in the record; each
    // goes to every other line of the destination, the second field from
    // the destination's second line.
    const int order[2] = {structure == 0x10 ? 0 : 1, structure == 0x10 ? 1 : 0};
    for (int field : order)
        for (int p = 0; p < 3; ++p)
        {
            const int shift = p ? 1 : 0;
            const Plane& d = destination[p];
            PlacePlane(sources[p] + int64_t(field) * pitches[p], w >> shift, (h >> shift) / 2, pitches[p] * 2,
                       m_offsetX >> shift, (m_offsetY >> shift) / 2, d.data + int64_t(field) * d.pitch, d.width,
                       (d.height - field + 1) / 2, d.pitch * 2);
        }
    return KU_S_OK;
}

HRESULT MVCDecoder::Deliver(IImage* image, IMvcPictureTarget* target)
{
    JvtdPictureInfo info{};
    JvtdPicture picture{};
    uint8_t extra[40] = {};
    if (Call<JvtdGetPictureFn>(kJvtdGetPicture, m_instance, &info, &picture, static_cast<void*>(extra)) != 0)
        return kDecCodecFailed;
    ReadSideInfo(info.words[1], info.words[0]);
    if (picture.flags & kJvtdTwoPictures)
    {
        // The second picture's offsets and damage mark apply only when the
        // record says so.
        const int32_t kept[5] = {m_offsetX, m_offsetY, m_further[0], m_further[1], m_damaged ? 1 : 0};
        ReadSideInfo(info.words[1] + 1, info.words[0]);
        if (!((picture.flags & kJvtdSecondSideInfo) && (picture.flags & kJvtdSecondField)))
        {
            m_offsetX = kept[0];
            m_offsetY = kept[1];
            m_further[0] = kept[2];
            m_further[1] = kept[3];
            m_damaged = kept[4] != 0;
        }
    }

    HRESULT hr = KU_S_OK;
    if (m_damaged && m_skipDamaged)
        hr = KU_E_FAIL;
    else if (image)
    {
        const int32_t w = image->GetWidth(), h = image->GetHeight();
        if (image->GetPixelType() != uint32_t(kPixelI420) || !(picture.flags & kJvtdWholeFrame))
            hr = KU_E_INVALIDARG;
        else
        {
            auto* memory = static_cast<uint8_t*>(image->Map(kMapWrite));
            // An image smaller than its own I420 picture is never written past.
            if (!memory || w <= 0 || h <= 0 || image->GetSize() < uint64_t(w) * h + 2ull * (w / 2) * (h / 2))
                hr = KU_E_INVALIDARG;
            else
            {
                Plane planes[3] = {{memory, w, h, w},
                                   {memory + int64_t(w) * h, w / 2, h / 2, w / 2},
                                   {memory + int64_t(w) * h + int64_t(w / 2) * (h / 2), w / 2, h / 2, w / 2}};
                hr = CopyPicture(picture, planes);
            }
            image->Unmap();
        }
    }
    else if (target)
    {
        int32_t w = 0, h = 0, lumaPitch = 0, chromaPitch = 0;
        uint8_t *y = nullptr, *u = nullptr, *v = nullptr;
        target->GetSize(&w, &h);
        target->GetPlanes(&y, &u, &v, &lumaPitch, &chromaPitch);
        if (!y || !u || !v || w <= 0 || h <= 0)
            hr = KU_E_INVALIDARG;
        else
        {
            Plane planes[3] = {{y, w, h, lumaPitch}, {u, w / 2, h / 2, chromaPitch}, {v, w / 2, h / 2, chromaPitch}};
            hr = CopyPicture(picture, planes);
        }
    }
    else
        hr = KU_E_INVALIDARG;
    if (Call<JvtdInstanceFn>(kJvtdReleasePicture, m_instance) != 0 && hr >= 0)
        hr = kDecCodecFailed;
    return hr;
}

HRESULT MVCDecoder::GetDecodedFrame(std::shared_ptr<IImage>* image, DecodedFrameInfo*)
{
    return Deliver(image ? image->get() : nullptr, nullptr);
}

HRESULT MVCDecoder::GetDecodedFrameToTarget(IMvcPictureTarget* target, DecodedFrameInfo*)
{
    return Deliver(nullptr, target);
}
