#include "CZtCriticalSection.h"

namespace {
// Made when the library loads, removed when it unloads.
CZtCriticalSection g_timeLock;
} // namespace

CZtCriticalSection& CZtCriticalSection::global()
{
    return g_timeLock;
}
