// Thread naming and small thread services of the library.
//
// The kernel keeps 15 characters of a thread's name, too few for names such
// as "KuFileIO:IPENonStreamingFrameProvider:DecoderThread"; the kernel gets
// a short form (ShortThreadName) and the library keeps the full name for its
// logs (ThreadName).
#pragma once

#include <cstdint>
#include <string>

class KuThread;

// Names the thread (an id of this process); never fails.
void SetThreadName(uint32_t threadId, const char* name);
void SetCurrentThreadName(const char* name);
// The full name last given to the thread through SetThreadName, empty when
// none was given.
std::string ThreadName(uint32_t threadId);
// The name the kernel gets: the name itself when it fits in 15 characters;
// otherwise each ':'-separated part shortened to its first character and its
// capitals and digits ("KuFileIO:IPEParser" gives "KFIO:IPEP"), cut to 15.
std::string ShortThreadName(const char* name);

// Start routine of every KuThread: names the thread, then runs the
// thread function (when set) with the wrapper and the user value.
void KuThreadEntry(KuThread* thread, void* userValue);

// Sleeps at least that long.
void SleepMilliseconds(uint32_t milliseconds);
uint32_t CurrentThreadId();
// The thread that loaded the library.
uint32_t MainThreadId();
bool IsMainThread();
// Threads of this process now; 0 when they cannot be counted.
uint32_t ProcessThreadCount();
uint32_t PhysicalCoreCount();
