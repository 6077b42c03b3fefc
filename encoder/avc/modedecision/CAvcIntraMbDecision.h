// Intra macroblock decision on 8-bit pictures: per macroblock the cheapest
// of Intra 16x16, Intra 4x4 and Intra 8x8 with its modes, estimated on
// source samples only (no reconstruction), with rate and distortion.
#pragma once

#include <cstdint>
#include <memory>

#include "CAvcIntraModePredictor.h"
#include "CAvcIntraNeighbourStore.h"
#include "ModeCostTerms.h"

namespace tvcore {

class CAvcIntraMbDecision {
public:
    uint32_t Create(int mbWidth, int mbHeight, int cpuLevel, int mbaff);
    void SetPicture(int mbWidth, int mbHeight, uint32_t requestedTools, int preset, int profileIdc, int levelIdc,
                    int bitDepthOffset, int kind);
    void StartSlice(int firstMb, int sliceType, int constrainedIntra, int fieldPicture);
    void DecideMb(int mbX, int mbY, int qp, const frames::CMpxFrame& source, const frames::CMpxFrame& reference,
                  const AvcToolRecord* overrideTools, int transform8x8);
    void SkipMb(int mbX, int mbY);
    void StoreMb(int kindCode, int transform8x8);

    const CAvcIntraModePredictor& Modes() const { return *predictor; }

    AvcToolRecord tools;
    int16_t sliceTypeShort = 2;
    int32_t mbWidth = 0, mbX = 0, mbY = 0, qp = 0;
    int32_t bestCost = 0x7FFFFFF;
    int32_t mbKind = 2, bits = 0, distortion = 0, transform8x8 = 0;
    int32_t bitDepthOffset = 0;
    std::unique_ptr<CAvcIntraModePredictor> predictor;
    std::unique_ptr<CAvcIntraNeighbourStore> store;
    int32_t preset = 0, setUp = 0;
    int32_t limit4x4 = 0, switchB = 0, limit8x8 = 0, switchD = 0, switchE = 0, intraSlice = 1;
    AvcToolRecord mbSettings;
    int16_t constrainedIntra = 0;
};

} // namespace tvcore
