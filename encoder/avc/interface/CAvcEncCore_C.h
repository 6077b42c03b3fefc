// The H.264 specialisation of the single-pipeline core.
#pragma once

#include "AvcIntraCodingPlan.h"
#include "AvcTaskPlan.h"
#include "CMpxEncCore_C.h"

namespace tvcore {

class CAvcEncCore_C : public CMpxEncCore_C {
public:
    const AvcIntraCodingPlan& IntraPlan() const { return intraPlan_; }
    // The pipeline shape of the settings last planned.
    const AvcTaskPlan& TaskPlan() const { return taskPlan_; }

protected:
    // Plans the pipeline's shape and places its units: the task realizer,
    // which codes intra set-ups itself until the stage units exist.
    uint32_t PlanTasks(AvcCoreSettings* settings) override;
    void MakeAuInfo(tagTVENC_AU_INFO& info, const MpxPictureRecord* record) override;

private:
    AvcIntraCodingPlan intraPlan_;
    AvcTaskPlan taskPlan_;
};

} // namespace tvcore
