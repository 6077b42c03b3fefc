#pragma once
// The video viewer: a widget with a native window into which a renderer draws
// the captured picture and the overlay texts. Frames arrive in a capture
// thread (slotThreadPaint); texts are set from the GUI thread by key. The
// widget lock keeps both apart.

#include <QFont>
#include <QMap>
#include <QMutex>
#include <QPoint>
#include <QWidget>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "CapturedImageDesc.h"
#include "ClipNum.h"
#include "CutoutKeyPoint.h"
#include "Renderer.h"
#include "SmallViewerDragWidget.h"
#include "TextImage.h"

#include "platform/NativeWindow.h"

class DirectDrawWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kItemCount = 34;

    // Where a dropped playlist location goes: the panel's clip selection
    // with the location's slot (set by the main controller).
    static void setPlaylistDropHandler(std::function<void(int slot)> handler);

    struct OverlayItem {
        QString text;
        double x = 0, y = 0, w = 0, h = 0;  // design units
        QFont font;
        TextImage image;
        g::Layer layer;
    };

    explicit DirectDrawWidget(QWidget *parent = nullptr);
    ~DirectDrawWidget() override;

    // Lays the items out for m_bBigView; the caller holds the lock.
    void setupOverlays();
    void setLabelText(const QString &text) { setOverlayText(1, text); }
    void setOverlayText(int key, const QString &text);
    void setOverlayTexts(const QMap<int, QString> &texts);
    void clearOverlayTexts();
    // Set from the GUI thread; like the texts, applied at once or, while a
    // frame is being drawn, before the next one.
    void setPortCount(int count);
    void setCompactOverlay(bool compact);
    void setViewActive(bool active);

    QMutex &lock() { return m_lock; }
    const OverlayItem &item(int i) const { return m_items[size_t(i)]; }
    const g::Layer &videoLayer() const { return m_videoLayer; }
    g::Renderer *renderer() const { return m_renderer.get(); }
    platform::NativeWindow &nativeWindow() { return m_window; }
    SmallViewerDragWidget *dragWidget() const { return m_dragWidget.get(); }
    double scaleX() const { return m_dScaleX; }
    double scaleY() const { return m_dScaleY; }

    bool m_bBigView = false;
    bool m_bShowCutoutPoints = false;
    bool m_bCompactOverlay = false;
    int m_iPortCount = 4;
    QString m_strServerId;
    int m_iNetworkCam = 255;
    int m_iMappedInput = -2;
    bool m_bRecording = false;
    bool m_bViewActive = true;
    int m_iLocalCam = 255;

signals:
    void sigWheelChanged(bool bWheelUp);
    void sigMousePress(QPoint pt);
    void sigScale(double dScale);
    void sigGetKeyPoints(CutoutKeyPointsDescriptor *);
    void sigSetCurZoom();
    void sigSetZoom();
    void sigViewClip(ClipNum iClip);
    bool sigCanViewClip(ClipNum iClip);
    bool sigCanLoadPlayList(ClipNum iPL);
    bool sigCanViewCam(CamNum iCam, QString strServerId);
    void sigViewCam(CamNum iCam);
    bool sigCanTakeCam(CamNum iCam, QString strServerId);
    void sigTakeCam(CamNum iCam);

public slots:
    void slotThreadPaint(CapturedImageDesc desc);
    void slotTestDragEnter(QDragEnterEvent *event) { dragEnterEvent(event); }
    void slotTestDragMove(QDragMoveEvent *event) { dragMoveEvent(event); }
    void slotTestDragLeave() {}
    void slotTestDrop(QDropEvent *event) { dropEvent(event); }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // What a drop offers and whether this viewer takes it.
    enum class Offer { None, Clip, Playlist, Camera, OtherFromList };
    Offer examine(const QDropEvent *event, bool *yes, ClipNum *clip, int *localCam);
    void firstFrame(const CapturedImageDesc &desc);
    void drawPlain(int i, const QString &text, const QColor &colour);
    void setPlain(int i, const QString &text);
    void setElided(int i, const QString &text, int width);
    void setGlyphText(int i, const QString &text);
    void drawGlyphs(int i, const QString &text, int prefixWidth, std::array<TextImage, 16> &glyphs);
    void setRecIndicator(const QString &text);
    void setColouredRight(const QString &text);
    void setTwoLines(const QString &text);
    void setFiveLines(const QString &text);
    void makeGlyphs(std::array<TextImage, 16> &glyphs, const QFont &font, int height);
    int textWidth(int i, const QString &text) const;
    bool itemLaidOut(int i) const;
    void setItemLayerRect(OverlayItem &item);

    // Runs work under the widget lock now, or in the capture thread before
    // its next frame when a frame is being drawn.
    void lockedOrLater(std::function<void()> work);
    void runDeferred();  // the widget lock is held
    void clearTexts();

    QMutex m_lock;
    QMutex m_deferLock;
    std::vector<std::function<void()>> m_deferred;
    std::array<OverlayItem, kItemCount> m_items;
    std::array<TextImage, 16> m_glyphs1, m_glyphs2, m_glyphs3;
    int m_iTcPrefixWidth = 0;
    int m_iLeftPrefixWidth = 0;
    KeyPointImage m_cutoutImage;
    g::Layer m_cutoutLayer;
    g::Layer m_videoLayer;
    g::Layer m_markerLayer;
    TextImage m_markerImage;
    QColor m_textColour{255, 255, 255, 255};
    QColor m_outlineColour{0, 0, 0, 255};
    bool m_bGesture = false;
    qint64 m_iTouchStart = -1;
    std::unique_ptr<g::Renderer> m_renderer;
    g::LayerList m_layers;
    bool m_bRendererReady = false;
    bool m_bResizePending = false;
    bool m_bScaleChanged = false;
    platform::NativeWindow m_window;
    double m_dScaleX = 1.0, m_dScaleY = 1.0;
    QMap<int, std::function<void(const QString &)>> m_setters;
    QPoint m_pressPos;
    std::unique_ptr<SmallViewerDragWidget> m_dragWidget;
    std::atomic<bool> m_bShown{false};
    std::atomic<bool> m_bUpdatePosted{false};
    class WindowsOleDropTarget *m_pDropTarget = nullptr;
};
