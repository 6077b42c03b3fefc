// Motion-search results of the GPU-assisted modes: the same per-macroblock
// store as the host one, laid out in six page-locked regions of the GPU
// library, which reads the pictures and writes its results there.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "AvcGpuLibrary.h"
#include "CAVCMeMd3Resources_CPU.h"

namespace tvcore {

// Where every plane and array of the store lies.
struct AvcGpuLayout {
    struct Region {
        uint64_t size = 0;
        uint8_t* base = nullptr;
        std::vector<uint64_t> offsets; // at most 32 entries
    };
    std::array<Region, 6> regions;
    uint32_t lumaPitch = 0, halfPitch = 0;
    uint64_t lumaSize = 0, halfSize = 0, wordSize = 0, vectorSize = 0, recordSize = 0;
    // The device descriptor handed to the library.
    alignas(8) uint8_t blockA[64] = {};
    alignas(8) uint8_t blockB[40] = {};

    uint8_t* Entry(int region, int index) const { return regions[size_t(region)].base + regions[size_t(region)].offsets[size_t(index)]; }
};

class CAVCMeMd3Resources_GPU : public IAVCMeMd3Resource {
public:
    // The library is looked for in `folder` (default: beside libtvcore.so).
    explicit CAVCMeMd3Resources_GPU(std::string folder = TvcoreModuleFolder());
    ~CAVCMeMd3Resources_GPU() override;

    // 0; 0x80000000 when the library or one of its queries fails;
    // 0x81000000 when memory (host or page-locked) is short.
    uint32_t Init(int widthMbs, int heightMbs, int encodingMode);
    void Release();

    uint32_t Allocate(int width, int height) override { return Init(width, height, 1); }
    void Free() override { Release(); }
    uint64_t* CellEntry(int plane, int x, int y) override { return PlaneEntries(plane) + Cell(x, y); }
    uint64_t* PlaneEntries(int plane) override;
    int Width() const override { return w_; }
    // Value word: a low and a high half.
    void SetWord2(int x, int y, uint32_t low) override
    {
        uint32_t& v = Values()[Cell(x, y)];
        v = (v & 0xFFFF0000u) | (low & 0xFFFFu);
    }
    void SetWord2(int x, int y, uint32_t low, int high) override
    {
        Values()[Cell(x, y)] = low + 65536u * uint32_t(high);
    }
    uint32_t GetWord2(int x, int y) const override { return Values()[Cell(x, y)] & 0xFFFF; }
    int32_t ValueHighAt(int x, int y) const { return int16_t(Values()[Cell(x, y)] >> 16); }
    uint64_t* CellBlock(int x, int y) override;
    // Decision word: partition mode, intra flag and intra cost.
    void SetWord1(int x, int y, uint32_t word) override { Decisions()[Cell(x, y)] = word; }
    uint32_t GetWord1(int x, int y) const override { return Decisions()[Cell(x, y)] & 3; }
    uint32_t IntraFlagAt(int x, int y) const { return (Decisions()[Cell(x, y)] >> 2) & 3; }
    int32_t IntraCostAt(int x, int y) const { return int16_t(Decisions()[Cell(x, y)] >> 16); }

    AvcGpuInstance* GpuInstance() const { return instance_.get(); }
    const AvcGpuLayout* GpuLayout() const { return layout_.get(); }
    uint32_t Status() const { return status_; }

private:
    uint64_t Cell(int x, int y) const { return uint64_t(x) + uint64_t(y) * uint64_t(w_); }
    uint32_t* Values() const { return reinterpret_cast<uint32_t*>(layout_->Entry(1, 0)); }
    uint32_t* Decisions() const { return reinterpret_cast<uint32_t*>(layout_->Entry(4, 0)); }

    std::string folder_;
    uint32_t status_ = 0;
    int w_ = 0, h_ = 0;
    std::unique_ptr<AvcGpuLibrary> library_;
    std::unique_ptr<AvcGpuInstance> instance_;
    std::unique_ptr<AvcGpuLayout> layout_;
};

} // namespace tvcore
