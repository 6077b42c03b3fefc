// Processor feature detection: the feature mask read from the processor's
// identification instruction, the class-variant level chosen from it, the
// core and logical-processor counts and the processor signature. The
// decoding of the identification registers is separate from reading them,
// so the rules can be checked on any register values.
#pragma once

#include <cstdint>

namespace tvcore {

// Register values of the identification leaves the detection reads.
struct CpuIdLeaves {
    uint32_t maxBasic = 0;                 // leaf 0 EAX
    char vendor[13] = {};                  // leaf 0 EBX, EDX, ECX
    uint32_t leaf1Eax = 0, leaf1Ebx = 0, leaf1Ecx = 0, leaf1Edx = 0;
    uint32_t leaf4Eax = 0;                 // sub-leaf 0
    uint32_t leaf7Ebx = 0;                 // sub-leaf 0
    uint32_t maxExtended = 0;              // leaf 0x80000000 EAX
};

CpuIdLeaves ReadCpuIdLeaves();
uint32_t CpuFeaturesFromLeaves(const CpuIdLeaves& l);
int CpuLevelFromFeatures(uint32_t mask);
uint32_t CoreCountFromLeaves(const CpuIdLeaves& l);

uint32_t detectCpuFeatures();
int getCpuLevel();
// (cores << 8) | logical processors, per package.
uint32_t getCoreCount();
uint32_t cpuMaxBasicLeaf();
uint32_t cpuModelByte();
uint32_t cpuFamilyByte();

} // namespace tvcore
