// Command lines as the shell reads them (at most 254 characters a line).
#include "shell/CommandTable.h"
#include "shell/Shell.h"
#include "shell/ValueParsers.h"

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CommandHistory history;
    char line[256] = {};
    const size_t n = size < 254 ? size : 254;
    std::memcpy(line, data, n);
    char copy[256];
    std::memcpy(copy, line, sizeof copy);
    if (!history.Handle(copy))
        history.Store(copy);

    char* words[kMaxWords + 1] = {};
    bool more = false;
    const int count = SplitWords(line, words, kMaxWords, &more);
    for (int i = 0; i < count; ++i) {
        int matches[kCommandCount];
        LookupCommand(words[i], matches, kCommandCount);
        int w = 0, h = 0, d = 0, port = 0, format = kNoFormat, value = 0;
        uint32_t a = 0, v1 = 0, v2 = 0, v3 = 0;
        ParseVideoInfo(words[i], &w, &h, &d);
        ParsePortFormat(words[i], &port, &format, &value);
        ParseAddrValues(words[i], &a, &v1, &v2, &v3);
        BinToBcdTimecode(static_cast<uint32_t>(ParseTimecodeText(words[i])));
        CodecFormatOf(words[i]);
        ReadAnyBase(words[i]);
    }
    return 0;
}
