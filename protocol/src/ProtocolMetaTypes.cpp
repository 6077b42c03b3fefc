#include "ProtocolRecords.h"

#include <mutex>

namespace qvr {

void registerMetaTypes()
{
    static std::once_flag once;
    std::call_once(once, [] {
        qRegisterMetaType<RecordTrain>("RecordTrain");
        qRegisterMetaType<RecordTrainInfo>("qvr::RecordTrainInfo");
        qRegisterMetaType<QVector<RecordTrainInfo>>("QVector<qvr::RecordTrainInfo>");
        qRegisterMetaType<ClipInfo>("qvr::ClipInfo");
        qRegisterMetaType<QVector<ClipInfo>>("QVector<qvr::ClipInfo>");
        qRegisterMetaType<ClipField>("qvr::ClipField");
        qRegisterMetaType<ClipField>("ClipField");
        qRegisterMetaType<VflClip>("qvr::VflClip");
        qRegisterMetaType<VflObject>("VflObject");
        qRegisterMetaType<VflObject>("qvr::VflObject");
        qRegisterMetaType<QVector<VflObject>>("QVector<VflObject>");
        qRegisterMetaType<ServerInfo>("qvr::ServerInfo");
        qRegisterMetaType<QVector<ServerInfo>>("QVector<qvr::ServerInfo>");
        qRegisterMetaType<ResourceState>("qvr::ResourceState");
        qRegisterMetaType<ResourceStateData>("ResourceStateData");
        qRegisterMetaType<ServerSettings>("qvr::ServerSettings");
        qRegisterMetaType<PortState>("qvr::PortState");
        qRegisterMetaType<PortStateMap>("qvr::PortStateMap");
        qRegisterMetaType<RecordingStateMap>("QMap<PortNo,bool>");
        qRegisterMetaType<ServerPort>("qvr::ServerPort");
        qRegisterMetaType<ServerPortNames>("qvr::ServerPortNames");
        qRegisterMetaType<TranscodeTaskInfo>("TranscodeTaskInfo");
        qRegisterMetaType<QVector<TranscodeTaskInfo>>("QVector<TranscodeTaskInfo>");
        qRegisterMetaType<ScheduleInfo>("qvr::ScheduleInfo");
        qRegisterMetaType<QList<ScheduleInfo>>("QList<qvr::ScheduleInfo>");
        qRegisterMetaType<ArchiveParam>("ArchiveParam");
        qRegisterMetaType<MakeClipParam>("MakeClipParam");
        qRegisterMetaType<CutoutCtrlKeyFrames>("CutoutCtrlKeyFrames");
        qRegisterMetaType<CutoutDataMap>("QMap<QString,CutoutCtrlKeyFrames>");
        qRegisterMetaType<MgwInfo>("qvr::MgwInfo");
        qRegisterMetaType<QVector<MgwInfo>>("QVector<qvr::MgwInfo>");
        qRegisterMetaType<ServerClipId>("ServerClipId");
        qRegisterMetaType<ClipLoc>("ClipLoc");
        qRegisterMetaType<ClipNum>("ClipNum");
        qRegisterMetaType<CamNum>("CamNum");
        qRegisterMetaType<PgmNum>("PgmNum");
        qRegisterMetaType<PortNo>("PortNo");
    });
}

} // namespace qvr
