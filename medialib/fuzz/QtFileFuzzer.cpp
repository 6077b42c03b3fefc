// The QuickTime parser on any bytes: the bytes become a file in memory,
// parsed and mapped as the parser thread does it, with the wait for further
// fragments cut short. Then the structure view's texts of every atom.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <string>

#include "fileio/SharedByteStreams.h"
#include "model/quicktime/QtFile.h"

namespace {

struct FuzzedFile : CZtLumriQTFile
{
    using CZtLumriQTFile::CZtLumriQTFile;
    int ParseOnce()
    {
        m_stop.Set();
        return ThreadParse();
    }
};

void Walk(CMediaFileElement& element, int depth)
{
    element.GetSummaryText();
    element.GetDataText();
    if (depth > 16)
        return;
    for (CMediaFileElement* child : element.GetChildren())
        Walk(*child, depth + 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int fd = memfd_create("qt-fuzz", 0);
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
    const std::u16string wide(path.begin(), path.end());
    {
        auto stream = OpenSharedByteStream(wide.c_str());
        if (IsQuickTimeFile(stream))
        {
            FuzzedFile file(stream);
            file.ParseOnce();
        }
        FuzzedFile tree(stream);
        Walk(tree, 0);
    }
    close(fd);
    return 0;
}
