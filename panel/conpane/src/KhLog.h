// Log lines of the panel interface library. A detection pass that retries a
// device it could not add runs quiet, so a refused device is logged once per
// reason rather than every pass.
#pragma once

#include "KhErrLogApi.h"

void setQuietLogging(bool quiet);
bool quietLogging();

void khLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
