#pragma once
// What the channels and playlist controllers ask of the application that
// holds them: a channel by number, whether a panel is in use, and the
// operator's answer in a dialog. The main controller implements it and
// makes itself current; without one a channel stands alone.

#include <QString>

#include <memory>

#include "ClipNum.h"

class PgmController;

class ChannelHost {
public:
    static ChannelHost *current();
    static void setCurrent(ChannelHost *host);

    virtual std::shared_ptr<PgmController> pgmController(PgmNum pgm) const = 0;
    virtual bool anyPanelEnabled() const = 0;
    // buttonType 2: OK and Cancel (true for OK); 3: a caution with OK.
    virtual bool showConfirmDialog(const QString &message, const QString &title, int buttonType) = 0;

protected:
    ~ChannelHost();
};
