#pragma once
// Stand-in of the browser's display manager until the viewers exist: the
// overlay texts each channel's monitor shows, and the viewer of each channel.

#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>

#include "ClipNum.h"

class DisplayMng {
public:
    // The viewer widget that shows the channel; null when none.
    QObject *GetPgmWidget(PgmNum pgm) const { return m_viewers.value(pgm); }
    void setPgmWidget(PgmNum pgm, QObject *viewer) { m_viewers[pgm] = viewer; }

    void setOverlayText(PgmNum pgm, int item, const QString &text) { m_overlay[qMakePair(pgm, item)] = text; }
    QString overlayText(PgmNum pgm, int item) const { return m_overlay.value(qMakePair(pgm, item)); }
    // 0 full overlay layout, 1 compact.
    void setOverlayState(PgmNum pgm, int state) { m_overlayStates[pgm] = state; }
    int overlayState(PgmNum pgm) const { return m_overlayStates.value(pgm); }

private:
    QMap<PgmNum, QObject *> m_viewers;
    QMap<QPair<PgmNum, int>, QString> m_overlay;
    QMap<PgmNum, int> m_overlayStates;
};
