#include "PicturePool.h"

#include <new>

#include "AlignedBlock.h"

namespace tvcore {

MpxTime Normalised(int64_t seconds, int64_t ticks, int32_t scale)
{
    MpxTime t;
    t.timeScale = scale > 0 ? scale : 1;
    seconds += ticks / t.timeScale;
    ticks %= t.timeScale;
    if (ticks < 0) {
        ticks += t.timeScale;
        --seconds;
    }
    t.seconds = int32_t(seconds);
    t.ticks = int32_t(ticks);
    return t;
}

namespace {

uint64_t FrameBytes(const PoolPlan& p)
{
    const uint64_t pitch = uint64_t(p.width);
    const uint64_t rows = (uint64_t(p.height) + 31) / 32 * 32;
    const uint64_t luma = rows * pitch * 2;
    const uint64_t chroma = p.chromaKind == 1 ? luma / 2 : luma;
    return RoundUp32(luma) + RoundUp32(chroma) + 32;
}

} // namespace

uint64_t PicturePool::SizeFor(const PoolPlan& p)
{
    const uint64_t frames = uint64_t(p.inputFrames + p.reconstructionBuffers);
    return RoundUp32(frames * sizeof(CMpxP16Frame)) +
           RoundUp32(uint64_t(p.inputFrames * p.recordsPerFrame) * sizeof(MpxPictureRecord)) +
           frames * FrameBytes(p) + RoundUp32(uint64_t(p.streamBuffers) * p.streamBytes) + 32;
}

uint32_t createCoreObjects(PicturePool& pool, void* block, uint64_t blockSize, const PoolPlan& plan)
{
    if (!block || blockSize < PicturePool::SizeFor(plan))
        return TVENC_ERR_HEAP_SIZE;
    pool.plan = plan;
    pool.bytes = PicturePool::SizeFor(plan);
    auto* at = reinterpret_cast<uint8_t*>(RoundUp32(reinterpret_cast<uintptr_t>(block)));
    const int frameCount = plan.inputFrames + plan.reconstructionBuffers;
    pool.frames = new (at) CMpxP16Frame[size_t(frameCount)];
    at += RoundUp32(uint64_t(frameCount) * sizeof(CMpxP16Frame));
    const int records = plan.inputFrames * plan.recordsPerFrame;
    pool.records = new (at) MpxPictureRecord[size_t(records)];
    at += RoundUp32(uint64_t(records) * sizeof(MpxPictureRecord));
    const uint64_t rows = (uint64_t(plan.height) + 31) / 32 * 32;
    for (int i = 0; i < frameCount; ++i) {
        CMpxP16Frame& f = pool.frames[i];
        f.width = int16_t(plan.width);
        f.height = int16_t(plan.height);
        f.pitch0 = f.pitch1 = int16_t(plan.width);
        f.chromaKind = plan.chromaKind;
        f.chromaPerBlock = plan.chromaKind;
        const uint64_t luma = rows * uint64_t(plan.width) * 2;
        const uint64_t chroma = plan.chromaKind == 1 ? luma / 2 : luma;
        f.plane[0] = reinterpret_cast<uint16_t*>(at);
        f.plane[1] = reinterpret_cast<uint16_t*>(at + RoundUp32(luma));
        f.plane[2] = f.plane[1] + 1;
        at += FrameBytes(plan);
        (void)chroma;
    }
    pool.streamBase = at;
    return TVENC_OK;
}

void* DescriptorLuma(const CMpxP16Frame& f)
{
    return f.plane[0] - (int64_t(f.rowOffset[0]) * f.pitch0 + f.columnOffset[0]);
}

void FillFrameDescriptor(const CMpxP16Frame& f, tagTVENC_INPUT_FRAME& out, bool roundSize)
{
    out.plane0 = DescriptorLuma(f);
    out.plane1 = f.plane[1] - (int64_t(f.rowOffset[1]) * f.pitch1 + 2 * int64_t(f.columnOffset[1]));
    out.plane2 = f.plane[2] - (int64_t(f.rowOffset[2]) * f.pitch1 + 2 * int64_t(f.columnOffset[2]));
    // The layout follows the chroma samples per 2x2 luma block.
    out.format = f.chromaPerBlock == 2 ? TVENC_FRAME_16_422 : f.chromaPerBlock == 4 ? TVENC_FRAME_16_444
                                                                                   : TVENC_FRAME_16_420;
    out.width = roundSize ? (f.width + 15) / 16 * 16 : f.width;
    out.height = roundSize ? (f.height + 15) / 16 * 16 : f.height;
    out.pitch0 = f.pitch0;
    out.pitch1 = f.pitch1;
}

} // namespace tvcore
