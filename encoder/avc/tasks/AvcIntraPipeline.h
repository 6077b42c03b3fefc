// The intra pipeline's stages as the task realizer runs them, picture by
// picture: padding of the input to whole macroblocks, the intra picture
// coder, then the access-unit writer into a stream buffer.
#pragma once

#include <cstdint>
#include <memory>

#include "AvcIntraCodingPlan.h"
#include "PicturePool.h"

namespace tvcore {

struct AvcIntraPipelineState;

class AvcIntraPipeline {
public:
    AvcIntraPipeline();
    ~AvcIntraPipeline();
    AvcIntraPipeline(const AvcIntraPipeline&) = delete;
    AvcIntraPipeline& operator=(const AvcIntraPipeline&) = delete;

    // Builds the tables and coders for a plan; a new sequence starts with IDR picture id 0.
    void Start(const AvcIntraCodingPlan& plan);
    // Non-zero when the set-up failed (nothing can be coded).
    uint32_t Status() const;

    // Codes the input into one access unit in stream (capacity bytes) and,
    // when given, the reconstruction into recon; sets record.codedBytes.
    // 0 or a status of 0x100 and above.
    uint32_t CodePicture(CMpxP16Frame& input, MpxPictureRecord& record, uint8_t* stream, uint32_t capacity,
                         CMpxP16Frame* recon);

private:
    std::unique_ptr<AvcIntraPipelineState> state_;
};

// Repeats the last column and row of the picture into the rest of its
// macroblocks, so that the padding codes as cheaply as the edge.
void PadToMacroblocks(const CMpxP16Frame& frame, const AvcIntraCodingPlan& plan);

} // namespace tvcore
