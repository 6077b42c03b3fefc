// Costs of the library's locks: the recursive lock uncontended, on re-entry
// and with four threads contending; the reader/writer lock's shared lock.
#include <benchmark/benchmark.h>

#include "core/KuCriticalSection.h"
#include "core/KuSharedMutex.h"

namespace {

void CriticalSectionUncontended(benchmark::State& state)
{
    KuCriticalSection section("Bench");
    for (auto _ : state) {
        section.Lock();
        section.Unlock();
    }
}
BENCHMARK(CriticalSectionUncontended);

void CriticalSectionReentry(benchmark::State& state)
{
    KuCriticalSection section("Bench");
    section.Lock();
    for (auto _ : state) {
        section.Lock();
        section.Unlock();
    }
    section.Unlock();
}
BENCHMARK(CriticalSectionReentry);

KuCriticalSection g_contended("Contended");
long g_counter = 0;

void CriticalSectionContended(benchmark::State& state)
{
    for (auto _ : state) {
        g_contended.Lock();
        benchmark::DoNotOptimize(++g_counter);
        g_contended.Unlock();
    }
}
BENCHMARK(CriticalSectionContended)->Threads(4)->UseRealTime();

void SharedMutexSharedLock(benchmark::State& state)
{
    KuSharedMutex mutex("Bench");
    for (auto _ : state) {
        mutex.LockShared();
        mutex.UnlockShared();
    }
}
BENCHMARK(SharedMutexSharedLock);

} // namespace

BENCHMARK_MAIN();
