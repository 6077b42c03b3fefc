#include "constants/LibraryObjects.h"

#include <streambuf>
#include <unordered_map>

#include "core/KuTimeText.h"
#include "core/ThreadServices.h"
#include "fs/FileSystem.h"

namespace {

// A stream buffer that drops what it receives.
class DiscardBuffer : public std::streambuf
{
protected:
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

struct LibraryObjects
{
    LibraryObjects()
        : loadThread(CurrentThreadId()), timers(NamedTimerCount()), fileSystems(&FileSystemNameTable()),
          undoSink(&discard)
    {
        const std::pair<int32_t, bool> kinds[] = {
            {152, false}, {40, false}, {192, false}, {200, false}, {208, false}, {176, false},
            {8, false},   {96, true},  {16, true},   {24, true},   {32, true},   {112, true},
            {144, true},  {160, true}, {168, true},  {240, true},  {184, true},
        };
        for (const auto& kind : kinds)
            codecKinds.emplace(kind.first, kind.second);
    }

    // In the order of the table of the library's load-time objects.
    uint32_t loadThread;
    int32_t timers;
    _KuString peakSettings;
    const KuFileSystemKindMap* fileSystems;
    KuStreamFactoryHook streamFactory;
    std::mutex fileIOManagerLock;
    std::mutex byteStreamLock;
    DiscardBuffer discard;
    std::ostream undoSink;
    std::unordered_map<int32_t, bool> codecKinds;
};

const std::unique_ptr<LibraryObjects> g_objects = std::make_unique<LibraryObjects>();

} // namespace

uint32_t LoadThreadId()
{
    return g_objects->loadThread;
}

_KuString& PeakSettingsText()
{
    return g_objects->peakSettings;
}

KuStreamFactoryHook& StreamFactoryHook()
{
    return g_objects->streamFactory;
}

std::mutex& FileIOManagerLock()
{
    return g_objects->fileIOManagerLock;
}

std::mutex& ByteStreamLock()
{
    return g_objects->byteStreamLock;
}

std::ostream& UndoTraceSink()
{
    return g_objects->undoSink;
}

bool CodecKindFlag(int32_t codecCode)
{
    const auto found = g_objects->codecKinds.find(codecCode);
    return found != g_objects->codecKinds.end() && found->second;
}
