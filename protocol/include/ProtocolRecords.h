#pragma once
// Every record of the controller-manager protocol, and the registration of
// their Qt meta types for queued signals.

#include "ArchiveParam.h"
#include "ClipInfo.h"
#include "ClipNum.h"
#include "CutoutCtrlKeyFrames.h"
#include "MakeClipParam.h"
#include "MgwInfo.h"
#include "PortState.h"
#include "RecordStream.h"
#include "RecordTrain.h"
#include "RecordTrainInfo.h"
#include "ScheduleInfo.h"
#include "ScheduleRequest.h"
#include "ServerClipId.h"
#include "ServerInfo.h"
#include "ServerPort.h"
#include "ServerSettings.h"
#include "Timecode.h"
#include "TranscodeTaskInfo.h"
#include "VflObject.h"

namespace qvr {
// Registers the meta types of the records under the names the signals use
// ("RecordTrain", "VflObject", "qvr::ServerInfo" ...). Safe to call more
// than once and from any thread.
void registerMetaTypes();
} // namespace qvr
