#include "CAvcEncCore_C.h"

#include <cstdio>
#include <cstring>

#include "AvcCoreSettings.h"
#include "CAVCMeMd3Resources_GPU.h"
#include "AvcIntraStages.h"
#include "CAvcTaskRealizer.h"

namespace tvcore {

CAvcEncCore_C::CAvcEncCore_C() = default;
CAvcEncCore_C::~CAvcEncCore_C() = default;

uint32_t CAvcEncCore_C::Bootup(void* heap, uint64_t heapSize, AvcCoreSettings* settings)
{
    const uint32_t rc = CMpxEncCore_C::Bootup(heap, heapSize, settings);
    if (rc != 0 || !settings)
        return rc;
    return AttachMeResources(*settings);
}

uint32_t CAvcEncCore_C::AttachMeResources(const AvcCoreSettings& settings)
{
    const int mode = settings.Get(TVENC_EXP_ENCODING_MODE);
    const bool gpu = mode == 1 || mode == 2 || mode == 6 || mode == 8;
    if (!(gpu || mode == 4 || mode == 7) || meResources_)
        return 0;
    // Made once per encoder instance, kept over later boot-ups.
    const int widthMbs = settings.width / 16;
    const int heightMbs = settings.height / (settings.Interlaced() ? 32 : 16);
    uint32_t status = 0;
    if (gpu) {
        auto store = std::make_unique<CAVCMeMd3Resources_GPU>();
        status = store->Init(widthMbs, heightMbs, mode);
        if (status != 0)
            std::fprintf(stderr, "tvcore: the GPU motion-search library %s could not be used (status 0x%08X)\n",
                         GpuLibraryFileName("dme", mode == 8 ? 4 : 1).c_str(), status);
        meResources_ = std::move(store);
    } else {
        auto store = std::make_unique<CAVCMeMd3Resources_CPU>();
        status = store->Allocate(widthMbs, heightMbs);
        meResources_ = std::move(store);
    }
    if (status != 0) {
        meResources_.reset();
        return TVENC_ERR_ME_RESOURCES;
    }
    return 0;
}

uint32_t CAvcEncCore_C::PlanTasks(AvcCoreSettings* settings)
{
    intraPlan_ = settings ? MakeIntraCodingPlan(*settings) : AvcIntraCodingPlan{};
    taskPlan_ = settings ? PlanAvcTasks(TaskPlanInputs(*settings)) : AvcTaskPlan{};
    if (taskPlan_.idListFull)
        return kPlanRegistrationFailed;
    const uint32_t rc = Runtime().RegisterUnit(0, 0, &CAvcTaskRealizer::Construct, &CAvcTaskRealizer::Destroy,
                                               int32_t(sizeof(CAvcTaskRealizer)), &intraPlan_);
    if (rc != 0)
        return rc;
    graph_[0].copies = 1;
    unitIds_[0] = 0;
    unitCount_ = 1;
    // Every planned unit must be built: a plan that needs one that is not
    // (any mode but 16, or mode 16 with the look-ahead unit) fails here
    // rather than booting a pipeline that never finishes a picture.
    if (!settings)
        return 0;
    return RegisterStageUnits(Runtime(), taskPlan_, graph_, unitIds_, unitCount_, kMaxUnits);
}

PoolPlan CAvcEncCore_C::PlanPool(const AvcCoreSettings& settings) const
{
    PoolPlan p = CMpxEncCore_C::PlanPool(settings);
    if (intraPlan_.coding)
        p.reconstructionBuffers = p.streamBuffers;
    return p;
}

void CAvcEncCore_C::MakeAuInfo(tagTVENC_AU_INFO& info, const MpxPictureRecord* record)
{
    std::memset(&info, 0, sizeof info);
    if (!record)
        return;
    info.words[TVENC_AU_SIZE / 4] = record->codedBytes;
    info.words[TVENC_AU_STRUCTURE / 4] = record->code;
    info.words[TVENC_AU_PRESENTATION_TIME / 4] = uint32_t(record->presentation.seconds);
    info.words[TVENC_AU_PRESENTATION_TIME / 4 + 1] = uint32_t(record->presentation.ticks);
    info.words[TVENC_AU_PRESENTATION_TIME / 4 + 2] = uint32_t(record->presentation.timeScale);
    info.words[TVENC_AU_FIRST_PICTURE / 4] = uint32_t(record->firstPicture);
    info.words[TVENC_AU_PICTURE_NUMBER / 4] = record->pictureNumber;
}

} // namespace tvcore
