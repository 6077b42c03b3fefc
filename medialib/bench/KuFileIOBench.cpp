// Costs of the library's locks (the recursive lock uncontended, on re-entry
// and with four threads contending; the reader/writer lock's shared lock)
// and of a parameter change heard by one observer.
#include <benchmark/benchmark.h>

#include "params/IParameterList.h"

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

// Every call changes the value, so each one notifies the observer.
void SetDoubleValueWithOneObserver(benchmark::State& state)
{
    auto list = CreateParameterList();
    ParameterHandle h = nullptr;
    list->AddParameter(7, u"Gain", &h);
    long heard = 0;
    auto connection = list->Connect([&](std::shared_ptr<IParameterList>, ParameterListNotification&) { ++heard; });
    double value = 0.0;
    for (auto _ : state)
        list->SetDoubleValue(h, value += 1.0);
    benchmark::DoNotOptimize(heard);
}
BENCHMARK(SetDoubleValueWithOneObserver);

} // namespace

BENCHMARK_MAIN();
