#pragma once
// One playlist entry as the storyboard row draws it: number, name, duration,
// server, thumbnail at the entry's in point, the colour tab of clips of other
// servers, the audio swap, audio mark, effect and HFR icons and the audio bar
// whose split marks and highlights the view sets. Two layouts, fixed at
// construction; no interaction of its own.

#include <QFont>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QWidget>

struct PlaylistItem;
class QPainter;

class StoryBoardItemWidget : public QWidget {
    Q_OBJECT
public:
    explicit StoryBoardItemWidget(bool bSmall);
    ~StoryBoardItemWidget() override;

    void setItem(const PlaylistItem &item, bool bHfrWarning);
    void reloadThumbnail();

    // The thumbnail key of an entry: the clip's start timecode plus the
    // entry's in point, as a packed timecode; -1 without one.
    static int thumbTcOf(const PlaylistItem &item);

    QPixmap m_thumbnail;
    bool m_bSelected = false;
    QString m_strServerId;
    QString m_strClipId;
    QString m_strClipNum;
    QString m_strServerText;
    QString m_strClipName;
    QString m_strServerName;
    QString m_strDuration;
    QString m_strSplitLeft;
    QString m_strSplitRight;
    bool m_bRemoteClip = false;
    int m_iThumbTc = -1;
    const bool m_bSmall;
    QSize m_thumbSize;
    QFont m_font;
    bool m_bAudioSwap = false;
    bool m_bAudioMark = false;
    quint8 m_iAudioMarkIcon = 0;
    bool m_bThumbWarning = false;
    bool m_bEffect = false;
    quint8 m_iTabColor = 0;
    bool m_bHfr = false;
    int m_iEffectType = 0;
    bool m_bHlLeft = false;
    bool m_bHlRight = false;
    bool m_bHlBar = false;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void drawThumbnail(QPainter &p, const QRect &t);
    void drawAudioBar(QPainter &p, int top, int half, int height);
};
