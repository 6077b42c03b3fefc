#pragma once
// What a channel shows outside itself: the overlay texts of its monitor and
// its line, camera and buttons on the clip browser. The browser and its
// display manager implement these, so the channels include no window.

#include <QString>

#include "ClipNum.h"

class QObject;

class ChannelOverlay {
public:
    virtual void setOverlayText(PgmNum pgm, int item, const QString &text) = 0;
    virtual QString overlayText(PgmNum pgm, int item) const = 0;
    // 0 full overlay layout, 1 compact.
    virtual void setOverlayState(PgmNum pgm, int state) = 0;
    // The viewer widget that shows the channel; null when none.
    virtual QObject *GetPgmWidget(PgmNum pgm) const = 0;

protected:
    ~ChannelOverlay() = default;
};

class ChannelDisplay {
public:
    // A channel's info line: its label, camera text and server name.
    virtual void setPgmInfo(const QString &label, const QString &camText, const QString &serverName) = 0;
    virtual void takeCamChanged(int cam) = 0;
    // Switches the loop-play button of a channel off.
    virtual void resetLoopPlayButton(int pgm) = 0;
    virtual ChannelOverlay *channelOverlay() = 0;

protected:
    ~ChannelDisplay() = default;
};
