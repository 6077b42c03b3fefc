#include "CAVCMeMd3Resources_GPU.h"

#include <cstring>
#include <new>

namespace tvcore {

namespace {

constexpr uint32_t kLibraryFailed = 0x80000000u;
constexpr uint32_t kMemoryShort = 0x81000000u;

uint64_t RoundUp(uint64_t n, uint64_t a) { return a ? (n + a - 1) / a * a : n; }

template <typename T>
void Put(uint8_t* block, size_t at, T value)
{
    std::memcpy(block + at, &value, sizeof value);
}

} // namespace

CAVCMeMd3Resources_GPU::CAVCMeMd3Resources_GPU(std::string folder) : folder_(std::move(folder)) {}

CAVCMeMd3Resources_GPU::~CAVCMeMd3Resources_GPU() { Release(); }

uint32_t CAVCMeMd3Resources_GPU::Init(int a, int b, int encodingMode)
{
    layout_.reset(new (std::nothrow) AvcGpuLayout);
    if (!layout_ || a <= 0 || b <= 0) {
        status_ |= kMemoryShort;
        return kMemoryShort;
    }
    if (loadGpuLibrary(&library_, "dme", encodingMode == 8 ? 4 : 1, folder_) != 0 ||
        createGpuInstance(&instance_, library_.get(), 0) != 0)
        return kLibraryFailed;
    int32_t attributes[4] = {};
    uint32_t pitchAlign = 0, baseAlign = 0;
    if (gpuGetAttribute(instance_.get(), &attributes[0], &attributes[1], &attributes[2], &attributes[3]) != 0 ||
        gpuGetPitchAlignment(instance_.get(), &pitchAlign) != 0 ||
        gpuGetBaseAddrAlignment(instance_.get(), &baseAlign) != 0 || pitchAlign == 0 || baseAlign == 0)
        return kLibraryFailed;

    AvcGpuLayout& L = *layout_;
    w_ = (a + 1) & ~1;
    h_ = (b + 1) & ~1;
    const uint64_t cells = uint64_t(w_) * uint64_t(h_);
    L.lumaPitch = uint32_t(RoundUp(16u * uint64_t(w_), pitchAlign));
    L.halfPitch = uint32_t(RoundUp(8u * uint64_t(w_), pitchAlign));
    L.lumaSize = uint64_t(L.lumaPitch) * 16u * uint64_t(h_);
    L.halfSize = uint64_t(L.halfPitch) * 8u * uint64_t(h_);
    L.wordSize = RoundUp(4 * cells + 64, baseAlign);
    L.vectorSize = RoundUp(8 * cells + 128, baseAlign);
    L.recordSize = RoundUp(32 * cells + 512, baseAlign);
    auto place = [&L](int region, uint64_t bytes) {
        AvcGpuLayout::Region& r = L.regions[size_t(region)];
        r.offsets.push_back(r.size);
        r.size += bytes;
    };
    for (int i = 0; i < 5; ++i)
        place(0, L.lumaSize);
    place(1, L.wordSize);
    for (int i = 0; i < 4; ++i)
        place(1, L.vectorSize);
    for (int region : {2, 3})
        for (int i = 0; i < 4; ++i)
            place(region, L.halfSize);
    place(4, L.wordSize);
    place(4, L.recordSize);
    place(5, L.lumaSize);
    place(5, L.halfSize);
    place(5, L.halfSize);

    for (AvcGpuLayout::Region& r : L.regions) {
        void* base = nullptr;
        if (gpuAllocPageLockedMemory(instance_.get(), &base, r.size) != 0 || !base) {
            status_ |= kMemoryShort;
            return kMemoryShort;
        }
        r.base = static_cast<uint8_t*>(base);
    }
    const auto& R = L.regions;
    Put(L.blockA, 0, uint64_t(reinterpret_cast<uintptr_t>(R[0].base)));
    Put(L.blockA, 8, uint32_t(R[0].size));
    Put(L.blockA, 16, uint64_t(reinterpret_cast<uintptr_t>(R[1].base)));
    Put(L.blockA, 24, uint32_t(R[1].size));
    Put(L.blockA, 32, uint64_t(reinterpret_cast<uintptr_t>(R[2].base)));
    Put(L.blockA, 40, uint64_t(reinterpret_cast<uintptr_t>(R[3].base)));
    Put(L.blockA, 48, uint32_t(R[2].size));
    Put(L.blockA, 52, uint32_t(w_));
    Put(L.blockA, 56, uint32_t(h_));
    Put(L.blockA, 60, uint32_t(4));
    Put(L.blockB, 0, uint64_t(reinterpret_cast<uintptr_t>(R[4].base)));
    Put(L.blockB, 8, uint32_t(R[4].size));
    Put(L.blockB, 16, uint64_t(reinterpret_cast<uintptr_t>(R[5].base)));
    Put(L.blockB, 24, uint32_t(R[5].size));
    Put(L.blockB, 28, uint32_t(w_));
    Put(L.blockB, 32, uint32_t(h_));
    if (gpuLockMemory(instance_.get(), L.blockB, 40, 1, L.blockA, 64, 1) != 0) {
        status_ |= kMemoryShort;
        return kMemoryShort;
    }
    return 0;
}

void CAVCMeMd3Resources_GPU::Release()
{
    if (instance_) {
        gpuUnlockMemory(instance_.get());
        if (layout_)
            for (AvcGpuLayout::Region& r : layout_->regions)
                if (r.base) {
                    void* base = r.base;
                    gpuFreePageLockedMemory(instance_.get(), &base);
                    r.base = nullptr;
                }
        releaseGpuInstance(&instance_);
    }
    unloadGpuLibrary(&library_);
    layout_.reset();
    w_ = h_ = 0;
}

uint64_t* CAVCMeMd3Resources_GPU::PlaneEntries(int plane)
{
    return reinterpret_cast<uint64_t*>(layout_->Entry(1, 1 + plane));
}

uint64_t* CAVCMeMd3Resources_GPU::CellBlock(int x, int y)
{
    return reinterpret_cast<uint64_t*>(layout_->Entry(4, 1)) + 4 * Cell(x, y);
}

} // namespace tvcore
