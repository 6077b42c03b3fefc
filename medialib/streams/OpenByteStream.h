// The byte stream for a path, chosen by the kind of its volume.
#pragma once

#include <memory>

#include "IpeByteStream.h"
#include "fileio/_KuString.h"

std::shared_ptr<CIpeByteStream> OpenByteStream(const _KuString& path);
