#pragma once
// What the clip cells ask of the application: its server link, whether an
// output channel may share-play a clip, the actions of the cell menu and the
// worker for manager requests. The main controller implements it and makes
// itself current; without one the cells show no menu.

#include <functional>

#include <QString>

#include "UIMode.h"

class AppClipObj;
class XAVCServerController;

class ClipCellHost {
public:
    static ClipCellHost *current();
    static void setCurrent(ClipCellHost *host);

    virtual XAVCServerController *cellServerLink() const = 0;
    // Channel 1 or 2 (2 counts as 1 with a single channel).
    virtual bool canSharePlayOnChannel(int pgm, AppClipObj *clip) = 0;
    virtual void copyClipToLocal(AppClipObj *clip) = 0;
    virtual void loadXAVC(QString strServerId, QString strClipId) = 0;
    virtual UIMode uiMode() const = 0;
    // Runs a request that waits for the manager away from the GUI thread.
    virtual void postManagerRequest(std::function<void()> job) = 0;

protected:
    ~ClipCellHost();
};
