// The stored CABAC initialisation table (4 rows of 464 (m, n) pairs) and its
// accessors: the writing one fills it once at core set-up, each CABAC coder
// reads the row its slice selects through the reading one.
#pragma once

#include <cstdint>

#include "CVBNObject.h"

namespace tvcore {

constexpr int kCabacTableEntries = 464;
constexpr int kCabacTableRowBytes = 2 * kCabacTableEntries;
constexpr int kCabacContexts = 460;

// The slice tables record a slice generator passes to the CABAC coder; its
// first member addresses the stored table.
struct CabacSliceTables {
    const int8_t* initTable = nullptr;
};

class CAvcCabacCtxTableMemory : public CVBNObject {
public:
    int8_t* tables = nullptr;
};

class CAvcCabacCtxTableAccessor_W : public CAvcCabacCtxTableMemory {
public:
    void FillInitTables();
};

class CAvcCabacCtxTableAccessor_R : public CAvcCabacCtxTableMemory {
public:
    const int8_t* source = nullptr; // the stored table of the current slice
    int8_t* rowBuffer = nullptr;    // 928 bytes, owned by the coder that made it
    int8_t* currentRow = nullptr;
};

} // namespace tvcore
