// Index files: read back, walked to their end, written again.
#include "engines/CIndex.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Files of this process in the temporary folder, not where the run started.
    static const std::string base = "/tmp/fuzz-index-" + std::to_string(::getpid());
    FILE* f = std::fopen((base + ".idx").c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    CIndex index;
    index.m_LogLevel = 0;
    if (index.Read(base.c_str(), nullptr) > 0) {
        for (int steps = 0; index.NextPicture() == 0 && steps < 1 << 20; ++steps) {
            int g = -1, p = -1;
            index.CheckPosition(&g, &p);
        }
        index.Write((base + "-copy").c_str());
    }
    return 0;
}
