#pragma once
// What the developer is asked to do, for tests that watch it: the settings
// of each initialize and the start and end of each frame's development (on
// the developing thread). Not part of the developer's calling interface.

#include "KuvoRawDev.h"

namespace kuvo_raw_dev {

class DevelopmentWatcher {
public:
    virtual ~DevelopmentWatcher() = default;
    virtual void initialized(const RawDevControl3& control, const RawDevControlColorConv& color) = 0;
    virtual void processStarted() = 0;
    virtual void processEnded() = 0;
};

// One watcher at a time (null: none); the caller keeps it alive until it
// is replaced and no development runs.
void setDevelopmentWatcher(DevelopmentWatcher* watcher);

} // namespace kuvo_raw_dev
