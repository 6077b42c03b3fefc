// Per-position rounding offsets of the quantisers: one offset everywhere,
// the DC offset at position 0, or the base offset shaped by a fixed weight
// pattern of the block width. Stateless.
#pragma once

#include <cstdint>

namespace tvcore {

class CMpxRoundingControl {
public:
    virtual ~CMpxRoundingControl() = default;
    // Writes 1 offset (single) or width x rows offsets; modes 16..20 act as
    // 0..4; any other mode writes nothing. selector 2 picks accent weight 3,
    // any other value 7.
    virtual void FillOffsets(int width, int rows, int32_t* out, int32_t base, int32_t dc, int mode, int selector,
                             int single) const;
    virtual void FillOffsets64(int width, int rows, int64_t* out, int64_t base, int64_t dc, int mode, int selector,
                               int single) const;
};

} // namespace tvcore
