#include "UIBrowserLayoutMng.h"

#include <QLabel>
#include <QLayout>
#include <QWidget>

#include "ListView.h"
#include "SmallViewerWidget.h"
#include "UIBrowser.h"

namespace {

struct Row {
    const char *name;
    std::initializer_list<int> slotList;
    int x, y, w, h;
};

// The form's widgets in their slots, for a 1920 x 1080 browser window.
const Row kRows[] = {
    {"m_titleWidget", {0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 0, 0, 1920, 52},
    {"m_smallViewers", {0, 1, 3}, 0, 54, 1215, 176},
    {"m_upEvsWidget", {0, 1, 3, 4}, 9, 56, 1145, 356},
    {"m_downEvsWidget", {0}, 9, 481, 1145, 356},
    {"m_nameAndModeWidget", {0, 1, 3}, 19, 4, 664, 39},
    {"m_pPageWidget", {0, 1, 3, 4}, 693, 10, 459, 38},
    {"m_pBankWidget", {0, 1, 3, 4}, 1161, 10, 45, 402},
    {"m_cutOutListWidget", {10}, 13, 345, 584, 598},
    {"m_NetWorkCopyWidget", {3}, 0, 657, 1215, 423},
    {"m_LCDWidget", {}, 0, 0, 0, 0},
    {"m_bigViewWidget", {0, 1, 3}, 1217, 54, 703, 868},
    {"m_bigViewWidget", {4}, 1217, 54, 703, 440},
    {"m_bigViewWidget", {5, 6, 7, 8, 9}, 0, 54, 1920, 956},
    {"m_bigViewWidget", {10}, 0, 54, 1308, 956},
    {"m_menuWidget", {0, 1, 3}, 0, 43, 703, 113},
    {"m_menuWidget", {4, 5, 6, 7, 8, 9, 10, 11}, 0, 0, 1920, 68},
    {"m_lcdMenuWidget", {0, 1, 3}, 1217, 924, 703, 156},
    {"m_lcdMenuWidget", {4, 5, 6, 7, 8, 9, 10, 11}, 0, 1012, 1920, 68},
    {"m_bigCutViewParent", {10}, 1310, 54, 610, 956},
    {"m_cutoutZoomWidget", {10}, 13, 837, 1281, 107},
    {"m_liveZoomWidget", {10}, 13, 45, 1281, 50},
    {"m_otherWidget", {0}, 0, 232, 1215, 848},
    {"m_otherWidget", {1, 3}, 0, 232, 1215, 423},
    {"m_otherWidget", {4}, 0, 54, 1215, 440},
    {"m_clipBoardWidget", {1}, 0, 657, 1215, 423},
    {"m_settingWidget", {11}, 0, 54, 1920, 956},
    {"m_clipNameWidget", {4}, 0, 496, 1920, 514},
    {"m_topLayer", {3}, 0, 0, 1220, 430},
    {"m_serverItemWidget", {0, 1, 3, 4}, 11, 10, 682, 38},
    {"m_upPgmItemWidget", {0, 1, 3, 4}, 19, 8, 664, 38},
    {"m_downPgmItemWidget", {0, 1, 3}, 19, 440, 664, 38},
    {"m_upPgmLocalClipIndication", {0, 3, 4}, 11, 50, 4, 36},
    {"m_upPgmRemoteClipIndication", {3}, 11, 90, 4, 36},
    {"m_downPgmLocalClipIndication", {0, 3}, 11, 482, 4, 36},
    {"m_downPgmRemoteClipIndication", {3}, 11, 522, 4, 36},
    {"m_bigViewA", {0, 1, 3, 4}, 19, 50, 664, 374},
    {"m_bigViewA", {10}, 13, 13, 584, 320},
    {"m_bigViewB", {0, 1, 3}, 19, 482, 664, 374},
    {"m_bigViewB", {10}, 13, 103, 1281, 722},
    {"m_widgetViewerBtn", {5, 6, 7, 8, 9}, 7, 7, 96, 152},
};

QString bigView(char c) { return QStringLiteral("m_bigView%1").arg(QChar(c)); }
QString infoWidget(char c) { return QStringLiteral("m_view%1InfoWidget").arg(QChar(c)); }

}  // namespace

UIBrowserLayoutMng::~UIBrowserLayoutMng()
{
    for (LayoutEntry *e : m_layouts)
        delete[] e;
}

QWidget *UIBrowserLayoutMng::widget(const QString &name) const
{
    for (auto it = m_layouts.cbegin(); it != m_layouts.cend(); ++it)
        if (it.key()->objectName() == name)
            return it.key();
    return nullptr;
}

UIBrowserLayoutMng::LayoutEntry UIBrowserLayoutMng::entry(const QString &name, int slot) const
{
    QWidget *w = widget(name);
    return w && slot >= 0 && slot < kSlots ? m_layouts.value(w)[slot] : LayoutEntry();
}

void UIBrowserLayoutMng::initLayouts(UIBrowser *browser)
{
    m_pBrowser = browser;
    if (!browser)
        return;
    QStringList names;
    for (const Row &r : kRows)
        if (!names.contains(QLatin1String(r.name)))
            names.append(QLatin1String(r.name));
    for (char c = 'C'; c <= 'J'; ++c)
        names.append(bigView(c));
    for (char c = 'A'; c <= 'J'; ++c)
        names.append(infoWidget(c));
    for (const QString &name : names) {
        // The form's widgets by object name; one the form lacks has no table.
        QWidget *w = browser->findChild<QWidget *>(name);
        if (!w || m_layouts.contains(w))
            continue;
        m_layouts.insert(w, new LayoutEntry[kSlots]);
    }
    for (const Row &r : kRows) {
        QWidget *w = widget(QLatin1String(r.name));
        if (!w)
            continue;
        for (int slot : r.slotList)
            m_layouts[w][slot] = {QRect(r.x, r.y, r.w, r.h), true};
    }
    for (QWidget *w : m_layouts.keys())
        w->hide();
}

void UIBrowserLayoutMng::applyLayout(int slot)
{
    if (slot < 0 || slot >= kSlots)
        return;
    const QList<QWidget *> widgets = m_layouts.keys();
    for (QWidget *w : widgets) {
        const LayoutEntry &e = m_layouts.value(w)[slot];
        if (w->isHidden() && e.visible) {
            if (w->geometry() != e.rect)
                w->setGeometry(e.rect);
            w->show();
        } else if (!e.visible) {
            w->hide();
        } else if (w->geometry() != e.rect) {
            w->setGeometry(e.rect);
        }
    }
}

void UIBrowserLayoutMng::swapPgmViews(int slot)
{
    if (slot < 0 || slot >= kSlots)
        return;
    static const char *const kPairs[3][2] = {{"m_bigViewA", "m_bigViewB"},
                                             {"m_upPgmItemWidget", "m_downPgmItemWidget"},
                                             {"m_upPgmLocalClipIndication", "m_downPgmLocalClipIndication"}};
    for (const auto &pair : kPairs) {
        QWidget *a = widget(QLatin1String(pair[0])), *b = widget(QLatin1String(pair[1]));
        if (!a || !b)
            continue;
        std::swap(m_layouts[a][slot], m_layouts[b][slot]);
    }
}

void UIBrowserLayoutMng::swapPgmViewsAll()
{
    for (int slot : {0, 1, 3})
        swapPgmViews(slot);
}

void UIBrowserLayoutMng::writeArrangement(const Placed *placed, int count, const char *const *cleared,
                                          int clearedCount)
{
    for (int i = 0; i < count; ++i) {
        QWidget *w = widget(QLatin1String(placed[i].name));
        if (!w)
            continue;
        for (int slot = 5; slot <= 9; ++slot)
            m_layouts[w][slot] = {QRect(placed[i].x, placed[i].y, placed[i].w, placed[i].h), true};
    }
    for (int i = 0; i < clearedCount; ++i) {
        QWidget *w = widget(QLatin1String(cleared[i]));
        if (!w)
            continue;
        for (int slot = 5; slot <= 9; ++slot)
            m_layouts[w][slot].visible = false;
    }
}

void UIBrowserLayoutMng::set4ViewerLayout()
{
    static const Placed p[] = {{"m_bigViewC", 188, 37, 773, 435}, {"m_bigViewD", 1061, 37, 773, 435},
                               {"m_bigViewA", 188, 508, 773, 435}, {"m_bigViewB", 1061, 508, 773, 435}};
    static const char *const c[] = {"m_bigViewE", "m_bigViewF", "m_bigViewG", "m_bigViewH", "m_bigViewI", "m_bigViewJ"};
    writeArrangement(p, 4, c, 6);
}

void UIBrowserLayoutMng::set6ViewerLayout()
{
    static const Placed p[] = {{"m_bigViewA", 166, 101, 400, 225},  {"m_bigViewB", 596, 101, 400, 225},
                               {"m_bigViewC", 1026, 101, 400, 225}, {"m_bigViewD", 1456, 101, 400, 225},
                               {"m_bigViewE", 166, 412, 830, 467},  {"m_bigViewF", 1026, 412, 830, 467}};
    static const char *const c[] = {"m_bigViewG", "m_bigViewH", "m_bigViewI", "m_bigViewJ"};
    writeArrangement(p, 6, c, 4);
}

void UIBrowserLayoutMng::set10ViewerLayout()
{
    static const Placed p[] = {{"m_bigViewC", 189, 37, 355, 200},  {"m_bigViewD", 619, 37, 355, 200},
                               {"m_bigViewG", 1048, 37, 355, 200}, {"m_bigViewH", 1478, 37, 355, 200},
                               {"m_bigViewA", 189, 273, 355, 200}, {"m_bigViewB", 619, 273, 355, 200},
                               {"m_bigViewE", 1048, 273, 355, 200}, {"m_bigViewF", 1478, 273, 355, 200},
                               {"m_bigViewI", 189, 509, 785, 442}, {"m_bigViewJ", 1048, 509, 785, 442}};
    writeArrangement(p, 10, nullptr, 0);
}

void UIBrowserLayoutMng::set4ViewerCaptions()
{
    static const Placed p[] = {{"m_viewCInfoWidget", 188, 7, 773, 26}, {"m_viewDInfoWidget", 1061, 7, 773, 26},
                               {"m_viewAInfoWidget", 188, 478, 773, 26}, {"m_viewBInfoWidget", 1061, 478, 773, 26}};
    static const char *const c[] = {"m_viewEInfoWidget", "m_viewFInfoWidget", "m_viewGInfoWidget",
                                    "m_viewHInfoWidget", "m_viewIInfoWidget", "m_viewJInfoWidget"};
    writeArrangement(p, 4, c, 6);
    fitCaptionLabels(1);
}

void UIBrowserLayoutMng::set6ViewerCaptions()
{
    static const Placed p[] = {{"m_viewAInfoWidget", 166, 71, 400, 26},  {"m_viewBInfoWidget", 596, 71, 400, 26},
                               {"m_viewCInfoWidget", 1026, 71, 400, 26}, {"m_viewDInfoWidget", 1456, 71, 400, 26},
                               {"m_viewEInfoWidget", 166, 382, 830, 26}, {"m_viewFInfoWidget", 1026, 382, 830, 26}};
    static const char *const c[] = {"m_viewGInfoWidget", "m_viewHInfoWidget", "m_viewIInfoWidget",
                                    "m_viewJInfoWidget"};
    writeArrangement(p, 6, c, 4);
    fitCaptionLabels(3);
}

void UIBrowserLayoutMng::set10ViewerCaptions()
{
    static const Placed p[] = {
        {"m_viewCInfoWidget", 189, 7, 355, 26},   {"m_viewDInfoWidget", 619, 7, 355, 26},
        {"m_viewGInfoWidget", 1048, 7, 355, 26},  {"m_viewHInfoWidget", 1478, 7, 355, 26},
        {"m_viewAInfoWidget", 189, 243, 355, 26}, {"m_viewBInfoWidget", 619, 243, 355, 26},
        {"m_viewEInfoWidget", 1048, 243, 355, 26}, {"m_viewFInfoWidget", 1478, 243, 355, 26},
        {"m_viewIInfoWidget", 189, 479, 785, 26}, {"m_viewJInfoWidget", 1048, 479, 785, 26}};
    writeArrangement(p, 10, nullptr, 0);
    fitCaptionLabels(2);
}

void UIBrowserLayoutMng::fitCaptionLabels(int arrangement)
{
    const int count = arrangement == 1 ? 4 : arrangement == 2 ? 10 : arrangement == 3 ? 6 : 0;
    if (!m_pBrowser)
        return;
    const QList<QLabel *> &labels = m_pBrowser->m_captionLabels;
    for (int i = 0; i < count && i < labels.size(); ++i) {
        QLabel *label = labels.at(i);
        QWidget *strip = widget(infoWidget(char('A' + i)));
        if (!label || !strip)
            continue;
        const bool full = m_pBrowser->m_captionFullWidth.value(label, true);
        label->setFixedWidth(m_layouts[strip][5].rect.width() - (full ? 173 : 195));
    }
}

void UIBrowserLayoutMng::applyPortCount(int n)
{
    if (!m_pBrowser)
        return;
    SmallViewerWidget *smalls[6] = {m_pBrowser->m_smallViewA, m_pBrowser->m_smallViewB, m_pBrowser->m_smallViewC,
                                    m_pBrowser->m_smallViewD, m_pBrowser->m_smallViewE, m_pBrowser->m_smallViewF};
    // The twelve bank lists, up A to F then down A to F (null where the form
    // has none).
    ListView *banks[12] = {};
    for (int i = 0; i < 12; ++i)
        banks[i] = m_pBrowser->findChild<ListView *>(
            QStringLiteral("m_%1Bank%2").arg(i < 6 ? QLatin1String("up") : QLatin1String("down")).arg(QChar('A' + i % 6)));
    QWidget *row = m_pBrowser->findChild<QWidget *>(QStringLiteral("m_smallViewers"));
    if (n == 4 || n == 7) {
        // Four ports leave the fifth and sixth camera's lists and viewers out.
        const QSize bankSize = n == 4 ? QSize(282, 352) : QSize(186, 352);
        for (int i = 0; i < 12; ++i) {
            if (!banks[i])
                continue;
            if (i % 6 < 4 || n == 7)
                banks[i]->setFixedSize(bankSize);
            if (i % 6 >= 4)
                banks[i]->setVisible(n == 7);
        }
        for (int i : {4, 5})
            if (smalls[i])
                smalls[i]->setVisible(n == 7);
        if (row && row->layout())
            row->layout()->setSpacing(n == 4 ? 19 : 15);
    }
    for (ListView *b : banks)
        if (b)
            b->setPortCount(n);
    for (SmallViewerWidget *s : smalls)
        if (s)
            s->setPortCount(n);
}
