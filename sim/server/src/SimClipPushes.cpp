#include "SimClipPushes.h"

#include <QByteArray>

#include <array>
#include <cstdint>

#include "SimPushClient.h"
#include "SimServerModel.h"

void ForwardClipChanges(SimServerModel& model, SimPushClient* push)
{
    model.SetClipObserver([push](SimServerModel::ClipChange change, const SimClip& clip) {
        if (!push->isOpen())
            return;
        const std::array<uint8_t, SimPushClient::kFileEntrySize> r = clip.ToRecord();
        const QByteArray entry(reinterpret_cast<const char*>(r.data()), int(r.size()));
        if (change == SimServerModel::ClipChange::Added)
            push->sendInsert(entry);
        else if (change == SimServerModel::ClipChange::Updated)
            push->sendUpdate(entry);
        else
            push->sendDelete(clip.fileId);
    });
}
