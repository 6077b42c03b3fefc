// Reference picture lists of one picture in flight: the initial lists the
// decoded-picture buffer builds when the picture is stored, the working
// lists with their modifications, and the export of the final lists to the
// picture's slice data.
#pragma once

#include <cstdint>

namespace tvcore {

constexpr int kRefListSize = 32;

// One list position. m_nKey is PicNum or LongTermPicNum (the POC key while
// the lists are ordered).
struct AvcRefListEntry {
    int32_t m_nKey = 0;
    int32_t m_nPocTop = 0;
    int32_t m_nPocBottom = 0;
    uint16_t m_nSlot = 0; // buffer entry * 2 + parity; parity 0 for frames
    uint8_t m_bFromFields = 0;
    uint8_t m_nKind = 1; // 1 short-term, 2 long-term

    bool SameAs(const AvcRefListEntry& o) const { return m_nSlot == o.m_nSlot && m_nKey == o.m_nKey && m_nKind == o.m_nKind; }
};

// What the slice data receives of the final lists.
struct AvcRefListRecord {
    int32_t poc = 0;
    int32_t entry = 0;
    uint8_t field = 0, parity = 0, longTerm = 0;
};

struct AvcRefListExport {
    AvcRefListRecord records[2 * kRefListSize]; // list 0, then list 1
    int32_t size[2] = {};
    // The colocated picture of the direct modes: the first entry of list 1.
    int32_t colocatedShortTerm = 0, colocatedEntry = 0, colocatedParity = 0;
    // From reference slots (entry * 2 + parity) to the smallest list-0
    // index; 0x80 marks a long-term reference in frame maps.
    uint8_t map[2][256] = {};
};

struct AvcRefListState {
    enum { StoredP0 = 0, StoredB0 = 1, StoredB1 = 2 };

    // The current picture.
    int32_t m_nCurEntry = -1;
    int32_t m_bField = 0, m_bBottom = 0;
    int32_t m_nPocTop = 0, m_nPocBottom = 0;
    int32_t m_nActive[2] = {};
    AvcRefListEntry m_work[2][kRefListSize];
    // Slots of every reference picture of the picture.
    uint16_t m_refSet[kRefListSize] = {};
    int32_t m_nRefSetCount = 0;
    AvcRefListEntry m_stored[3][kRefListSize];
    int32_t m_nStoredCount[3] = {};
    int32_t m_nBase = 0; // 0 P, 1 B: which stored lists are the working ones
    AvcRefListExport m_export;
    int32_t m_nPreferredPicNum = 0;

    void Init();
    void CopyWorkingLists(bool isP);
    // List modification: the first short-term (long-term) entry of the
    // stored list with that number goes to refIdx, later ones move down and
    // later copies of it are removed.
    void ModifyShortTerm(int list, int32_t picNum, int refIdx) { Modify(list, picNum, refIdx, 1); }
    void ModifyLongTerm(int list, int32_t longTermPicNum, int refIdx) { Modify(list, longTermPicNum, refIdx, 2); }
    void Export(AvcRefListExport& out, int size0, int size1) const;

private:
    void Modify(int list, int32_t number, int refIdx, uint8_t kind);
};

// Positions from count up to the end repeat the last entry.
void AvcRefListRepeatLast(AvcRefListEntry* list, int count);

} // namespace tvcore
