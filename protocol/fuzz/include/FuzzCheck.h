#pragma once
// What every fuzz target shares: a check that stops the run with a message
// (libFuzzer then keeps the input), and a fixed process set-up.

#include <cstdio>
#include <cstdlib>

// A property of the code under test that must hold for any input.
#define FUZZ_CHECK(cond)                                                                  \
    do {                                                                                  \
        if (!(cond)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                                 \
        }                                                                                 \
    } while (0)

namespace kuvo_fuzz {

// Local time in UTC, so that written and re-read local date-times compare
// the same on every machine; Qt on the offscreen platform without its debug
// lines; logs and data in a folder of their own.
inline void setUpProcess()
{
    setenv("TZ", "UTC", 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("QT_LOGGING_RULES", "*.debug=false", 1);
    char folder[] = "/tmp/kuvo-fuzz.XXXXXX";
    if (mkdtemp(folder))
        setenv("PROGRAMDATA", folder, 1);
}

} // namespace kuvo_fuzz
