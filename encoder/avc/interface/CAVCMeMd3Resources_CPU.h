// Per-macroblock results of motion search and mode decision, kept on the
// host: two planes of 32-bit words, four planes of 8-byte entries and a
// block of four 8-byte entries per cell, over a grid of even dimensions.
#pragma once

#include <cstdint>

namespace tvcore {

class IAVCMeMd3Resource {
public:
    virtual ~IAVCMeMd3Resource() = default;
    virtual uint32_t Allocate(int width, int height) = 0;
    virtual void Free() = 0;
    virtual uint64_t* CellEntry(int plane, int x, int y) = 0;
    virtual uint64_t* PlaneEntries(int plane) = 0;
    virtual int Width() const = 0;
    virtual void SetWord2(int x, int y, uint32_t value) = 0;
    virtual void SetWord2(int x, int y, uint32_t value, int) = 0;
    virtual uint32_t GetWord2(int x, int y) const = 0;
    virtual uint64_t* CellBlock(int x, int y) = 0;
    virtual void SetWord1(int x, int y, uint32_t value) = 0;
    virtual uint32_t GetWord1(int x, int y) const = 0;
    // Device hand-offs; nothing to do on the host.
    virtual uint32_t Upload() { return 0; }
    virtual uint32_t Download() { return 0; }
    virtual uint32_t Map() { return 0; }
    virtual uint32_t Unmap() { return 0; }
    virtual uint32_t Synchronise() { return 0; }
};

class CAVCMeMd3Resources_CPU : public IAVCMeMd3Resource {
public:
    ~CAVCMeMd3Resources_CPU() override { Free(); }
    // Frees what was held and allocates for the grid; answers the status
    // word (0x81000000 when memory was short).
    uint32_t Allocate(int width, int height) override;
    void Free() override;
    uint64_t* CellEntry(int plane, int x, int y) override { return planes_ + Offset(plane, x, y); }
    uint64_t* PlaneEntries(int plane) override { return planes_ + uint64_t(plane) * w2_ * h2_; }
    int Width() const override { return w2_; }
    void SetWord2(int x, int y, uint32_t value) override { word2_[Cell(x, y)] = value; }
    void SetWord2(int x, int y, uint32_t value, int) override { word2_[Cell(x, y)] = value; }
    uint32_t GetWord2(int x, int y) const override { return word2_[Cell(x, y)]; }
    uint64_t* CellBlock(int x, int y) override { return blocks_ + 4 * Cell(x, y); }
    void SetWord1(int x, int y, uint32_t value) override { word1_[Cell(x, y)] = value; }
    uint32_t GetWord1(int x, int y) const override { return word1_[Cell(x, y)]; }
    uint32_t Status() const { return status_; }

private:
    uint64_t Cell(int x, int y) const { return uint64_t(x) + uint64_t(y) * w2_; }
    uint64_t Offset(int plane, int x, int y) const { return uint64_t(plane) * w2_ * h2_ + Cell(x, y); }

    int w2_ = 0, h2_ = 0;
    uint32_t* word1_ = nullptr;
    uint32_t* word2_ = nullptr;
    uint64_t* planes_ = nullptr;
    uint64_t* blocks_ = nullptr;
    uint32_t status_ = 0;
};

} // namespace tvcore
