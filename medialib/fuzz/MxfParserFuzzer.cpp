// The MXF parser on any bytes: the bytes become a file in memory, parsed as
// the parser thread parses it, then followed once more as a growing file
// would be. A bad file gives a report and an error code, never a read
// outside the file.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "FuzzMemoryFile.h"
#include "fileio/SharedByteStreams.h"
#include "mxf/CMXFFileParserZarkit.h"
#include "mxf/CZtLumriMXFFileZarkit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const FuzzMemoryFile memory("mxf-fuzz", data, size);
    if (!memory.IsOpen())
        return 0;
    {
        CZtLumriMXFFileZarkit file(OpenSharedByteStream(memory.Path().c_str()));
        auto parser = std::make_shared<CMXFFileParserZarkit>();
        const int result = parser->ParseIncremental(&file);
        if (result != 0 && result != 1 && result != kMxfKitError)
            std::abort();
        if (result != 0 && file.GetParseReport().empty())
            std::abort();
        if (result == 0 && parser->IsOpenFile())
            parser->ContinueParse(&file);
        parser->ReleaseReader();
    }
    return 0;
}
