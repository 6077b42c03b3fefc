#include "DirectDrawWidget.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QMutexLocker>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>

#include <QApplication>
#include <QDateTime>
#include <QDrag>
#include <QMimeData>
#include <QTouchEvent>
#include <QWheelEvent>

#include <cmath>

#include "DXRenderer.h"
#include "DragDropData.h"
#include "WindowsOleDropTarget.h"
#include "NativeRenderer.h"
#include "OGLRenderer.h"
#include "RendererChoice.h"
#include "RendererFactory.h"
#include "SettingData.h"

namespace {

struct Rect {
    double x, y, w, h;
};

// Design rectangles of the big view (960 x 540); item 3 has none.
const Rect kBigItems[DirectDrawWidget::kItemCount] = {
    {6, 466.5, 693, 67.5},   {260, 10, 158, 36},     {655, 14, 333.8, 32},   {0, 0, 0, 0},
    {680, 489, 280, 45},     {6, 10, 250, 36},       {675.1, 417, 283.8, 36}, {422, 10, 228, 36},
    {699.1, 453, 129.9, 36}, {827, 453, 129.9, 36},  {6, 10, 240, 36},       {6, 110, 300, 36},
    {6, 60, 300, 36},        {600, 10, 384, 36},     {6, 400, 693, 36},      {820, 353, 140, 36},
    {760, 110, 300, 36},     {630, 210, 400, 32},    {630, 260, 400, 32},    {810, 60, 140, 36},
    {810, 60, 140, 36},      {6, 110, 600, 32},      {6, 160, 600, 32},      {6, 210, 600, 32},
    {6, 260, 600, 32},       {6, 310, 600, 32},      {6, 60, 600, 32},       {745.1, 200, 230, 36},
    {745.1, 250, 230, 36},   {745.1, 300, 230, 36},  {675.1, 200, 70, 36},   {675.1, 250, 70, 36},
    {675.1, 300, 70, 36},    {300, 200, 400, 67.5},
};

// Small view: items 0 to 3.
const Rect kSmallItems[4] = {{6, 225, 500, 45}, {34, 10, 265, 32}, {6, 14, 383.8, 32}, {6, 10, 26, 32}};

const QString kTcPrefix = QStringLiteral("TC: ");
const QString kLeftPrefix = QStringLiteral("Left ");

QFont itemFont(bool big, double height)
{
    QFont f;
    f.setStyleHint(QFont::Monospace, QFont::PreferDefault);
    f.setWeight(big ? 63 : 65);
    f.setStyleStrategy(QFont::PreferAntialias);
    f.setPixelSize(std::max(1, int(height)));
    return f;
}

// Outlined text: filled white, stroked black, baseline at the bottom less
// the descent.
void drawOutlined(TextImage &img, const QFont &font, const QString &text, const QColor &fill, const QColor &outline)
{
    img.image.fill(QColor(0, 0, 0, 0));
    if (text.isEmpty() || !img.painter.isActive())
        return;
    QPainterPath path;
    path.addText(0, img.height - QFontMetrics(font).descent(), font, text);
    img.painter.save();
    img.painter.setBrush(fill);
    img.painter.setPen(outline);
    img.painter.drawPath(path);
    img.painter.restore();
    img.m_bChanged = true;
}

}  // namespace

DirectDrawWidget::DirectDrawWidget(QWidget *parent) : QWidget(parent), m_window(400, 300)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("DirectDrawWidget"));
    resize(400, 300);
    setWindowTitle(QCoreApplication::translate("DirectDrawWidget", "DirectDrawWidget"));
    QMetaObject::connectSlotsByName(this);
    setAcceptDrops(false);
    m_pDropTarget = WindowsOleDropTarget::registerTarget(this);
    m_dragWidget = std::make_unique<SmallViewerDragWidget>();
    m_dragWidget->hide();
    setAttribute(Qt::WA_AcceptTouchEvents);
    // The renderer presents from the capture thread: the widget repaints
    // from the GUI thread, one queued update at a time.
    m_window.setPresentedHandler([this] {
        if (!m_bUpdatePosted.exchange(true))
            QMetaObject::invokeMethod(this, "update", Qt::QueuedConnection);
    });
    for (int key = 1; key <= 20; ++key)
        m_setters[key] = [this, key](const QString &t) { setPlain(key, t); };
    for (int key = 26; key <= 33; ++key)
        m_setters[key] = [this, key](const QString &t) { setPlain(key, t); };
    m_setters[1] = [this](const QString &t) {
        const int width = m_bBigView ? int(m_items[1].w) : QFontMetrics(m_items[1].font).horizontalAdvance(
                                                              QStringLiteral("@@@@@@@@"));
        setElided(1, t, width);
    };
    m_setters[2] = [this](const QString &t) { setElided(2, t, textWidth(2, QStringLiteral("WWWWWWWWW"))); };
    m_setters[3] = [this](const QString &t) { setRecIndicator(t); };
    m_setters[4] = [this](const QString &t) { setGlyphText(4, t); };
    m_setters[6] = [this](const QString &t) { setColouredRight(t); };
    m_setters[13] = [this](const QString &t) { setGlyphText(13, t); };
    m_setters[14] = [this](const QString &t) { setElided(14, t, textWidth(14, QStringLiteral("WWWWWWWWWWWW"))); };
    m_setters[17] = [this](const QString &t) { setTwoLines(t); };
    m_setters[18] = m_setters[17];
    m_setters[36] = [this](const QString &t) { setFiveLines(t); };
}

DirectDrawWidget::~DirectDrawWidget()
{
    if (m_pDropTarget)
        m_pDropTarget->revoke();
    m_window.setPresentedHandler(nullptr);
    QMutexLocker lock(&m_lock);
    m_renderer.reset();
}

bool DirectDrawWidget::itemLaidOut(int i) const { return !m_items[size_t(i)].image.image.isNull(); }

int DirectDrawWidget::textWidth(int i, const QString &text) const
{
    return QFontMetrics(m_items[size_t(i)].font).horizontalAdvance(text);
}

void DirectDrawWidget::makeGlyphs(std::array<TextImage, 16> &glyphs, const QFont &font, int height)
{
    const QFontMetrics metrics(font);
    for (int c = 0; c < 16; ++c) {
        const QString ch(QChar(45 + c));
        glyphs[size_t(c)] = TextImage(std::max(1, metrics.horizontalAdvance(ch)), std::max(1, height));
        drawOutlined(glyphs[size_t(c)], font, ch, m_textColour, m_outlineColour);
    }
}

void DirectDrawWidget::setupOverlays()
{
    const int count = m_bBigView ? kItemCount : 4;
    for (int i = 0; i < kItemCount; ++i) {
        OverlayItem &it = m_items[size_t(i)];
        const bool used = i < count && !(m_bBigView && i == 3);
        const Rect r = !used ? Rect{0, 0, 0, 0} : m_bBigView ? kBigItems[i] : kSmallItems[i];
        it.x = r.x, it.y = r.y, it.w = r.w, it.h = r.h;
        it.text.clear();
        if (!used) {
            it.image = TextImage();
            continue;
        }
        it.font = itemFont(m_bBigView, r.h);
        it.image = TextImage(std::max(1, int(r.w)), std::max(1, int(r.h)));
        it.layer.image.format = g::Bgra8;
        it.layer.image.width = it.image.width;
        it.layer.image.height = it.image.height;
        it.layer.image.pixels = it.image.image.constBits();
        it.layer.image.pixelsChanged = 1;
    }
    makeGlyphs(m_glyphs1, m_items[0].font, int(m_items[0].h));
    if (m_bBigView) {
        makeGlyphs(m_glyphs2, m_items[4].font, int(m_items[4].h));
        makeGlyphs(m_glyphs3, m_items[13].font, int(m_items[13].h));
        m_iTcPrefixWidth = textWidth(0, kTcPrefix);
        m_iLeftPrefixWidth = textWidth(13, kLeftPrefix);
        drawOutlined(m_items[0].image, m_items[0].font, kTcPrefix, m_textColour, m_outlineColour);
        drawOutlined(m_items[13].image, m_items[13].font, kLeftPrefix, m_textColour, m_outlineColour);
        m_cutoutImage = KeyPointImage(1280, 720);
        QFont f = m_items[4].font;
        f.setPixelSize(25);
        m_cutoutImage.painter.setFont(f);
        m_cutoutImage.painter.setPen(QPen(QColor(0, 255, 0, 255), 2.4));
        m_cutoutImage.painter.setBrush(QColor(255, 0, 0, 200));
    }
    m_bScaleChanged = true;
}

void DirectDrawWidget::drawPlain(int i, const QString &text, const QColor &colour)
{
    OverlayItem &it = m_items[size_t(i)];
    drawOutlined(it.image, it.font, text, colour, m_outlineColour);
    it.layer.image.pixelsChanged = 1;
}

void DirectDrawWidget::setPlain(int i, const QString &text)
{
    OverlayItem &it = m_items[size_t(i)];
    if (!itemLaidOut(i) || it.text == text)
        return;
    it.text = text;
    drawPlain(i, text, m_textColour);
}

void DirectDrawWidget::setElided(int i, const QString &text, int width)
{
    OverlayItem &it = m_items[size_t(i)];
    if (!itemLaidOut(i) || it.text == text)
        return;
    it.text = text;
    drawPlain(i, QFontMetrics(it.font).elidedText(text, Qt::ElideRight, width), m_textColour);
}

void DirectDrawWidget::drawGlyphs(int i, const QString &text, int prefixWidth, std::array<TextImage, 16> &glyphs)
{
    TextImage &img = m_items[size_t(i)].image;
    if (!img.painter.isActive())
        return;
    img.painter.save();
    img.painter.setCompositionMode(QPainter::CompositionMode_Source);
    img.painter.fillRect(QRect(prefixWidth, 0, img.width - prefixWidth, img.height), QColor(0, 0, 0, 0));
    int x = prefixWidth;
    for (const QChar ch : text) {
        int g = ch.unicode() - 45;
        if (g < 0 || g > 15)
            g = 0;
        const TextImage &glyph = glyphs[size_t(g)];
        if (x >= img.width)
            break;
        img.painter.drawImage(x, 0, glyph.image);
        x += glyph.width;
    }
    img.painter.restore();
    img.m_bChanged = true;
    m_items[size_t(i)].layer.image.pixelsChanged = 1;
}

void DirectDrawWidget::setGlyphText(int i, const QString &text)
{
    OverlayItem &it = m_items[size_t(i)];
    if (!itemLaidOut(i) || it.text == text)
        return;
    it.text = text;
    if (i == 4)
        drawGlyphs(4, text, 0, m_glyphs2);
    else
        drawGlyphs(13, text, m_iLeftPrefixWidth, m_glyphs3);
}

void DirectDrawWidget::setRecIndicator(const QString &text)
{
    OverlayItem &it = m_items[3];
    if (!itemLaidOut(3) || it.text == text)
        return;
    it.text = text;
    it.image.drawRecIndicator(text == QLatin1String("T"));
    it.layer.image.pixelsChanged = 1;
}

void DirectDrawWidget::setColouredRight(const QString &text)
{
    OverlayItem &it = m_items[6];
    if (!itemLaidOut(6) || it.text == text)
        return;
    it.text = text;
    const QStringList parts = text.split(QLatin1Char('|'));
    QColor colour = m_textColour;
    if (parts.size() > 1) {
        const QColor named(parts.at(1));
        if (named.isValid())
            colour = named;
    }
    drawPlain(6, parts.at(0), colour);
    it.x = 955 - textWidth(6, parts.at(0));
    m_bScaleChanged = true;
}

void DirectDrawWidget::setTwoLines(const QString &text)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    setPlain(17, lines.at(0));
    if (lines.size() > 1)
        setPlain(18, lines.at(1));
}

void DirectDrawWidget::setFiveLines(const QString &text)
{
    QStringList lines = text.split(QChar(13));
    while (lines.size() < 5)
        lines.append(QString());
    for (int k = 0; k < 5; ++k) {
        const int i = 21 + k;
        if (!itemLaidOut(i))
            continue;
        OverlayItem &it = m_items[size_t(i)];
        const QString elided = QFontMetrics(it.font).elidedText(
            lines.at(k), Qt::ElideRight, textWidth(i, QStringLiteral("WWWWWWWWWWWW")));
        if (elided == it.text)
            continue;
        it.text = elided;
        drawPlain(i, elided, m_textColour);
    }
}

void DirectDrawWidget::lockedOrLater(std::function<void()> work)
{
    if (m_lock.tryLock()) {
        runDeferred();
        work();
        m_lock.unlock();
        return;
    }
    // A frame is being drawn: the capture thread does it before its next
    // frame, so the GUI thread never waits for a render.
    QMutexLocker lock(&m_deferLock);
    m_deferred.push_back(std::move(work));
}

void DirectDrawWidget::runDeferred()
{
    std::vector<std::function<void()>> work;
    {
        QMutexLocker lock(&m_deferLock);
        work.swap(m_deferred);
    }
    for (auto &w : work)
        w();
}

void DirectDrawWidget::setPortCount(int count)
{
    lockedOrLater([this, count] { m_iPortCount = count; });
}

void DirectDrawWidget::setOverlayText(int key, const QString &text)
{
    const auto it = m_setters.constFind(key);
    if (it == m_setters.cend())
        return;
    if (key == 1)
        m_dragWidget->m_strText = text;
    lockedOrLater([this, key, text] { m_setters.value(key)(text); });
}

void DirectDrawWidget::setOverlayTexts(const QMap<int, QString> &texts)
{
    clearOverlayTexts();
    for (auto it = texts.cbegin(); it != texts.cend(); ++it)
        setOverlayText(it.key(), it.value());
}

void DirectDrawWidget::clearOverlayTexts() { lockedOrLater([this] { clearTexts(); }); }

void DirectDrawWidget::clearTexts()
{
    for (int i = 0; i < kItemCount; ++i) {
        OverlayItem &it = m_items[size_t(i)];
        if (it.text.isEmpty() || !itemLaidOut(i))
            continue;
        it.text.clear();
        it.image.image.fill(QColor(0, 0, 0, 0));
        it.layer.image.pixelsChanged = 1;
    }
    if (itemLaidOut(0) && m_bBigView)
        drawOutlined(m_items[0].image, m_items[0].font, kTcPrefix, m_textColour, m_outlineColour);
    if (itemLaidOut(13))
        drawOutlined(m_items[13].image, m_items[13].font, kLeftPrefix, m_textColour, m_outlineColour);
}

void DirectDrawWidget::setCompactOverlay(bool compact)
{
    for (OverlayItem &it : m_items)
        it.layer.visible = m_bViewActive;
    static const int kCompactHidden[] = {1, 2, 3, 5, 7, 20, 21, 22, 23, 24, 25};
    if (compact) {
        for (int i : kCompactHidden)
            m_items[size_t(i)].layer.visible = 0;
    } else {
        for (int i = 10; i <= 19; ++i)
            m_items[size_t(i)].layer.visible = 0;
    }
}

void DirectDrawWidget::setViewActive(bool active)
{
    m_bViewActive = active;
    if (active) {
        setCompactOverlay(m_bCompactOverlay);
    } else {
        for (OverlayItem &it : m_items)
            it.layer.visible = 0;
    }
}

void DirectDrawWidget::setItemLayerRect(OverlayItem &it)
{
    it.layer.x = float(m_dScaleX * it.x);
    it.layer.y = float(m_dScaleY * it.y);
    it.layer.w = float(m_dScaleX * it.w);
    it.layer.h = float(m_dScaleY * it.h);
}

void DirectDrawWidget::firstFrame(const CapturedImageDesc &desc)
{
    m_renderer.reset();
    switch (g_renderer) {
    case 1: m_renderer.reset(new g::NativeRenderer(&m_window)); break;
    case 2: m_renderer.reset(new g::OGLRenderer(&m_window)); break;
    case 3: m_renderer.reset(new g::DXRenderer(&m_window)); break;
    default: m_renderer.reset(g::RendererFactory::instance().create(&m_window, 0, 1)); break;
    }
    const QSize size = m_window.clientSize();
    m_layers.clear();
    m_videoLayer.x = 0;
    m_videoLayer.y = 0;
    m_videoLayer.w = float(size.width());
    m_videoLayer.h = float(size.height());
    m_videoLayer.image.width = desc.width;
    m_videoLayer.image.height = desc.height;
    m_videoLayer.image.format = desc.kind == 3 ? g::Uyvy8 : g::Bgrx8;
    m_videoLayer.image.pixels = nullptr;
    m_videoLayer.image.pixelsChanged = 1;
    m_videoLayer.geometryChanged = 1;
    m_videoLayer.visible = 1;
    m_layers.push_back(&m_videoLayer);
    const int count = m_bBigView ? kItemCount : 4;
    for (int i = 0; i < count; ++i) {
        if (m_bBigView && i == 3)
            continue;
        OverlayItem &it = m_items[size_t(i)];
        if (!itemLaidOut(i))
            continue;
        setItemLayerRect(it);
        it.layer.image.pixelsChanged = 1;
        it.layer.geometryChanged = 1;
        it.layer.visible = 1;
        m_layers.push_back(&it.layer);
    }
    if (m_bBigView) {
        m_markerImage = TextImage(40, 40);
        m_markerImage.painter.setPen(Qt::NoPen);
        m_markerImage.painter.setBrush(QColor(0, 0, 255));
        m_markerImage.painter.drawEllipse(QRect(2, 2, 8, 8));
        m_cutoutLayer = g::Layer();
        m_cutoutLayer.w = float(size.width());
        m_cutoutLayer.h = float(size.height());
        m_cutoutLayer.image = {1280, 720, g::Bgra8, m_cutoutImage.image.constBits(), 1};
        m_cutoutLayer.geometryChanged = 1;
        m_markerLayer = g::Layer();
        m_markerLayer.w = m_markerLayer.h = 20;
        m_markerLayer.image = {40, 40, g::Bgra8, m_markerImage.image.constBits(), 1};
        m_markerLayer.geometryChanged = 1;
        if (!m_cutoutImage.image.isNull())
            m_layers.push_back(&m_cutoutLayer);
        m_layers.push_back(&m_markerLayer);
    }
    setViewActive(m_bViewActive);
    m_renderer->setupLayers(m_layers);
    m_bRendererReady = true;
}

void DirectDrawWidget::slotThreadPaint(CapturedImageDesc desc)
{
    if (!m_bShown || !desc.pixels || desc.width <= 0 || desc.height <= 0)
        return;
    QMutexLocker lock(&m_lock);
    runDeferred();
    // The renderer's picture resources are sized by the first frame: a new
    // size or kind sets them up again rather than read past the buffer.
    const int format = desc.kind == 3 ? g::Uyvy8 : g::Bgrx8;
    if (m_bRendererReady && (desc.width != m_videoLayer.image.width || desc.height != m_videoLayer.image.height ||
                             format != m_videoLayer.image.format))
        m_bRendererReady = false;
    if (!m_bRendererReady)
        firstFrame(desc);
    m_videoLayer.image.pixels = desc.pixels;
    m_videoLayer.image.pixelsChanged = 1;
    for (int i = 0; i < kItemCount; ++i) {
        if ((m_bBigView && i == 3) || !itemLaidOut(i))
            continue;
        OverlayItem &it = m_items[size_t(i)];
        setItemLayerRect(it);
        if (m_bScaleChanged)
            it.layer.geometryChanged = 1;
    }
    m_bScaleChanged = false;
    drawGlyphs(0, desc.label, m_bBigView ? m_iTcPrefixWidth : 0, m_glyphs1);
    m_items[0].layer.visible = m_bViewActive && !desc.label.isEmpty();

    if (m_bBigView) {
        m_cutoutLayer.visible = m_markerLayer.visible = m_bShowCutoutPoints;
        if (m_bShowCutoutPoints) {
            CutoutKeyPointsDescriptor kp;
            kp.iViewWidth = int(desc.timecode);
            kp.iViewHeight = int(desc.userBits);
            emit sigGetKeyPoints(&kp);
            if (kp.pPaintList && !kp.pPaintList->isEmpty()) {
                m_cutoutImage.drawKeyPoints(kp);
                m_cutoutLayer.image.pixelsChanged = kp.bChanged;
                if (kp.bSelPoint && kp.iWidth > 0 && kp.iHeight > 0) {
                    m_markerLayer.x = float(kp.iSelX * 1280 / kp.iWidth - 10);
                    m_markerLayer.y = float(kp.iSelY * 720 / kp.iHeight - 10);
                    m_markerLayer.w = float(50 * m_dScaleX);
                    m_markerLayer.h = float(50 * m_dScaleY);
                    m_markerLayer.geometryChanged = 1;
                }
                m_markerLayer.visible = kp.bSelPoint;
            } else {
                m_cutoutLayer.visible = m_markerLayer.visible = 0;
            }
        }
    }

    if (m_bResizePending) {
        const QSize size = m_window.clientSize();
        for (OverlayItem &it : m_items)
            it.layer.geometryChanged = 1;
        m_videoLayer.x = 0;
        m_videoLayer.w = float(size.width());
        if (m_bBigView || m_iPortCount == 4) {
            m_videoLayer.y = 0;
            m_videoLayer.h = float(size.height());
        } else {
            m_videoLayer.y = 28;
            m_videoLayer.h = float(size.height() - 56);
        }
        m_cutoutLayer.w = float(size.width());
        m_cutoutLayer.h = float(size.height());
        m_videoLayer.geometryChanged = m_cutoutLayer.geometryChanged = 1;
        m_renderer->resize();
        m_bResizePending = false;
    }
    m_renderer->render();
}

void DirectDrawWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int w = width(), h = height();
    lockedOrLater([this, w, h] {
        m_window.setClientSize(w, h);
        m_bResizePending = true;
        m_dScaleX = w / 960.0;
        m_dScaleY = h / 540.0;
        if (!m_bBigView) {
            m_dScaleX *= m_iPortCount == 4 ? 2 : 3;
            m_dScaleY *= 2;
        }
        m_bScaleChanged = true;
    });
}

void DirectDrawWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_bShown = true;
}

void DirectDrawWidget::hideEvent(QHideEvent *event)
{
    m_bShown = false;
    QWidget::hideEvent(event);
}

void DirectDrawWidget::paintEvent(QPaintEvent *event)
{
    m_bUpdatePosted = false;
    m_dragWidget->hide();
    QPainter p(this);
    p.fillRect(event->rect(), Qt::black);
    // The picture the renderer presented last.
    m_window.paintTo(p);
    if (m_iNetworkCam >= 1 && m_iNetworkCam <= 8 && m_iMappedInput == -1) {
        QFont small;
        small.setStyleHint(QFont::Monospace);
        small.setWeight(32);
        small.setStyleStrategy(QFont::PreferAntialias);
        small.setPixelSize(18);
        p.setFont(small);
        const QFontMetrics sm(small);
        p.drawText(QRect(22, 4, 150, 32), 0,
                   sm.elidedText(m_items[1].text, Qt::ElideRight, sm.horizontalAdvance(QStringLiteral("@@@@@@@@"))));
        QFont big = small;
        big.setWeight(65);
        big.setPixelSize(24);
        p.setFont(big);
        const QFontMetrics bm(big);
        const int limit = m_iPortCount == 4 ? 284 : 186;
        SettingData *settings = SettingData::current();
        const QString cam = settings ? settings->getCamLabel(m_strServerId, m_iNetworkCam) : QString();
        const QString server = settings ? settings->getServerName(m_strServerId) : m_strServerId;
        const QRect area = rect();
        p.drawText(area.adjusted(0, 0, 0, -36), Qt::AlignCenter, bm.elidedText(cam, Qt::ElideRight, limit));
        p.drawText(area.adjusted(0, 0, 0, 36), Qt::AlignCenter, bm.elidedText(server, Qt::ElideRight, limit));
        p.drawImage(QPoint(6, 6),
                    QImage(m_bRecording ? QStringLiteral(":/KuvoCorvalManagerBrowser/Resources/IMG/icon_effect/"
                                                         "RecIndicator_red.png")
                                        : QStringLiteral(":/KuvoCorvalManagerBrowser/Resources/IMG/icon_effect/"
                                                         "RecIndicator_gray.png")));
    }
}

// ------------------------------------------------------------ interaction

namespace {
std::function<void(int)> &playlistDropHandler()
{
    static std::function<void(int)> handler;
    return handler;
}
}  // namespace

void DirectDrawWidget::setPlaylistDropHandler(std::function<void(int slot)> handler)
{
    playlistDropHandler() = std::move(handler);
}

void DirectDrawWidget::wheelEvent(QWheelEvent *event) { emit sigWheelChanged(event->angleDelta().y() > 0); }

void DirectDrawWidget::mousePressEvent(QMouseEvent *event)
{
    if (m_bGesture || event->button() != Qt::LeftButton)
        return;
    emit sigMousePress(mapFromGlobal(QCursor::pos()));
    m_pressPos = event->pos();
}

void DirectDrawWidget::mouseMoveEvent(QMouseEvent *event)
{
    if (m_bGesture)
        return;
    emit sigMousePress(mapFromGlobal(QCursor::pos()));
    if (!(event->buttons() & Qt::LeftButton) || m_bBigView)
        return;
    if ((event->pos() - m_pressPos).manhattanLength() < QApplication::startDragDistance())
        return;
    CamSource source;
    source.bBigView = m_bBigView;
    source.bOwnServer = m_iNetworkCam >= 1 && m_iNetworkCam <= 8;
    source.iLocalCam = m_iLocalCam;
    source.strServerId = source.bOwnServer ? m_strServerId
                                           : (SettingData::current() ? SettingData::current()->m_strLocalServerId
                                                                     : QString());
    source.iNetworkCam = m_iNetworkCam;
    source.bNetworkCam = m_bRecording;
    auto *drag = new QDrag(m_dragWidget.get());
    drag->setPixmap(m_dragWidget->grab());
    auto *mime = new QMimeData;
    mime->setData(QLatin1String(kDragCam), camSourceRecord(source));
    drag->setMimeData(mime);
    saveDragMimeData(mime);
    drag->exec(Qt::CopyAction);
    clearDragMimeData();
    drag->deleteLater();
}

void DirectDrawWidget::mouseDoubleClickEvent(QMouseEvent *)
{
    if (m_bBigView)
        return;
    bool yes;
    if (m_iNetworkCam >= 1 && m_iNetworkCam <= 8) {
        if (!m_bRecording)
            return;
        yes = emit sigCanTakeCam(m_iNetworkCam, m_strServerId);
    } else {
        const QString local = SettingData::current() ? SettingData::current()->m_strLocalServerId : QString();
        yes = emit sigCanTakeCam(m_iLocalCam, local);
    }
    if (yes)
        emit sigTakeCam(m_iLocalCam);
}

bool DirectDrawWidget::event(QEvent *e)
{
    switch (e->type()) {
    case QEvent::TouchBegin:
        m_iTouchStart = QDateTime::currentMSecsSinceEpoch();
        emit sigSetCurZoom();
        return true;
    case QEvent::TouchUpdate: {
        const auto points = static_cast<QTouchEvent *>(e)->touchPoints();
        if (points.size() == 2) {
            m_bGesture = true;
            const QLineF start(points[0].startPos(), points[1].startPos());
            const QLineF now(points[0].pos(), points[1].pos());
            if (now.length() > 0)
                emit sigScale(start.length() / now.length());
        } else if (points.size() == 1 && m_iTouchStart + 5 < QDateTime::currentMSecsSinceEpoch() && !m_bGesture) {
            emit sigMousePress(points[0].pos().toPoint());
        }
        return true;
    }
    case QEvent::TouchEnd:
    case QEvent::TouchCancel: {
        const auto points = static_cast<QTouchEvent *>(e)->touchPoints();
        if (!m_bGesture && points.size() == 1)
            emit sigMousePress(points[0].pos().toPoint());
        else
            emit sigSetZoom();
        m_bGesture = false;
        return true;
    }
    default: return QWidget::event(e);
    }
}

DirectDrawWidget::Offer DirectDrawWidget::examine(const QDropEvent *event, bool *yes, ClipNum *clip, int *localCam)
{
    *yes = false;
    const QObject *source = event->source();
    const QMimeData *mime = event->mimeData();
    if (source && source->inherits("ListView")) {
        if (mime->hasFormat(QLatin1String(kDragData))) {
            if (!clipNumFromImage(mime->data(QLatin1String(kDragData)), clip))
                return Offer::None;
            *yes = emit sigCanViewClip(*clip);
            return Offer::Clip;
        }
        if (mime->hasFormat(QLatin1String(kDragDataPl))) {
            if (!clipNumFromImage(mime->data(QLatin1String(kDragDataPl)), clip))
                return Offer::None;
            *yes = emit sigCanLoadPlayList(*clip);
            return Offer::Playlist;
        }
        return Offer::OtherFromList;
    }
    if (qobject_cast<const SmallViewerDragWidget *>(source) && mime->hasFormat(QLatin1String(kDragCam))) {
        CamSource cam;
        if (!camSourceFromRecord(mime->data(QLatin1String(kDragCam)), &cam))
            return Offer::None;
        const QString local = SettingData::current() ? SettingData::current()->m_strLocalServerId : QString();
        const int number = cam.bOwnServer ? cam.iNetworkCam : cam.iLocalCam;
        const QString server = cam.bOwnServer ? cam.strServerId : local;
        if (!cam.bOwnServer || cam.bNetworkCam)
            *yes = emit sigCanViewCam(number, server);
        *localCam = cam.iLocalCam;
        return Offer::Camera;
    }
    return Offer::None;
}

void DirectDrawWidget::dragEnterEvent(QDragEnterEvent *event)
{
    bool yes;
    ClipNum clip;
    int cam = 255;
    const Offer offer = examine(event, &yes, &clip, &cam);
    if (offer != Offer::None && offer != Offer::OtherFromList && yes)
        event->accept();
    else
        event->ignore();
}

void DirectDrawWidget::dragMoveEvent(QDragMoveEvent *event)
{
    bool yes;
    ClipNum clip;
    int cam = 255;
    const Offer offer = examine(event, &yes, &clip, &cam);
    if (offer == Offer::OtherFromList || (offer != Offer::None && yes)) {
        if (offer == Offer::Clip || offer == Offer::Camera)
            event->setDropAction(Qt::CopyAction);
        event->accept();
        return;
    }
    event->setDropAction(Qt::IgnoreAction);
    event->ignore();
}

void DirectDrawWidget::dragLeaveEvent(QDragLeaveEvent *event) { event->accept(); }

void DirectDrawWidget::dropEvent(QDropEvent *event)
{
    bool yes;
    ClipNum clip;
    int cam = 255;
    const Offer offer = examine(event, &yes, &clip, &cam);
    if (!yes || offer == Offer::None || offer == Offer::OtherFromList) {
        event->setDropAction(Qt::IgnoreAction);
        event->ignore();
        return;
    }
    if (offer == Offer::Clip)
        emit sigViewClip(clip);
    else if (offer == Offer::Playlist && playlistDropHandler())
        playlistDropHandler()(clip.loc.slot);
    else if (offer == Offer::Camera)
        emit sigViewCam(cam);
    event->accept();
}
