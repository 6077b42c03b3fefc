#pragma once
// The shared records the registry keeps and pushes.

#include <QPair>
#include <QString>

#include "ClipInfo.h"
#include "PortState.h"
#include "RecordTrainInfo.h"
#include "ServerInfo.h"
#include "ServerPort.h"
#include "ServerClipId.h"
#include "ServerSettings.h"
#include "VflObject.h"

using qvr::ResourceState;
