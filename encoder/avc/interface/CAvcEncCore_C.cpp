#include "CAvcEncCore_C.h"

#include <cstring>

#include "CAvcTaskRealizer.h"

namespace tvcore {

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
    return 0;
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
