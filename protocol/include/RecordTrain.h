#pragma once
// RecordTrain: the controller's record-train object that travels in its
// signals; a qvr::RecordTrainInfo under a name of its own.

#include "RecordTrainInfo.h"

class RecordTrain : public qvr::RecordTrainInfo {
public:
    RecordTrain() = default;
    RecordTrain(const qvr::RecordTrainInfo &info) : qvr::RecordTrainInfo(info) {}
    RecordTrain &operator=(const qvr::RecordTrainInfo &info)
    {
        qvr::RecordTrainInfo::operator=(info);
        return *this;
    }
};

Q_DECLARE_METATYPE(RecordTrain)
