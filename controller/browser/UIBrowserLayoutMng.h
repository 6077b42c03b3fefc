#pragma once
// Arranges the browser form for each screen mode: a table of twelve layout
// slots (rectangle and visibility) for each managed widget, the 4-, 6- and
// 10-viewer arrangements of the viewer-mode slots, the swap of the two
// output-channel views and the sizing for the port count.

#include <QMap>
#include <QObject>
#include <QRect>

class QWidget;
class UIBrowser;

class UIBrowserLayoutMng : public QObject {
public:
    static constexpr int kSlots = 12;

    struct LayoutEntry {
        QRect rect;  // null rectangle (0, 0, -1, -1) when no row sets it
        bool visible = false;
    };

    UIBrowserLayoutMng() = default;
    ~UIBrowserLayoutMng() override;

    void initLayouts(UIBrowser *browser);
    void applyLayout(int slot);
    void swapPgmViews(int slot);
    void swapPgmViewsAll();
    void set4ViewerLayout();
    void set6ViewerLayout();
    void set10ViewerLayout();
    void set4ViewerCaptions();
    void set6ViewerCaptions();
    void set10ViewerCaptions();
    void fitCaptionLabels(int arrangement);
    void applyPortCount(int portCount);

    // The entry of a widget by object name (tests and the browser).
    LayoutEntry entry(const QString &name, int slot) const;
    int managedCount() const { return m_layouts.size(); }

    UIBrowser *m_pBrowser = nullptr;
    QMap<QWidget *, LayoutEntry *> m_layouts;
    int m_iCurLayout = -1;
    int m_iCurPortCount = -1;
    bool m_bPgmSwapped = false;

private:
    struct Placed {
        const char *name;
        int x, y, w, h;
    };
    QWidget *widget(const QString &name) const;
    void writeArrangement(const Placed *placed, int count, const char *const *cleared, int clearedCount);
};
