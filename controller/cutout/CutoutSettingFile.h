#pragma once
// CutOutSetting.xml: the operator's cut-out preferences between runs. The
// cut-out controller writes the whole file and takes the zoom limit, the
// control-points switch and the curve value back; the main controller takes
// the four live and automatic switches itself. The preset lists and indexes
// go to the key-frame widget only while one is attached.

#include <QString>
#include <QVector>

class CutOutWidget;

struct CutoutSettingValues {
    int iZoomLimit = 600;
    bool bShowKeyPoints = false;
    bool bCutoutLive = false;
    bool bAutoStill = false;
    bool bAutoPlay = false;
    bool bTouchZoom = false;
    int iCurveValue = 0;
};

// The widget part of the file; a read starts from these defaults.
struct CutoutPresetValues {
    QVector<int> zoomValues{100, 150, 200, 250, 300, 400, 500, 600};
    QVector<QString> transitionValues{QStringLiteral("00:00"), QStringLiteral("00:15"), QStringLiteral("01:00"),
                                      QStringLiteral("02:00")};
    int iLiveZoomIndex = 0;
    int iTransitionIndex = 0;
};

namespace CutoutSettingFile {

// The file in the controller's program-data folder.
QString defaultPath();

// Replaces the file as a whole (written beside it and renamed over it); the
// preset elements only when a key-frame widget is given. False when the
// file could not be written: the old one stays.
bool write(const QString &path, const CutoutSettingValues &values, const CutOutWidget *widget);

// Updates the values the file holds; values the file lacks or that cannot
// be used keep what they were. A missing file leaves everything as it was
// and the presets at their defaults; a damaged one is kept aside.
void read(const QString &path, CutoutSettingValues *values, CutoutPresetValues *presets);

// Hands the presets, the selected indexes, the control-points switch and
// the zoom limit to an attached key-frame widget and its zoom widget.
void applyToWidget(const CutoutSettingValues &values, const CutoutPresetValues &presets, CutOutWidget *widget);

}  // namespace CutoutSettingFile
