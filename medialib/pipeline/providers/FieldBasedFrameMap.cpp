#include "pipeline/providers/FieldBasedFrameMap.h"

namespace {

uint64_t Before(uint64_t frame)
{
    return frame == 0 ? 0 : 2 * frame - 1;
}

} // namespace

bool CLumriFieldBasedFrameMap::Pair(uint64_t field, CLumriFrameIndex& index) const
{
    CLumriFrameIndex first, second;
    if (!m_inner->GetFrameIndex(field, first) || !m_inner->GetFrameIndex(field + 1, second))
        return false;
    index.SetFrameNumber(field / 2);
    index.SetFrameStart(first.GetFrameStart());
    index.SetFrameSize(first.GetFrameSize() + second.GetFrameSize());
    index.SetFrameType(first.GetFrameType());
    return true;
}

bool CLumriFieldBasedFrameMap::GetFrameIndex(uint64_t frameNumber, CLumriFrameIndex& index) const
{
    CLumriFrameIndex first, second;
    if (!m_inner->GetFrameIndex(2 * frameNumber, first) || !m_inner->GetFrameIndex(2 * frameNumber + 1, second))
        return false;
    index.SetFrameNumber(frameNumber);
    index.SetFrameStart(first.GetFrameStart());
    index.SetFrameSize(first.GetFrameSize() + second.GetFrameSize());
    index.SetFrameType(first.GetFrameType());
    return true;
}

bool CLumriFieldBasedFrameMap::GetPrevIFrameIndex(uint64_t frameNumber, CLumriFrameIndex& index, bool& refine) const
{
    CLumriFrameIndex field;
    return m_inner->GetPrevIFrameIndex(Before(frameNumber), field, refine) && Pair(field.GetFrameNumber(), index);
}

bool CLumriFieldBasedFrameMap::GetNextIFrameIndex(uint64_t frameNumber, CLumriFrameIndex& index, bool& refine) const
{
    CLumriFrameIndex field;
    return m_inner->GetNextIFrameIndex(2 * frameNumber + 1, field, refine) && Pair(field.GetFrameNumber(), index);
}

bool CLumriFieldBasedFrameMap::GetPrevPIFrameIndex(uint64_t frameNumber, CLumriFrameIndex& index, bool& refine) const
{
    CLumriFrameIndex field;
    return m_inner->GetPrevPIFrameIndex(Before(frameNumber), field, refine) && Pair(field.GetFrameNumber(), index);
}

bool CLumriFieldBasedFrameMap::GetNextPIFrameIndex(uint64_t frameNumber, CLumriFrameIndex& index, bool& refine) const
{
    CLumriFrameIndex field;
    return m_inner->GetNextPIFrameIndex(2 * frameNumber + 1, field, refine) && Pair(field.GetFrameNumber(), index);
}

bool CLumriFieldBasedFrameMap::GetNextPFrameIndex(uint64_t frameNumber, CLumriFrameIndex& index, bool& refine) const
{
    CLumriFrameIndex field;
    return m_inner->GetNextPFrameIndex(2 * frameNumber + 1, field, refine) && Pair(field.GetFrameNumber(), index);
}

bool CLumriFieldBasedFrameMap::GetFirstIFrameIndex(CLumriFrameIndex& index, bool& refine) const
{
    CLumriFrameIndex field;
    return m_inner->GetFirstIFrameIndex(field, refine) && Pair(field.GetFrameNumber(), index);
}
