#pragma once
// Which viewer shows which capture input: binds the inputs to cameras, output
// channels, the take view and the cut-out by PGM mode, paints every frame into
// the views of its input (in the capture thread) and reports its user bits,
// and keeps the overlay texts of the output channels.

#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QString>

#include <array>

#include "CapturedImageDesc.h"
#include "ChannelDisplay.h"
#include "ClipNum.h"
#include "DirectDrawWidget.h"

class SmallViewerWidget;

class DisplayMng : public QObject, public ChannelOverlay {
    Q_OBJECT
public:
    static constexpr int kInputs = 8;
    static constexpr int kCutoutSource = 20;
    static constexpr int kNoSource = 255;

    struct InputRecord {
        bool bIsPgm = false;
        int iPgmNo = -1;
        DirectDrawWidget *pSmallDisplay = nullptr;
        DirectDrawWidget *pSmallDisplayOrig = nullptr;
        DirectDrawWidget *pBigView = nullptr;
        QMutex mutex;
        int iCam = -1;
        int iCamCfg = -1;
        int iPort = -1;
    };

    struct ViewSlot {
        int iSource = -1;
        DirectDrawWidget *pBigView = nullptr;
        SmallViewerWidget *pSmallView = nullptr;
        int iInput = -1;
    };

    // The key of an output channel among the sources.
    static int channelKey(int pgm) { return int(uint32_t(pgm) | 0xFFFF0000u); }

    // Paints one frame of a capture input into its views and reports its
    // user bits; called in that input's capture thread.
    void distributeFrame(int input, const CapturedImageDesc &desc);
    void setViewerMode(bool on);
    bool viewerMode() const { return m_bViewerMode; }
    void refreshPgmViewers(bool viewerMode) { setViewerMode(viewerMode); }
    void showInput4OnPgm(int channel, bool on);
    void setNetworkCamMapping(CamNum cam, int port, int oldPort);

    // ChannelOverlay
    void setOverlayText(PgmNum pgm, int item, const QString &text) override;
    QString overlayText(PgmNum pgm, int item) const override;
    void setOverlayState(PgmNum pgm, int state) override { m_pgmCompact[pgm] = state != 0; }
    int overlayState(PgmNum pgm) const { return m_pgmCompact.value(pgm) ? 1 : 0; }

    // The cut-out switch as the settings give it at start-up; applied by
    // slotSettingChanged.
    void setCutoutLayout(bool on) { m_bCutoutEnable = on; }
    bool cutoutLayout() const { return m_bCutoutEnable; }
    bool appliedCutoutLayout() const { return m_bAppliedCutout; }

    const InputRecord &input(int i) const { return m_inputs[size_t(i)]; }
    const ViewSlot &viewSlot(int i) const { return m_viewSlots[size_t(i)]; }
    QList<DirectDrawWidget *> viewsOf(int key) const;
    DirectDrawWidget *takeView() const { return m_pTakeView; }

    std::array<SmallViewerWidget *, 6> m_smallViews{};
    std::array<DirectDrawWidget *, 10> m_bigViews{};
    int m_iTakeCam = 1;

signals:
    void sigPgmUserBits(PgmNum iPgm, int iTc, int iUb);
    void sigCamUserBits(CamNum iPgm, int iTc, int iUb);

public slots:
    void slotSettingChanged();
    void slotTakeCamChange(int iTakeCam);
    DirectDrawWidget *GetPgmWidget(PgmNum iPgm) const override;
    void InitPortAndCam();
    void slotSetCutoutEnable(bool bEnable);
    void portViewChanged(int iIdx, bool bPgm, DirectDrawWidget *pWidget);

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    void assignCameraInput(int input, int slot, int source, SmallViewerWidget *small, DirectDrawWidget *big);
    void assignPgmInput(int input, int channel, DirectDrawWidget *big);
    void labelCameraViews(int source, SmallViewerWidget *small, DirectDrawWidget *big);
    static void resetBigView(DirectDrawWidget *view, const QString &text);
    void applySourceToView(int number, bool channel, DirectDrawWidget *view);
    QString viewLabel(int number) const;
    bool characterSuperOff() const;

    std::array<InputRecord, kInputs> m_inputs;
    std::array<ViewSlot, 7> m_viewSlots;
    DirectDrawWidget *m_pTakeView = nullptr;
    bool m_bCutoutEnable = false;
    bool m_bAppliedCutout = false;
    mutable QMutex m_listMutex;
    QMap<int, QList<DirectDrawWidget *>> m_viewsBySource;
    QMap<int, QMap<int, QString>> m_pgmOverlayTexts;
    QMap<int, bool> m_pgmCompact;
    QMap<int, int> m_pgmInputOverride;
    bool m_bViewerMode = false;
    QList<DirectDrawWidget *> m_pendingRepaint;
};
