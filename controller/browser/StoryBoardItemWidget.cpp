#include "StoryBoardItemWidget.h"

#include <QColor>
#include <QFontMetrics>
#include <QPainter>

#include "AppClipManager.h"
#include "AppClipObj.h"
#include "Playlist.h"
#include "PlaylistItemTexts.h"
#include "SettingData.h"
#include "TimeCode.h"
#include "Timecode.h"

namespace {

constexpr int kHfrCodec = 8;
const QColor kPlain(30, 30, 30);
const QColor kBlue(0, 120, 201);
const QColor kTabGreen(0, 255, 0);
const QColor kTabGrey(102, 102, 102);

QString iconPath(const char *name)
{
    return QStringLiteral(":/KuvoCorvalManagerBrowser/Resources/IMG/icon_effect/") + QLatin1String(name);
}

// Pictures loaded once and kept for the process (the large swap picture is
// read at each paint).
const QPixmap &icon(const char *name)
{
    static QHash<QString, QPixmap> cache;
    const QString path = iconPath(name);
    auto it = cache.find(path);
    if (it == cache.end())
        it = cache.insert(path, QPixmap(path));
    return *it;
}

const QColor &fill(bool on) { return on ? kBlue : kPlain; }

}  // namespace

StoryBoardItemWidget::StoryBoardItemWidget(bool bSmall) : QWidget(nullptr), m_bSmall(bSmall)
{
    setFixedSize(bSmall ? QSize(119, 161) : QSize(245, 250));
    m_thumbSize = bSmall ? QSize(116, 65) : QSize(237, 130);
    m_font.setFamily(QStringLiteral("Arial"));
    m_font.setPixelSize(bSmall ? 16 : 24);
    setFont(m_font);
}

StoryBoardItemWidget::~StoryBoardItemWidget() = default;

int StoryBoardItemWidget::thumbTcOf(const PlaylistItem &item)
{
    if (!item.clip)
        return -1;
    const cmn::timecode_format fmt = cmn::timecode_format_of_rate(item.clip->frameRate, item.clip->dropFrame);
    if (!fmt.mode)
        return -1;
    int frames = packedTcToFrames(fmt, item.clip->startTc) + item.videoIn;
    const int day = fmt.mode->frames_per_day();
    if (day != 0) {
        frames %= day;
        if (frames < 0)
            frames += day;
    }
    if (frames == -1)
        return -1;
    return cmn::tc_bcd_to_bin(fmt.mode->frames_to_bcd(frames));
}

void StoryBoardItemWidget::setItem(const PlaylistItem &item, bool bHfrWarning)
{
    if (!item.clip)
        return;
    m_strServerText = playlistItemServerIdText(item);
    m_strClipNum = playlistItemClipNumText(item);
    m_strServerId = item.serverId;
    m_strClipId = item.clipId;
    m_strClipName = playlistItemClipName(item);
    m_strDuration = playlistItemDurationText(item);
    m_bAudioSwap = !item.swapPoints.isEmpty();
    m_bAudioMark = item.avSyncCandidate;
    m_iAudioMarkIcon = item.avInSync ? 1 : 0;
    m_iTabColor = item.flag20 ? 1 : 0;
    m_iEffectType = item.videoFxType;
    m_bEffect = m_iEffectType != 0;
    m_iThumbTc = thumbTcOf(item);
    const SettingData *settings = SettingData::current();
    m_strServerName = settings ? settings->getServerName(m_strServerText) : QString();
    m_bRemoteClip = !item.isLocal;
    m_bHfr = item.clip->codec == kHfrCodec;
    m_bThumbWarning = bHfrWarning && m_bHfr;
    m_thumbnail = AppClipManager::instance()->thumbnail(ServerClipId(m_strServerId, m_strClipId), m_iThumbTc);
    update();
}

void StoryBoardItemWidget::reloadThumbnail()
{
    m_thumbnail = AppClipManager::instance()->thumbnail(ServerClipId(m_strServerId, m_strClipId), m_iThumbTc);
    update();
}

void StoryBoardItemWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setFont(m_font);
    const int W = width(), H = height();
    const QRect r(0, 0, W, H);
    p.fillRect(r, Qt::black);
    p.fillRect(r.adjusted(2, 2, -1, -2), fill(m_bSelected));
    const QFontMetrics fm(font());
    const int fs = m_font.pixelSize();

    // Baselines follow the font size; the thumbnail sits below the last one.
    QRect thumb;
    int barTop, barHalf, barHeight;
    if (m_bSmall) {
        const int y1 = 3 + fs, y2 = y1 + fs, y3 = y2 + 2 + fs, y4 = y3 + 2 + fs;
        p.drawText(QPoint(6, y1), m_strClipNum);
        p.drawText(QPoint(6, y2), fm.elidedText(m_strClipName, Qt::ElideRight, 100));
        p.drawText(QPoint(6, y3), m_strDuration);
        p.drawText(QPoint(6, y4), fm.elidedText(m_strServerName, Qt::ElideRight, 100));
        thumb = QRect(QPoint(2, y4 + 3), m_thumbSize);
    } else {
        const int y1 = fs - 2, y2 = y1 + 4 + fs, y3 = y2 + 5 + fs;
        p.drawText(QPoint(6, y1), m_strClipNum);
        p.drawText(QPoint(68, y1), fm.elidedText(m_strClipName, Qt::ElideRight, 135));
        p.drawText(QPoint(6, y2), m_strDuration);
        p.drawText(QPoint(6, y3), fm.elidedText(m_strServerName, Qt::ElideRight, 225));
        thumb = QRect(QPoint(5, y3 + 8), m_thumbSize);
    }
    drawThumbnail(p, thumb);

    const int right = W - 1;
    if (m_bRemoteClip)
        p.fillRect(m_bSmall ? QRect(112, 5, 4, 15) : QRect(238, 5, 4, 20), m_iTabColor ? kTabGrey : kTabGreen);
    if (m_bAudioSwap) {
        if (m_bSmall)
            p.drawPixmap(right - 35, 4, icon("audio_swap_small.png"));
        else
            p.drawPixmap(right - 43, 4, QPixmap(iconPath("audio_swap_large.png")));
    }
    if (m_bAudioMark) {
        const char *name = m_bSmall ? (m_iAudioMarkIcon ? "audio_equal_small.png" : "audio_notequal_small.png")
                                    : (m_iAudioMarkIcon ? "audio_equal_large.png" : "audio_notequal_large.png");
        p.drawPixmap(right - (m_bSmall ? 17 : 21), 5, icon(name));
    }
    if (m_bEffect) {
        const QPixmap &fx = icon(m_iEffectType == 2 ? "wf.png" : "icon_effect.png");
        p.drawPixmap(m_bSmall ? 5 : 10, thumb.bottom() - fx.height() - (m_bSmall ? 2 : 4), fx);
    }
    if (m_bHfr) {
        const QPixmap &hfr = icon("icon_hfr-d.png");
        p.drawPixmap(thumb.right() - hfr.width() - (m_bSmall ? 2 : 3), thumb.bottom() - hfr.height() - (m_bSmall ? 2 : 4),
                     hfr);
    }
    if (m_bSmall) {
        barTop = thumb.bottom() + 2;
        barHalf = W / 2 - 9;
        barHeight = H - 5 - thumb.bottom();
    } else {
        barTop = thumb.bottom() + 5;
        barHalf = W / 2 - 42;
        barHeight = H - 8 - thumb.bottom();
    }
    drawAudioBar(p, barTop, barHalf, barHeight);
}

void StoryBoardItemWidget::drawThumbnail(QPainter &p, const QRect &t)
{
    if (m_thumbnail.width() >= 240) {
        p.drawPixmap(t, m_thumbnail);
    } else if (!m_thumbnail.isNull()) {
        // Drawn at its own size, centred, and not clipped to the rectangle.
        const int x = (t.left() + t.right()) / 2 - m_thumbnail.width() / 2;
        const int y = (t.top() + t.bottom()) / 2 - m_thumbnail.height() / 2;
        p.drawPixmap(x, y, m_thumbnail);
    }
    if (m_bThumbWarning)
        p.drawPixmap(t, icon("thumbnail_default_movie_warning.png"));
}

void StoryBoardItemWidget::drawAudioBar(QPainter &p, int top, int half, int height)
{
    const int W = width();
    const QRect bar(3, top, W - 5, height);
    const QRect left(3, top, half, height);
    const QRect right(W - 2 - half, top, half, height);
    p.fillRect(bar, fill(m_bHlBar));
    p.fillRect(left, fill(m_bHlLeft));
    p.fillRect(right, fill(m_bHlRight));
    p.drawText(left, Qt::AlignLeft | Qt::AlignVCenter, m_strSplitLeft);
    p.drawText(right, Qt::AlignRight | Qt::AlignVCenter, m_strSplitRight);
}
