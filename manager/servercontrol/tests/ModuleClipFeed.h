#pragma once
// What the push connection does for a module under test: every clip change
// of the simulated server's model reaches the module's file table.

#include <QByteArray>

#include <array>
#include <cstdint>

#include "ServerCtrlModule.h"
#include "ServerFileInfo.h"
#include "SimServerModel.h"

inline void feedClipChanges(SimServerModel& model, ServerCtrlModule& module)
{
    model.SetClipObserver([&module](SimServerModel::ClipChange change, const SimClip& c) {
        const std::array<uint8_t, 432> r = c.ToRecord();
        const QByteArray entry(reinterpret_cast<const char*>(r.data()), int(r.size()));
        ServerFileInfo f;
        if (change == SimServerModel::ClipChange::Added)
            module.decodePushInsert(entry, f);
        else if (change == SimServerModel::ClipChange::Updated)
            module.decodePushUpdate(entry, f);
        else
            module.removeFile(c.fileId);
    });
}
