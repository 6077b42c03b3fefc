// New GUIDs and readable names for GUIDs.
#pragma once

#include <vector>

#include "fileio/_KuString.h"
#include "platform/WinTypes.h"

// A new random (version 4) GUID.
GUID CreateGuid();
// The name of the first catalogue row holding the GUID; for a member of the
// system-audio render family (Data2, Data3 and Data4 of
// CLSID_KuSystemAudioRenderClass, a four-character type in Data1)
// "CLSID_KuSystemAudioRenderClass (type: 'mp4a') "; else the GUID's text.
_KuString GuidToName(const GUID& guid);
// Appends, for every pair of rows holding the same GUID, the later row's
// name: a self-check of the catalogue.
void FindDuplicateGuidNames(std::vector<_KuString>& names);
