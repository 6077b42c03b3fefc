#include "AvcRefListState.h"

#include <cstdlib>
#include <cstring>

namespace tvcore {

void AvcRefListRepeatLast(AvcRefListEntry* list, int count)
{
    if (count <= 0)
        return;
    for (int i = count; i < kRefListSize; ++i)
        list[i] = list[count - 1];
}

void AvcRefListState::Init() { *this = AvcRefListState{}; }

void AvcRefListState::CopyWorkingLists(bool isP)
{
    m_nBase = isP ? 0 : 1;
    const int lists = isP ? 1 : 2;
    for (int l = 0; l < lists; ++l) {
        const int src = isP ? int(StoredP0) : int(StoredB0) + l;
        std::memcpy(m_work[l], m_stored[src], sizeof m_work[l]);
        AvcRefListRepeatLast(m_work[l], m_nStoredCount[src]);
    }
}

void AvcRefListState::Modify(int list, int32_t number, int refIdx, uint8_t kind)
{
    if (list < 0 || list > 1 || refIdx < 0 || refIdx >= kRefListSize)
        return;
    const int src = m_nBase == 0 ? int(StoredP0) : int(StoredB0) + list;
    const AvcRefListEntry* found = nullptr;
    for (int i = 0; i < m_nStoredCount[src] && !found; ++i)
        if (m_stored[src][i].m_nKind == kind && m_stored[src][i].m_nKey == number)
            found = &m_stored[src][i];
    if (!found)
        return;
    const AvcRefListEntry picked = *found;
    AvcRefListEntry* w = m_work[list];
    for (int i = kRefListSize - 1; i > refIdx; --i)
        w[i] = w[i - 1];
    w[refIdx] = picked;
    // Close up over later copies of the same picture.
    int n = refIdx + 1;
    for (int i = refIdx + 1; i < kRefListSize; ++i)
        if (!(w[i].m_nKind == kind && w[i].m_nKey == number))
            w[n++] = w[i];
    for (; n < kRefListSize; ++n)
        w[n] = w[n - 1];
}

void AvcRefListState::Export(AvcRefListExport& out, int size0, int size1) const
{
    const int32_t cur = m_nPocTop < m_nPocBottom ? m_nPocTop : m_nPocBottom;
    out = AvcRefListExport{};
    out.size[0] = size0;
    out.size[1] = size1;
    const int sizes[2] = {size0, size1};
    for (int l = 0; l < 2; ++l) {
        for (int i = 0; i < sizes[l] && i < kRefListSize; ++i) {
            const AvcRefListEntry& e = m_work[l][i];
            AvcRefListRecord& r = out.records[l * kRefListSize + i];
            const int parity = e.m_nSlot & 1;
            if (m_bField)
                r.poc = parity ? e.m_nPocBottom : e.m_nPocTop;
            else
                r.poc = e.m_nPocTop < e.m_nPocBottom ? e.m_nPocTop : e.m_nPocBottom;
            r.entry = e.m_nSlot >> 1;
            r.field = uint8_t(m_bField ? 1 : 0);
            r.parity = uint8_t(m_bField ? parity : 0);
            r.longTerm = uint8_t(e.m_nKind == 2);
        }
    }
    if (size1 > 0) {
        const AvcRefListEntry& c = m_work[1][0];
        out.colocatedShortTerm = c.m_nKind != 2;
        out.colocatedEntry = c.m_nSlot >> 1;
        if (m_bField)
            out.colocatedParity = c.m_bFromFields ? (c.m_nSlot & 1) : m_bBottom;
        else
            out.colocatedParity = std::abs(c.m_nPocTop - cur) >= std::abs(c.m_nPocBottom - cur) ? 1 : 0;
    }
    std::memset(out.map, uint8_t(size0 - 1), sizeof out.map);
    // Walking backwards leaves the smallest index of every reference.
    for (int i = (size0 < kRefListSize ? size0 : kRefListSize) - 1; i >= 0; --i) {
        const AvcRefListEntry& e = m_work[0][i];
        const int entry = e.m_nSlot >> 1;
        if (!m_bField) {
            const uint8_t v = uint8_t(i | (e.m_nKind == 2 ? 0x80 : 0));
            out.map[0][2 * entry] = v;
            out.map[1][2 * entry] = out.map[1][2 * entry + 1] = v;
        } else {
            out.map[1][e.m_nSlot] = uint8_t(i);
            if ((e.m_nSlot & 1) == m_bBottom)
                out.map[0][2 * entry] = uint8_t(i);
        }
    }
}

} // namespace tvcore
