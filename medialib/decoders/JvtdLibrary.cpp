#include "decoders/JvtdLibrary.h"

#include <unistd.h>

#include <string>

#include "core/KuSharedLibrary.h"

const char* const kJvtdEntryNames[kJvtdEntryCount] = {
    "AVCDecCreateInstance",     "AVCDecReleaseInstance",       "AVCDecDiscontinue",
    "AVCDecCancelDecode",       "AVCDecInitialize",            "AVCDecNALUnit",
    "AVCDecNALUnit2",           "AVCDecGetPicture",            "AVCDecReleasePicture",
    "AVCDecGetSideInfo",        "AVCDecFlushPicture",          "AVCDecFinalizePicture",
    "AVCDecGetNumTotalPicture", "AVCDecGetNumUnpullPicture",   "AVCDecGetDecodeRatio",
    "AVCDecAttachExtTimeStamp", "AVCDecSetAuxData",            "AVCDecSignalCurrentTimeStamp",
    "AVCDecGetFrameMemorySize", "AVCDecAssignFrameMemory",     "AVCDecAccessUnit",
    "AVCDecConfigurationRecord", "AVCDecSetNalLenSize",        "AVCDecGetSideInfoEx",
    "AVCDecSuspend",            "AVCDecResume",                "AVCDecWaitAll",
    "AVCDecGetHugeMemorySize",  "AVCDecAssignHugeMemory",      "AVCDecDebugDump",
    "AVCDecGetCoreBufDump",     "AVCDecGetVersionID",          "AVCDecCreateInstanceEx",
    "AVCDecCreateInstanceEx2",  "AVCDecCreateInstanceEx3",     "AVCDecReserveFrameID",
    "AVCDecCreateInstanceGPU",  "AVCDecAssignHugeMemoryStatus", "AVCDecSetLightMode",
    "AVCDecGetDropPInfo",       "AVCDecSetLightModeBIT",       "AVCDecGetLightModeBIT",
    "JVTSeqHdrPreParse",        "JVTSeqHdrPreParse2",          "JVTGetStreamType",
};

namespace {

KuSharedLibrary& Module()
{
    static KuSharedLibrary module;
    return module;
}

} // namespace

JvtdBinding& Jvtd()
{
    static JvtdBinding binding;
    return binding;
}

HRESULT LoadJvtdLibrary(const char* modulePath)
{
    JvtdBinding& binding = Jvtd();
    if (binding.loaded)
        return KU_S_OK;
    if (modulePath && *modulePath)
    {
        const std::string path(modulePath);
        const size_t slash = path.find_last_of('/');
        if (slash != std::string::npos && chdir(path.substr(0, slash ? slash : 1).c_str()) != 0)
            return kDecModuleMissing;
    }
    std::string message;
    if (!Module().Load("kuvojvtd", message))
        return kDecModuleMissing;
    ++binding.loadCount;
    binding.loaded = true;
    for (int i = 0; i < kJvtdEntryCount; ++i)
        binding.entries[i] = Module().GetSymbol(kJvtdEntryNames[i]);
    return KU_S_OK;
}

bool UnloadJvtdLibrary()
{
    JvtdBinding& binding = Jvtd();
    if (!Module().Unload())
        return false;
    binding.loaded = false;
    if (--binding.loadCount <= 0)
    {
        binding.loadCount = 0;
        for (void*& entry : binding.entries)
            entry = nullptr;
    }
    return true;
}
