// The MXF parser on any bytes: the bytes become a file in memory, parsed as
// the parser thread parses it, then followed once more as a growing file
// would be. A bad file gives a report and an error code, never a read
// outside the file.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "fileio/SharedByteStreams.h"
#include "mxf/CMXFFileParserZarkit.h"
#include "mxf/CZtLumriMXFFileZarkit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int fd = memfd_create("mxf-fuzz", 0);
    if (fd < 0)
        return 0;
    size_t written = 0;
    while (written < size)
    {
        const ssize_t n = write(fd, data + written, size - written);
        if (n <= 0)
            break;
        written += static_cast<size_t>(n);
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    {
        const std::u16string wide(path.begin(), path.end());
        CZtLumriMXFFileZarkit file(OpenSharedByteStream(wide.c_str()));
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
    close(fd);
    return 0;
}
