// The registry of one file I/O instance: every built-in class, then the
// WebM and speech-recognition data renderers.
#pragma once

#include "fileio/CKuFileIOManager.h"

class FIOHost : public CKuFileIOManager
{
public:
    FIOHost();
    ~FIOHost() override;
};
