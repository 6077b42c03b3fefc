// The encoder library that encoder objects drive: the AVC encoder (kind 0),
// the plain encoder library (kind 1), or the look-ahead front in front of
// either. Loaded from the folder of this library's own file, bound by name,
// and shared by every encoder object of the process that asks for the same
// kind and front.
#pragma once

#include <memory>
#include <ostream>
#include <string>

#include "SystemUtil.h"
#include "tvenc.h"

namespace kuvo_xavc_encoder {

struct TVENCLib {
    TVENCLib(const std::string& libraryName, std::ostream& log, bool lookAhead);
    ~TVENCLib();
    TVENCLib(const TVENCLib&) = delete;
    TVENCLib& operator=(const TVENCLib&) = delete;

    bool lookAhead() const { return LookAheadCreateInstance != nullptr; }

    util::module_handle module;
    int kind = -1;
    PFN_tvencGetInstanceSize GetInstanceSize = nullptr;
    PFN_tvencCreateInstance CreateInstance = nullptr;
    PFN_tvmultiCreateInstance LookAheadCreateInstance = nullptr;
    PFN_tvencInitialize Initialize = nullptr;
    PFN_tvencReleaseInstance ReleaseInstance = nullptr;
    PFN_tvencGetApiVersion GetApiVersion = nullptr;
    PFN_tvencGetVersion GetVersion = nullptr;
    PFN_tvencGetBasicParam GetBasicParam = nullptr;
    PFN_tvencSetBasicParam SetBasicParam = nullptr;
    PFN_tvencGetEncParam GetEncParam = nullptr;
    PFN_tvencSetEncParam SetEncParam = nullptr;
    PFN_tvencGetExParam GetExParam = nullptr;
    PFN_tvencSetExParam SetExParam = nullptr;
    PFN_tvencGetHeapSize GetHeapSize = nullptr;
    PFN_tvencBootup Bootup = nullptr;
    PFN_tvencGetRuntimeInfo GetRuntimeInfo = nullptr;
    PFN_tvencSendEncCommand SendEncCommand = nullptr;
    PFN_tvencGetNumFrameForInput GetNumFrameForInput = nullptr;
    PFN_tvencGetFrameForInput GetFrameForInput = nullptr;
    PFN_tvencCancelFrameEncode CancelFrameEncode = nullptr;
    PFN_tvencSetEndPoint SetEndPoint = nullptr;
    PFN_tvencFrameEncode FrameEncode = nullptr;
    PFN_tvencGetResult GetResult = nullptr;
    PFN_tvencGetAuInfo GetAuInfo = nullptr;
    PFN_tvencGetStream GetStream = nullptr;
    PFN_tvencGetNaluInfo GetNaluInfo = nullptr;
    PFN_tvencGetLocalDecodedFrame GetLocalDecodedFrame = nullptr;
    PFN_tvencReleaseLocalDecodedFrame ReleaseLocalDecodedFrame = nullptr;
    PFN_tvencCancelAuInfo CancelAuInfo = nullptr;
    PFN_tvencCancelStream CancelStream = nullptr;
    PFN_tvencCancelLocalDecodedFrame CancelLocalDecodedFrame = nullptr;
    std::string path;
};

// The library for a kind (0 or 1) and front; empty when the kind is unknown
// or loading failed, in which case the load report says why.
std::shared_ptr<TVENCLib> AcquireTVENCLib(int kind, bool lookAhead);

// Name of the load report written into the temporary folder.
extern const char* const kLoadReportName;

} // namespace kuvo_xavc_encoder
