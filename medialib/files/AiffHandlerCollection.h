// The collection that offers the AIFF reader and renderer classes.
#pragma once

#include <memory>

#include "fileio/KuFileClasses.h"

// 0, or KU_E_OUTOFMEMORY when nothing was made.
HRESULT CreateHandlerCollection(std::shared_ptr<IKuFileIOHandlerCollection>& out);
