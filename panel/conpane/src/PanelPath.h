// Device interface paths in the panel record (UTF-16, at most 259 units).
#pragma once

#include "TpxRediViroruz.h"

#include <string>

// False when the path does not fit the record.
bool panelPathToRecord(const std::string& path, PanelDeviceInfo& info);
