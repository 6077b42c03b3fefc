#pragma once
// The storyboard panel of the clip browser: one playlist's facts, its row of
// entries and the edit commands. It holds no playlist: a playlist controller
// feeds it and the operator's buttons become signals.

#include <QGraphicsScene>
#include <QWidget>

#include "ClipNum.h"
#include "PlaylistBoard.h"
#include "StoryBoardForm.h"
#include "UIMode.h"

class StoryBoard : public QWidget, public PlaylistBoard {
    Q_OBJECT
public:
    explicit StoryBoard(QWidget *parent = nullptr);
    ~StoryBoard() override;

    Ui::StoryBoard ui;
    QGraphicsScene m_scene;
    bool m_bLoading = false;
    int m_iEditMode = 0;  // 0 insert, 1 locked, 2 overwrite

    // Read by the aux-clip label (1: its clip stays put).
    Q_INVOKABLE int editMode() const { return m_iEditMode; }

    void setInfoTexts(const QString &location, const QString &name, const QString &count, const QString &duration,
                      const QString &aux);
    // "00n", "0nn", "nnn", "999+".
    static QString clipCountText(int n);

    // PlaylistBoard
    void attachController(PlaylistController *controller) override;
    void detachController(PlaylistController *controller) override;
    void setTitle(const QString &title) override;
    void showPlaylist(Playlist *playlist, bool refreshOnly) override;
    void updatePlaylistInfo(Playlist *playlist) override;
    void setCurrentItem(int pos, bool scroll) override;
    int currentItem() const override;
    void updateItem(int pos, const PlaylistItem &item) override;
    void updateAudioSplit() override;
    void refreshAudioFlags(Playlist *playlist) override;
    void highlightSplit(int pos) override;
    void setHfrWarning(bool on) override;
    void setRowScroll(int value) override;
    void setEditMode(int mode) override;
    void setOverwriteEnabled(bool on) override;
    void setAudioNotEqualShown(bool on) override;
    bool isLoading() const override { return m_bLoading; }
    void setLoading(bool on) override { m_bLoading = on; }
    void setBoardEnabled(bool on) override { setEnabled(on); }

signals:
    void sigPlay();
    void sigRemoveAll();
    void sigSetAuxClip(const ClipNum &iClip);
    bool sigCanSetAuxClip(const ClipNum &iClip);
    bool sigHasAuxClip();
    void sigSortByTc();
    void sigNext();
    void sigSkip();
    void sigCopyToLocal(bool bDummyOnly);
    void sigMeltPlaylist();
    void sigOverwrite(bool bChecked);
    bool sigShowConfirmDlg(const UIMode &iMode);

public slots:
    void slotPlay();
    void slotBtnClear();
    void slotBtnMixAll();
    void syncPlaylist(int iClip);
    void btnSortByTcPressed();
    void next();
    void skip();
    void btnCopyAllToLocalPressed();
    void btnCopyDummyToLocalPressed();
    void slotBtnMeltClicked();
    void slotChkOverWriteClicked(bool bClicked);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};
