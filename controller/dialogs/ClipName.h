#pragma once
// Stand-in of the clip-name dialog until the clip dialogs exist: the
// operator's name options (whether a space is added after each name part,
// and the three chosen name types), the two view buttons of the clip-name
// view, the clips it edits (the list of the cursor's clips, the single clip,
// and the clip of channel 1 for the metadata mode), the edited clip's name
// in its name field, and the rename request. GUI thread only.

#include <QMap>
#include <QVector>
#include <QWidget>

class AppClipObj;
class QCheckBox;
class QHBoxLayout;
class QLineEdit;
class QPushButton;

class ClipName : public QWidget {
    Q_OBJECT
public:
    static constexpr int kOptionTypes = 3;

    explicit ClipName(QWidget *parent = nullptr);

    // Index -> whether a space follows that name part; one check box per
    // index, checked from the map.
    void setAddSpace(const QMap<int, bool> &addSpace);
    QMap<int, bool> addSpace() const { return m_addSpace; }
    QCheckBox *addSpaceBox(int index) const { return m_addSpaceBoxes.value(index); }
    // Type -> chosen; the option boxes of types 0 to 2 follow it, other
    // types are kept but shown nowhere.
    void setChoose(const QMap<int, bool> &choose);
    QMap<int, bool> choose() const { return m_choose; }
    QCheckBox *optionBox(int type) const
    {
        return type >= 0 && type < kOptionTypes ? m_optionBoxes[type] : nullptr;
    }

    // The clip-name view's two view buttons (names, metadata).
    QPushButton *viewButton(int index) const { return index == 0 ? m_btnView1 : m_btnView2; }

    // Clips of the cursor (mode 0 edits the list, mode 1 the single clip);
    // the objects belong to the clip cache.
    void setEditedClips(const QVector<AppClipObj *> &clips, AppClipObj *single);
    const QVector<AppClipObj *> &editedClips() const { return m_clips; }
    AppClipObj *editedClip() const { return m_pClip; }
    // The clip loaded on channel 1, edited in the metadata mode; null when
    // none is available.
    AppClipObj *channelClip() const { return m_pPgmClip; }
    void setChannelClip(AppClipObj *clip) { m_pPgmClip = clip; }

    void updateMetadataView(int iViewMode);
    void updateNameEdit();
    // The name field again when it shows the clip of that id text.
    void refreshNameOf(const QString &clipId);
    QString nameText() const;
    int metadataRefreshes() const { return m_iMetadataRefreshes; }
    int targetChanges() const { return m_iTargetChanges; }

signals:
    void sigRenameClip();

private:
    QMap<int, bool> m_addSpace;
    QMap<int, bool> m_choose;
    QMap<int, QCheckBox *> m_addSpaceBoxes;
    QCheckBox *m_optionBoxes[kOptionTypes] = {};
    QHBoxLayout *m_spaceRow = nullptr;
    QPushButton *m_btnView1 = nullptr;
    QPushButton *m_btnView2 = nullptr;
    QVector<AppClipObj *> m_clips;
    AppClipObj *m_pClip = nullptr;
    AppClipObj *m_pPgmClip = nullptr;
    QLineEdit *m_txtName = nullptr;
    int m_iMetadataRefreshes = 0;
    int m_iTargetChanges = 0;
};
