// The H.264 specialisation of the single-pipeline core.
#pragma once

#include "CMpxEncCore_C.h"

namespace tvcore {

class CAvcEncCore_C : public CMpxEncCore_C {
protected:
    // Places the pipeline's units; for now only the task realizer.
    uint32_t PlanTasks(AvcCoreSettings* settings) override;
    void MakeAuInfo(tagTVENC_AU_INFO& info, const MpxPictureRecord* record) override;
};

} // namespace tvcore
