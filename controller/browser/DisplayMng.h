#pragma once
// Stand-in of the browser's display manager until the viewers exist: the
// overlay texts each channel's monitor shows, the viewer of each channel, and
// the user bits of the captured pictures (none arrive yet).

#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>

#include "ChannelDisplay.h"
#include "ClipNum.h"

class DisplayMng : public QObject, public ChannelOverlay {
    Q_OBJECT
public:
    // The viewer widget that shows the channel; null when none.
    QObject *GetPgmWidget(PgmNum pgm) const override { return m_viewers.value(pgm); }
    void setPgmWidget(PgmNum pgm, QObject *viewer) { m_viewers[pgm] = viewer; }

    void setOverlayText(PgmNum pgm, int item, const QString &text) override { m_overlay[qMakePair(pgm, item)] = text; }
    QString overlayText(PgmNum pgm, int item) const override { return m_overlay.value(qMakePair(pgm, item)); }
    void setOverlayState(PgmNum pgm, int state) override { m_overlayStates[pgm] = state; }
    int overlayState(PgmNum pgm) const { return m_overlayStates.value(pgm); }

    // Whether the viewers are laid out for cut-out work; applied (with the
    // other viewer settings) by slotSettingChanged.
    void setCutoutLayout(bool on) { m_bCutoutLayout = on; }
    bool cutoutLayout() const { return m_bCutoutLayout; }
    void slotSettingChanged() { m_bAppliedCutoutLayout = m_bCutoutLayout; }
    bool appliedCutoutLayout() const { return m_bAppliedCutoutLayout; }
    // The program viewers are rebuilt for the Viewer mode or for the others.
    void refreshPgmViewers(bool viewerMode) { m_bViewerMode = viewerMode; }
    bool viewerMode() const { return m_bViewerMode; }

signals:
    void sigPgmUserBits(PgmNum iPgm, int iTc, int iUserBit);
    void sigCamUserBits(CamNum iCam, int iTc, int iUserBit);

private:
    QMap<PgmNum, QObject *> m_viewers;
    QMap<QPair<PgmNum, int>, QString> m_overlay;
    QMap<PgmNum, int> m_overlayStates;
    bool m_bCutoutLayout = false;
    bool m_bAppliedCutoutLayout = false;
    bool m_bViewerMode = false;
};
