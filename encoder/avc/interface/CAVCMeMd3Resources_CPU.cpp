#include "CAVCMeMd3Resources_CPU.h"

#include <cstring>

#include "AlignedBlock.h"

namespace tvcore {

uint32_t CAVCMeMd3Resources_CPU::Allocate(int width, int height)
{
    Free();
    status_ = 0;
    if (width <= 0 || height <= 0) {
        status_ = 0x81000000;
        return status_;
    }
    w2_ = (width + 1) & ~1;
    h2_ = (height + 1) & ~1;
    const uint64_t cells = uint64_t(w2_) * h2_;
    word1_ = static_cast<uint32_t*>(AlignedAlloc(cells * sizeof(uint32_t)));
    word2_ = static_cast<uint32_t*>(AlignedAlloc(cells * sizeof(uint32_t)));
    planes_ = static_cast<uint64_t*>(AlignedAlloc(4 * cells * sizeof(uint64_t)));
    blocks_ = static_cast<uint64_t*>(AlignedAlloc(4 * cells * sizeof(uint64_t)));
    if (!word1_ || !word2_ || !planes_ || !blocks_) {
        Free();
        status_ = 0x81000000;
        return status_;
    }
    std::memset(word1_, 0, cells * sizeof(uint32_t));
    std::memset(word2_, 0, cells * sizeof(uint32_t));
    std::memset(planes_, 0, 4 * cells * sizeof(uint64_t));
    std::memset(blocks_, 0, 4 * cells * sizeof(uint64_t));
    return status_;
}

void CAVCMeMd3Resources_CPU::Free()
{
    AlignedFree(word1_);
    AlignedFree(word2_);
    AlignedFree(planes_);
    AlignedFree(blocks_);
    word1_ = word2_ = nullptr;
    planes_ = blocks_ = nullptr;
    w2_ = h2_ = 0;
}

} // namespace tvcore
