#pragma once
// Stand-in of the clip-name dialog until the clip dialogs exist: it holds
// the clips it edits (the list of the cursor's clips, the single clip, and
// the clip of channel 1 for the metadata mode) and shows the edited clip's
// name in its name field. GUI thread only.

#include <QVector>
#include <QWidget>

class AppClipObj;
class QLineEdit;

class ClipName : public QWidget {
    Q_OBJECT
public:
    explicit ClipName(QWidget *parent = nullptr);

    // Clips of the cursor (mode 0 edits the list, mode 1 the single clip).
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
    QVector<AppClipObj *> m_clips;
    AppClipObj *m_pClip = nullptr;
    AppClipObj *m_pPgmClip = nullptr;
    QLineEdit *m_txtName = nullptr;
    int m_iMetadataRefreshes = 0;
    int m_iTargetChanges = 0;
};
