#include "ProcessorFeatures.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace tvcore {

CpuIdLeaves ReadCpuIdLeaves()
{
    CpuIdLeaves l;
#if defined(__x86_64__) || defined(__i386__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    __cpuid(0, a, b, c, d);
    l.maxBasic = a;
    std::memcpy(l.vendor, &b, 4);
    std::memcpy(l.vendor + 4, &d, 4);
    std::memcpy(l.vendor + 8, &c, 4);
    if (l.maxBasic >= 1) {
        __cpuid(1, a, b, c, d);
        l.leaf1Eax = a;
        l.leaf1Ebx = b;
        l.leaf1Ecx = c;
        l.leaf1Edx = d;
    }
    if (l.maxBasic >= 4) {
        __cpuid_count(4, 0, a, b, c, d);
        l.leaf4Eax = a;
    }
    if (l.maxBasic >= 7) {
        __cpuid_count(7, 0, a, b, c, d);
        l.leaf7Ebx = b;
    }
    __cpuid(0x80000000u, a, b, c, d);
    l.maxExtended = a;
#endif
    return l;
}

uint32_t CpuFeaturesFromLeaves(const CpuIdLeaves& l)
{
    if (l.maxBasic == 0)
        return 1;
    uint32_t m = 0x1 | 0x2;
    if (l.maxExtended > 0x80000000u)
        m |= 0x4;
    const uint32_t d = l.leaf1Edx, c = l.leaf1Ecx;
    if (d & (1u << 4)) m |= 0x10;
    if (d & (1u << 23)) m |= 0x20;
    if (d & (1u << 15)) m |= 0x40;
    if (d & (1u << 25)) m |= 0x200 | 0x400;
    if (d & (1u << 26)) m |= 0x2000;
    if (d & (1u << 28)) m |= 0x4000;
    if (c & (1u << 0)) m |= 0x8000;
    if (c & (1u << 9)) m |= 0x10000;
    if (c & (1u << 19)) m |= 0x20000;
    if (c & (1u << 20)) m |= 0x40000;
    if (c & (1u << 28)) {
        m |= 0x80000;
        if (l.leaf7Ebx & (1u << 5))
            m |= 0x100000;
    }
    return m;
}

int CpuLevelFromFeatures(uint32_t m)
{
    if (m & 0x100000) return 13;
    if (m & 0x40000) return 11;
    if (m & 0x20000) return 10;
    if (m & 0x10000) return 9;
    if (m & 0x2000) return 7;
    return 0;
}

uint32_t CoreCountFromLeaves(const CpuIdLeaves& l)
{
    if (l.maxBasic == 0)
        return 257;
    const uint32_t coresMinus1 = l.maxBasic >= 4 ? (l.leaf4Eax >> 26) & 63 : 0;
    const uint32_t logicalCount = (l.leaf1Edx & (1u << 28)) ? (l.leaf1Ebx >> 16) & 0xFF : 0;
    uint32_t cores = coresMinus1 + 1;
    const uint32_t logical = logicalCount ? logicalCount : cores;
    if (std::strcmp(l.vendor, "AuthenticAMD") == 0)
        cores = logical;
    return cores << 8 | logical;
}

uint32_t detectCpuFeatures() { return CpuFeaturesFromLeaves(ReadCpuIdLeaves()); }
int getCpuLevel() { return CpuLevelFromFeatures(detectCpuFeatures()); }
uint32_t getCoreCount() { return CoreCountFromLeaves(ReadCpuIdLeaves()); }
uint32_t cpuMaxBasicLeaf() { return ReadCpuIdLeaves().maxBasic; }
uint32_t cpuModelByte()
{
    const uint32_t a = ReadCpuIdLeaves().leaf1Eax;
    return ((a >> 16) & 15) << 4 | ((a >> 4) & 15);
}
uint32_t cpuFamilyByte()
{
    const uint32_t a = ReadCpuIdLeaves().leaf1Eax;
    return ((a >> 24) & 15) << 4 | ((a >> 8) & 15);
}

} // namespace tvcore
