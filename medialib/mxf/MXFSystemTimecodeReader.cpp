#include "mxf/MXFSystemTimecodeReader.h"

MXFSystemTimecodeReader::MXFSystemTimecodeReader(const _KuString& path) : m_path(path) {}

std::vector<SystemTimecodeRecord> MXFSystemTimecodeReader::Read()
{
    return {};
}
