// The named converter catalogue: integer and big-endian floating sample
// types paired with a floating type and the two converters between them,
// and a round-trip self-test over it. Nothing in the library calls the
// self-test; the converter look-ups never read the catalogue.
#pragma once

#include <cstdint>

#include "audio/convert/SampleTypes.h"
#include "params/ParamTypes.h"

struct SampleConverterRow
{
    uint32_t sourceType;
    uint32_t destinationType;
    SampleConvertFn toConverter;
    SampleConvertFn fromConverter;
    uint32_t processorClass; // 0 generic, 6 the second class
    char16_t sourceTypeName[64];
    char16_t destinationTypeName[64];
    char16_t toName[64];
    char16_t fromName[64];
    char16_t className[64];
};

constexpr int kSampleConverterRows = 35;
const SampleConverterRow* SampleConverterCatalogue();

struct ConverterTestOptions
{
    // The widest source sample, in bits, to test.
    uint32_t maxSourceBits = 0;
    // 2 admits rows of a processor class with a bit of 0x0FF0; 4 rows of class 0.
    uint32_t flags = 0;
};

// 0 when every tested row round-trips exactly; KU_E_UNEXPECTED when one
// does not; KU_E_OUTOFMEMORY when a buffer cannot be had.
HRESULT TestSampleConverters(const ConverterTestOptions& options);
// Writes count test samples; returns count, or 0 for a type without a rule.
int64_t FillSampleRamp(uint32_t type, uint32_t partnerType, uint64_t start, void* buffer, int64_t count);
// Moves the floating samples by offset integer steps of integerType and the
// integer samples by what rounding that offset (ties to even) gives.
void OffsetTestSamples(void* integerBuffer, uint32_t integerType, void* floatBuffer, uint32_t floatType, int64_t count,
                       double offset);
