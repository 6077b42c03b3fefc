// Collects the system-item timecodes of an MXF file, one 17-byte record per
// edit unit in file order. Until the MXF reader is in the library it reads
// no records: every file yields an empty list, as a file that is not MXF
// does.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "fileio/_KuString.h"

using SystemTimecodeRecord = std::array<uint8_t, 17>;

class MXFSystemTimecodeReader
{
public:
    // Never fails; a file that cannot be read as MXF leaves the reader
    // empty.
    explicit MXFSystemTimecodeReader(const _KuString& path);

    std::vector<SystemTimecodeRecord> Read();

    const _KuString& Path() const { return m_path; }

private:
    _KuString m_path;
};
