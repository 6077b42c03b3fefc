// The QuickTime parser on any bytes: the bytes become a file in memory,
// parsed and mapped as the parser thread does it, with the wait for further
// fragments cut short. Then the structure view's texts of every atom.
#include <cstdint>
#include <functional>
#include <string>

#include "FuzzElementWalk.h"
#include "FuzzMemoryFile.h"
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


} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const FuzzMemoryFile memory("qt-fuzz", data, size);
    if (!memory.IsOpen())
        return 0;
    auto stream = OpenSharedByteStream(memory.Path().c_str());
    if (IsQuickTimeFile(stream))
    {
        FuzzedFile file(stream);
        file.ParseOnce();
    }
    FuzzedFile tree(stream);
    WalkElementTree(tree);
    return 0;
}
