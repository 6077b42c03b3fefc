#pragma once
// The clip-name panel of the browser: the name, keyword and memo lines with
// their rating and colour buttons above four word pages (tabs) and two grids
// of word buttons filled from the process-wide word store. It keeps the
// focus bookkeeping the main controller's keyboard handling moves along and
// the highlighted word button. Naming the target clips is still the small
// set below (edited clips, name line, rename request). GUI thread only.

#include <QList>
#include <QMap>
#include <QVector>
#include <QWidget>

#include "ClipNameConfig.h"
#include "ClipNameForm.h"

class AppClipObj;
class QButtonGroup;
class QCheckBox;
class QFileDialog;
class QGridLayout;
class QLineEdit;
class QPushButton;

class ClipName : public QWidget {
    Q_OBJECT
public:
    static constexpr int kOptionTypes = 3;
    static constexpr int kGridRows = 5;
    static constexpr int kGrid1Columns = 5;
    static constexpr int kGrid2Columns = 4;
    static constexpr int kWordButtonWidth = 170;
    static constexpr int kWordButtonHeight = 70;

    explicit ClipName(QWidget *parent = nullptr);
    ~ClipName() override;

    // Index -> whether a space follows words of that category; indices 0-2
    // have a check box, others are kept.
    void setAddSpace(const QMap<int, bool> &addSpace);
    QMap<int, bool> addSpace() const { return m_mapAddSpace; }
    QCheckBox *addSpaceBox(int index) const;
    // Field -> receives words (0 name, 1 keywords, 2 memo); other keys kept.
    void setChoose(const QMap<int, bool> &choose);
    QMap<int, bool> choose() const { return m_mapChooseType; }
    QCheckBox *optionBox(int type) const;

    // The clip-name view's two view buttons (names, metadata).
    QPushButton *viewButton(int index) const { return index == 0 ? m_btnView1 : m_btnView2; }

    // Clips of the cursor (mode 0 edits the list, mode 1 the single clip);
    // the objects belong to the clip cache.
    void setEditedClips(const QVector<AppClipObj *> &clips, AppClipObj *single);
    const QVector<AppClipObj *> &editedClips() const { return m_vecSelectTargets; }
    AppClipObj *editedClip() const { return m_pLoadTarget; }
    // The clip loaded on channel 1, edited in the metadata mode.
    AppClipObj *channelClip() const { return m_pPgmClip; }
    void setChannelClip(AppClipObj *clip) { m_pPgmClip = clip; }

    void updateMetadataView(int iViewMode);
    void updateNameEdit();
    void refreshNameOf(const QString &clipId);
    QString nameText() const;
    int metadataRefreshes() const { return m_iMetadataRefreshes; }
    int targetChanges() const { return m_iTargetChanges; }

    // Word buttons.
    void setWordButtonText(QPushButton *btn, const QString &word);
    static QString fullWord(const QObject *widget);
    void setElidedLineEditText(QLineEdit *edit, const QString &text);
    ClipNameKey wordKey(const QPushButton *btn) const;
    void refreshPageTabTexts();
    void refreshWordButtonTexts();
    void clearWordButtonTexts();
    int currentPage() const;
    QPushButton *currentTab() const { return m_pCurrentTab; }
    QPushButton *wordButton(int category, int row, int column) const;

    void focusPreviousField();
    Ui::ClipName &form() { return m_ui; }

    // Read and written by the main controller's keyboard handling.
    int m_iFocusSection = 0;  // 0 name, 1 keywords, 2 memo, 3 rating, 4 colour
    QWidget *m_pFocusInput = nullptr;
    QPushButton *m_pFocusButton = nullptr;
    QList<QLineEdit *> m_lstKWDEdits;
    QList<QPushButton *> m_lstColorBtns;
    QList<QPushButton *> m_lstRankingBtns;
    QList<QWidget *> m_lstInputs;
    QList<QPushButton *> m_lstRatingColorBtns;
    QList<QPushButton *> m_lstNaviBtns;
    QPushButton *m_pCurrentBtn = nullptr;
    bool m_bEditMode = false;

signals:
    void sigRenameClip();
    void sigTabKeyClick(QPushButton *btn);

public slots:
    void slotCategory0BtnClicked();
    void slotNameBtnClick();
    ClipNameEdit *getMetadataViewNameEdit() { return m_ui.m_txtInputName; }
    ClipNameEdit *getMetadataMemoEdit() { return m_ui.m_txtInputMemo; }
    void setLabelCopyModeText(QString str);
    // Word appended when a word button or the current tab is clicked; the
    // naming of the target clips gives it its effect.
    QString lastClickedWord() const { return m_strLastWord; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void buildWordGrid(QWidget *parent, QGridLayout *grid, int category, int columns);

    Ui::ClipName m_ui;
    QButtonGroup *m_grpCategory0 = nullptr;
    QButtonGroup *m_grpRanking = nullptr;
    QMap<int, bool> m_mapAddSpace{{0, false}, {1, false}, {2, false}};
    QMap<int, int> m_mapLastCategory{{0, -1}, {1, -1}, {2, -1}};
    QMap<int, bool> m_mapChooseType{{0, false}, {1, false}, {2, false}};
    QPushButton *m_pCurrentTab = nullptr;
    ClipNameConfig *m_pConfig = nullptr;
    QFileDialog *m_pFileDialog = nullptr;
    QVector<AppClipObj *> m_vecSelectTargets;
    AppClipObj *m_pLoadTarget = nullptr;
    AppClipObj *m_pPgmClip = nullptr;
    // Stand-ins of the view toggles until the metadata view has its own.
    QPushButton *m_btnView1 = nullptr;
    QPushButton *m_btnView2 = nullptr;
    QString m_strLastWord;
    int m_iMetadataRefreshes = 0;
    int m_iTargetChanges = 0;
};
