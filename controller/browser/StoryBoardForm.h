#pragma once
// The widget tree of the storyboard panel: a narrow title column and, beside
// it, the info line, the row of entries and the control row.

#include <QCoreApplication>

class DragDropLabel;
class GraphView;
class QCheckBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpacerItem;
class QVBoxLayout;
class QWidget;

namespace Ui {

class StoryBoard {
    Q_DECLARE_TR_FUNCTIONS(StoryBoard)
public:
    QGridLayout *gridLayout;
    QWidget *m_wiTitle;
    QVBoxLayout *verticalLayout_2;
    QSpacerItem *verticalSpacer;
    QLabel *m_label;
    QSpacerItem *verticalSpacer_2;
    QWidget *widget;
    QVBoxLayout *verticalLayout;
    QWidget *m_wiTextInfo;
    QHBoxLayout *horizontalLayout_3;
    QWidget *widget_3;
    QHBoxLayout *horizontalLayout_4;
    QWidget *m_PLIndicationWidget;
    QWidget *widget_4;
    QHBoxLayout *horizontalLayout_5;
    QLabel *m_label_plPgm;
    QLabel *m_label_plID;
    QLabel *m_labelType;
    QLabel *m_label_plName;
    QWidget *widget_2;
    QHBoxLayout *horizontalLayout_10;
    QWidget *m_label_plClipsIcon;
    QLabel *m_label_plClips;
    QLabel *m_label_plDur;
    QLabel *m_label_plRem;
    QSpacerItem *horizontalSpacer;
    QWidget *m_audioWidget;
    QHBoxLayout *horizontalLayout_11;
    QWidget *m_label_audioNotEqual;
    QWidget *m_audioPaintWidget;
    QHBoxLayout *horizontalLayout_6;
    DragDropLabel *m_label_pAudio;
    QLabel *m_label_plAuxDiff;
    GraphView *m_pGraphView;
    QWidget *m_wiControl;
    QHBoxLayout *horizontalLayout;
    QWidget *widget_7;
    QHBoxLayout *horizontalLayout_9;
    QWidget *widget_5;
    QHBoxLayout *horizontalLayout_7;
    QCheckBox *m_chkOverwrite;
    QWidget *widget_6;
    QHBoxLayout *horizontalLayout_8;
    QPushButton *m_btnSortByTc;
    QPushButton *m_btnDelete;
    QPushButton *m_btnClear;
    QPushButton *m_btnCopyToLocal;
    QPushButton *m_btnCopyToLocalDummy;
    QSpacerItem *horizontalSpacer_2;
    QPushButton *m_btnMelt;
    QPushButton *m_btnChangeSize;
    QPushButton *m_btnPlay;
    QPushButton *m_btnMixAll;
    QPushButton *m_btnNext;
    QPushButton *m_btnSkip;
    QWidget *m_effectGroup;
    QHBoxLayout *horizontalLayout_2;
    QCheckBox *effectCheck;
    QLabel *label_12;
    QLineEdit *effectValueSS;
    QLabel *label_13;
    QLineEdit *effectValueFF;
    QSpacerItem *verticalSpacer_3;

    void setupUi(QWidget *StoryBoard);
    void retranslateUi(QWidget *StoryBoard);
};

}  // namespace Ui
