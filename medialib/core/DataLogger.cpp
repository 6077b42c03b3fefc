#include "core/DataLogger.h"

void DataLogger::Write(const std::u16string&)
{
    if (!m_started)
        return;
}

DataLogger& GpuMemoryLog()
{
    static DataLogger log(u"gpu_mem");
    return log;
}
