#include "GopInfoEventHandler.h"

#include <algorithm>

#include "fileio/KuResultCodes.h"

bool ContainsNalType(const uint8_t* data, uint32_t size, uint8_t type)
{
    for (uint32_t i = 0; i + 3 < size; ++i)
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1 && (data[i + 3] & 0x1F) == type)
            return true;
    return false;
}

HRESULT GOPInfoEventHandler::Attach(const _KuString& path, PesReader*, int32_t kind, uint16_t pid)
{
    m_path = path;
    m_kind = kind;
    m_pid = pid;
    m_state = 0;
    m_current = TsPacketInfo();
    m_pictures.clear();
    return KU_S_OK;
}

HRESULT GOPInfoEventHandler::OnPesStart(const TsPacketInfo& info, uint32_t)
{
    if (m_state == 0)
        m_state = 1;
    m_current = info;
    return KU_S_OK;
}

bool GOPInfoEventHandler::StartsGop(const uint8_t* data, uint32_t size) const
{
    if (m_kind == kTsKindMpeg2Video)
    {
        Mpeg2SequenceHeader scratch = MakeTsVideoDescription();
        return scratch.Parse(data, size) == 0;
    }
    if (m_kind == kTsKindAvc)
        return ContainsNalType(data, size, 7) || ContainsNalType(data, size, 15);
    return false;
}

HRESULT GOPInfoEventHandler::OnPayload(uint32_t, bool unitStart, const uint8_t* data, uint32_t size)
{
    if (!unitStart)
        return KU_S_OK;
    if (StartsGop(data, size))
    {
        if (m_state == 0 || m_state == 3)
            return KU_E_FAIL;
        ++m_state;
    }
    if (m_state == 2)
        m_pictures.push_back(m_current);
    return KU_S_OK;
}

void GOPInfoEventHandler::SortPictures()
{
    std::stable_sort(m_pictures.begin(), m_pictures.end(),
                     [](const TsPacketInfo& a, const TsPacketInfo& b) { return a.pts < b.pts; });
}

HRESULT GOPInfoEventHandler::GetStartTime(Mpeg2SequenceHeader* video)
{
    if (m_pictures.empty())
        return KU_E_UNEXPECTED;
    SortPictures();
    if (video)
        video->startTime = m_pictures.front().pts;
    return KU_S_OK;
}

namespace {

uint64_t Distance(uint64_t a, uint64_t b) { return a > b ? a - b : b - a; }

} // namespace

HRESULT GOPInfoEventHandler::CountPicturesBefore(uint32_t* count, uint64_t target)
{
    SortPictures();
    uint32_t n = 0;
    for (const TsPacketInfo& p : m_pictures)
    {
        if (Distance(p.pts, target) < 100)
            break;
        ++n;
    }
    if (count)
        *count = n;
    return KU_S_OK;
}

HRESULT GOPInfoEventHandler::CountFieldPicturesBefore(uint32_t* count, uint64_t target, uint64_t tolerance)
{
    SortPictures();
    uint32_t n = 0;
    for (const TsPacketInfo& p : m_pictures)
    {
        if (p.pts == target || Distance(p.pts, target) < tolerance)
        {
            if (p.pts < target)
                ++n;
            break;
        }
        ++n;
    }
    if (count)
        *count = n;
    return KU_S_OK;
}
