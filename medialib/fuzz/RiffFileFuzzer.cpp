// The AVI and WAV parsers on any bytes: the bytes become a file in memory,
// parsed with its maps as the parser thread does it, then the structure
// view's texts of every chunk of both element families.
#include <cstdint>
#include <string>

#include "FuzzElementWalk.h"
#include "FuzzMemoryFile.h"
#include "fileio/SharedByteStreams.h"
#include "model/riff/AviFile.h"
#include "model/riff/WavFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const FuzzMemoryFile memory("riff-fuzz", data, size);
    if (!memory.IsOpen())
        return 0;
    auto stream = OpenSharedByteStream(memory.Path().c_str());
    if (!stream)
        return 0;
    {
        CZtLumriRIFFFile avi(stream);
        avi.ParseStreams();
        CZtLumriRIFFFile tree(stream);
        WalkElementTree(tree);
    }
    {
        CZtLumriWavFile wav(stream);
        if (wav.ParseStreams() == 0)
            wav.BuildSampleMap();
        CZtLumriWavFile tree(stream);
        WalkElementTree(tree);
    }
    return 0;
}
