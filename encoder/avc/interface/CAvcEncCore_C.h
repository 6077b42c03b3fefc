// The H.264 specialisation of the single-pipeline core.
#pragma once

#include "AvcIntraCodingPlan.h"
#include <memory>

#include "AvcTaskPlan.h"
#include "CMpxEncCore_C.h"

namespace tvcore {

class IAVCMeMd3Resource;

class CAvcEncCore_C : public CMpxEncCore_C {
public:
    CAvcEncCore_C();
    ~CAvcEncCore_C() override;
    // The base's boot-up, then the motion-search store of the modes with
    // motion search (0x800308 when it cannot be made).
    uint32_t Bootup(void* heap, uint64_t heapSize, AvcCoreSettings* settings) override;
    // The motion-search store alone, as the boot-up makes it after the plan.
    uint32_t AttachMeResources(const AvcCoreSettings& settings);
    IAVCMeMd3Resource* MeResources() const { return meResources_.get(); }
    const AvcIntraCodingPlan& IntraPlan() const { return intraPlan_; }
    // The pipeline shape of the settings last planned.
    const AvcTaskPlan& TaskPlan() const { return taskPlan_; }

protected:
    // Plans the pipeline's shape and places its units: the task realizer and
    // the stage units; a plan needing a unit that is not built fails.
    uint32_t PlanTasks(AvcCoreSettings* settings) override;
    void MakeAuInfo(tagTVENC_AU_INFO& info, const MpxPictureRecord* record) override;
    // A coded picture hands out its local decoded picture beside its stream.
    PoolPlan PlanPool(const AvcCoreSettings& settings) const override;

private:
    AvcIntraCodingPlan intraPlan_;
    AvcTaskPlan taskPlan_;
    std::unique_ptr<IAVCMeMd3Resource> meResources_;
};

} // namespace tvcore
