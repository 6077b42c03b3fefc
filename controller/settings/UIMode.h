#pragma once
// What the clip browser shows; one mode button each. Changed only through
// the main controller's mode change.

#include <QMetaType>

enum UIMode {
    UIModeNone = 0,
    Split = 1,
    Viewer = 2,
    ClipBoard = 3,
    Cutout = 4,
    NetWorkCopy = 5,
    BigCutout = 6,
    Settings = 7,
    ClipName = 8,
};

Q_DECLARE_METATYPE(UIMode)
