#include "TVENCLib.h"

#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <utility>

#include "util/Assert.h"

namespace kuvo_xavc_encoder {

const char* const kLoadReportName = "kuvo_xavc_encoder_lib_load_debug.txt";

namespace {

template <typename Fn>
void Bind(TVENCLib& lib, Fn& entry, const std::string& prefix, const char* name)
{
    entry = reinterpret_cast<Fn>(util::get_symbol(*lib.module, prefix + name));
}

// Keyed by kind and front: a library bound for one front has no create
// entry for the other, so the two never share a cache slot.
struct LibraryCache {
    std::mutex mutex;
    std::map<std::pair<int, bool>, std::weak_ptr<TVENCLib>> libraries;
};

LibraryCache& Cache()
{
    static LibraryCache cache;
    return cache;
}

void WriteLoadReport(const std::string& log, const std::exception& failure)
{
    try {
        for (const char* variable : {"TMPDIR", "TMP", "TEMP", "TEMPDIR"}) {
            const std::string folder = util::get_environment_variable(variable);
            if (folder.empty() || !util::path_exists(folder))
                continue;
            std::ofstream report(util::combine_path(folder, kLoadReportName), std::ios::out | std::ios::trunc);
            report << log << "\n" << "Exception: " << failure.what() << "\n";
            return;
        }
    } catch (const std::exception&) {
        // The report only explains a failure the caller already gets as an
        // empty result; a folder that cannot take it changes nothing.
    }
}

} // namespace

TVENCLib::TVENCLib(const std::string& libraryName, std::ostream& log, bool lookAheadFront)
{
    log << "finding " << libraryName << "\n";
    path = util::find_library(libraryName, log);
    log << "loading " << path << "\n";
    module = util::load_library(path);
    log << "finding symbols\n";
    const std::string prefix = lookAheadFront ? "tvmulti" : "tvenc";
    try {
        Bind(*this, GetInstanceSize, prefix, "GetInstanceSize");
        if (lookAheadFront)
            Bind(*this, LookAheadCreateInstance, prefix, "CreateInstance");
        else
            Bind(*this, CreateInstance, prefix, "CreateInstance");
        Bind(*this, Initialize, prefix, "Initialize");
        Bind(*this, ReleaseInstance, prefix, "ReleaseInstance");
        Bind(*this, GetApiVersion, prefix, "GetApiVersion");
        Bind(*this, GetVersion, prefix, "GetVersion");
        Bind(*this, GetBasicParam, prefix, "GetBasicParam");
        Bind(*this, SetBasicParam, prefix, "SetBasicParam");
        Bind(*this, GetEncParam, prefix, "GetEncParam");
        Bind(*this, SetEncParam, prefix, "SetEncParam");
        Bind(*this, GetExParam, prefix, "GetExParam");
        Bind(*this, SetExParam, prefix, "SetExParam");
        Bind(*this, GetHeapSize, prefix, "GetHeapSize");
        Bind(*this, Bootup, prefix, "Bootup");
        Bind(*this, GetRuntimeInfo, prefix, "GetRuntimeInfo");
        Bind(*this, SendEncCommand, prefix, "SendEncCommand");
        Bind(*this, GetNumFrameForInput, prefix, "GetNumFrameForInput");
        Bind(*this, GetFrameForInput, prefix, "GetFrameForInput");
        Bind(*this, CancelFrameEncode, prefix, "CancelFrameEncode");
        Bind(*this, SetEndPoint, prefix, "SetEndPoint");
        Bind(*this, FrameEncode, prefix, "FrameEncode");
        Bind(*this, GetResult, prefix, "GetResult");
        Bind(*this, GetAuInfo, prefix, "GetAuInfo");
        Bind(*this, GetStream, prefix, "GetStream");
        Bind(*this, GetNaluInfo, prefix, "GetNaluInfo");
        Bind(*this, GetLocalDecodedFrame, prefix, "GetLocalDecodedFrame");
        Bind(*this, ReleaseLocalDecodedFrame, prefix, "ReleaseLocalDecodedFrame");
        Bind(*this, CancelAuInfo, prefix, "CancelAuInfo");
        Bind(*this, CancelStream, prefix, "CancelStream");
        Bind(*this, CancelLocalDecodedFrame, prefix, "CancelLocalDecodedFrame");
    } catch (...) {
        try {
            util::unload_library(module);
        } catch (...) {
        }
        throw;
    }
}

TVENCLib::~TVENCLib()
{
    try {
        if (module)
            util::unload_library(module);
    } catch (...) {
    }
}

std::shared_ptr<TVENCLib> AcquireTVENCLib(int kind, bool lookAhead)
{
    LibraryCache& cache = Cache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    const auto key = std::make_pair(kind, lookAhead);
    const auto found = cache.libraries.find(key);
    if (found != cache.libraries.end()) {
        if (std::shared_ptr<TVENCLib> live = found->second.lock())
            return live;
    }
    const char* name = nullptr;
    if (kind == 0)
        name = "tvcore";
    else if (kind == 1)
        name = "tvenc";
    else
        return nullptr;
    if (lookAhead)
        name = "tvmulti";

    std::ostringstream log;
    try {
        auto library = std::make_shared<TVENCLib>(name, log, lookAhead);
        library->kind = kind;
        cache.libraries[key] = library;
        return library;
    } catch (const util::assertion_failure& failure) {
        WriteLoadReport(log.str(), failure);
        return nullptr;
    }
}

} // namespace kuvo_xavc_encoder
