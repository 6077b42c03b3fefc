// The folder of the running program.
#pragma once

#include <cstdint>

#include "fileio/_KuString.h"

// Stores the folder of the process's executable, up to and including its
// last separator, in folder. Returns 0, or the system's error number when
// the path could not be read (folder is then empty).
int32_t GetExecutableFolder(_KuString& folder);
