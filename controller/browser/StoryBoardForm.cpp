#include "StoryBoardForm.h"

#include "FormBuilders.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include "DragDropLabel.h"
#include "GraphView.h"

namespace {

using formbuild::layoutOn;
using formbuild::make;

void fixHeight(QWidget *w, int h)
{
    w->setMinimumSize(QSize(0, h));
    w->setMaximumSize(QSize(16777215, h));
}

}  // namespace

namespace Ui {

void StoryBoard::setupUi(QWidget *StoryBoard)
{
    if (StoryBoard->objectName().isEmpty())
        StoryBoard->setObjectName(QStringLiteral("StoryBoard"));
    StoryBoard->resize(1620, 393);
    gridLayout = new QGridLayout(StoryBoard);
    gridLayout->setSpacing(6);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setHorizontalSpacing(0);
    gridLayout->setVerticalSpacing(4);
    gridLayout->setContentsMargins(11, 13, 1, 0);

    // Title column.
    m_wiTitle = make<QWidget>(StoryBoard, "m_wiTitle");
    QSizePolicy titlePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    m_wiTitle->setSizePolicy(titlePolicy);
    m_wiTitle->setMinimumSize(QSize(39, 0));
    m_wiTitle->setMaximumSize(QSize(39, 16777215));
    verticalLayout_2 = layoutOn<QVBoxLayout>(m_wiTitle, "verticalLayout_2", 6);
    verticalSpacer = new QSpacerItem(17, 47, QSizePolicy::Minimum, QSizePolicy::Expanding);
    verticalLayout_2->addItem(verticalSpacer);
    m_label = make<QLabel>(m_wiTitle, "m_label");
    m_label->setAlignment(Qt::AlignCenter);
    verticalLayout_2->addWidget(m_label);
    verticalSpacer_2 = new QSpacerItem(17, 47, QSizePolicy::Minimum, QSizePolicy::Expanding);
    verticalLayout_2->addItem(verticalSpacer_2);
    gridLayout->addWidget(m_wiTitle, 0, 0, 1, 1);

    widget = make<QWidget>(StoryBoard, "widget");
    verticalLayout = layoutOn<QVBoxLayout>(widget, "verticalLayout", 0, 0, 0, 10, 0);

    // Info line.
    m_wiTextInfo = make<QWidget>(widget, "m_wiTextInfo");
    fixHeight(m_wiTextInfo, 53);
    m_wiTextInfo->setStyleSheet(QString());
    horizontalLayout_3 = layoutOn<QHBoxLayout>(m_wiTextInfo, "horizontalLayout_3", 8, 8, 0, 8, 0);
    widget_3 = make<QWidget>(m_wiTextInfo, "widget_3");
    horizontalLayout_4 = layoutOn<QHBoxLayout>(widget_3, "horizontalLayout_4", 6);
    m_PLIndicationWidget = make<QWidget>(widget_3, "m_PLIndicationWidget");
    m_PLIndicationWidget->setMinimumSize(QSize(4, 22));
    m_PLIndicationWidget->setMaximumSize(QSize(4, 22));
    horizontalLayout_4->addWidget(m_PLIndicationWidget);
    widget_4 = make<QWidget>(widget_3, "widget_4");
    horizontalLayout_5 = layoutOn<QHBoxLayout>(widget_4, "horizontalLayout_5", 16);
    m_label_plPgm = make<QLabel>(widget_4, "m_label_plPgm");
    m_label_plPgm->setStyleSheet(QString());
    horizontalLayout_5->addWidget(m_label_plPgm);
    m_label_plID = make<QLabel>(widget_4, "m_label_plID");
    m_label_plID->setStyleSheet(QString());
    horizontalLayout_5->addWidget(m_label_plID);
    horizontalLayout_4->addWidget(widget_4);
    horizontalLayout_3->addWidget(widget_3);
    m_labelType = make<QLabel>(m_wiTextInfo, "m_labelType");
    horizontalLayout_3->addWidget(m_labelType);
    m_label_plName = make<QLabel>(m_wiTextInfo, "m_label_plName");
    m_label_plName->setStyleSheet(QString());
    horizontalLayout_3->addWidget(m_label_plName);
    widget_2 = make<QWidget>(m_wiTextInfo, "widget_2");
    horizontalLayout_10 = layoutOn<QHBoxLayout>(widget_2, "horizontalLayout_10", 0);
    m_label_plClipsIcon = make<QWidget>(widget_2, "m_label_plClipsIcon");
    m_label_plClipsIcon->setMinimumSize(QSize(24, 0));
    m_label_plClipsIcon->setStyleSheet(
        QStringLiteral("image: url(:/KuvoCorvalManagerBrowser/Resources/IMG/icon_effect/clip.png);"));
    horizontalLayout_10->addWidget(m_label_plClipsIcon);
    m_label_plClips = make<QLabel>(widget_2, "m_label_plClips");
    horizontalLayout_10->addWidget(m_label_plClips);
    horizontalLayout_3->addWidget(widget_2);
    m_label_plDur = make<QLabel>(m_wiTextInfo, "m_label_plDur");
    horizontalLayout_3->addWidget(m_label_plDur);
    m_label_plRem = make<QLabel>(m_wiTextInfo, "m_label_plRem");
    horizontalLayout_3->addWidget(m_label_plRem);
    horizontalSpacer = new QSpacerItem(661, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout_3->addItem(horizontalSpacer);
    m_audioWidget = make<QWidget>(m_wiTextInfo, "m_audioWidget");
    horizontalLayout_11 = layoutOn<QHBoxLayout>(m_audioWidget, "horizontalLayout_11", 0);
    m_label_audioNotEqual = make<QWidget>(m_audioWidget, "m_label_audioNotEqual");
    m_label_audioNotEqual->setMinimumSize(QSize(28, 0));
    m_label_audioNotEqual->setStyleSheet(
        QStringLiteral("image: url(:/KuvoCorvalManagerBrowser/Resources/IMG/icon_effect/audio2_notequal.png);"));
    horizontalLayout_11->addWidget(m_label_audioNotEqual);
    horizontalLayout_3->addWidget(m_audioWidget);
    m_audioPaintWidget = make<QWidget>(m_wiTextInfo, "m_audioPaintWidget");
    m_audioPaintWidget->setEnabled(true);
    m_audioPaintWidget->setMinimumSize(QSize(341, 0));
    m_audioPaintWidget->setStyleSheet(QStringLiteral("/*background-color: rgb(63, 63, 63);*/\n"
                                                     "background-color: rgb(30, 30, 30);\n"
                                                     "margin: 5px 0px 5px 0;"));
    horizontalLayout_6 = layoutOn<QHBoxLayout>(m_audioPaintWidget, "horizontalLayout_6", 0, 0, 5, 8, 5);
    m_label_pAudio = make<DragDropLabel>(m_audioPaintWidget, "m_label_pAudio");
    m_label_pAudio->setAcceptDrops(true);
    m_label_pAudio->setStyleSheet(QString());
    m_label_pAudio->setMargin(0);
    horizontalLayout_6->addWidget(m_label_pAudio);
    horizontalLayout_3->addWidget(m_audioPaintWidget);
    m_label_plAuxDiff = make<QLabel>(m_wiTextInfo, "m_label_plAuxDiff");
    m_label_plAuxDiff->setMinimumSize(QSize(153, 0));
    m_label_plAuxDiff->setMaximumSize(QSize(153, 16777215));
    m_label_plAuxDiff->setLayoutDirection(Qt::LeftToRight);
    m_label_plAuxDiff->setStyleSheet(QString());
    horizontalLayout_3->addWidget(m_label_plAuxDiff);
    verticalLayout->addWidget(m_wiTextInfo);

    m_pGraphView = make<GraphView>(widget, "m_pGraphView");
    fixHeight(m_pGraphView, 280);
    verticalLayout->addWidget(m_pGraphView);

    // Control row.
    m_wiControl = make<QWidget>(widget, "m_wiControl");
    fixHeight(m_wiControl, 47);
    horizontalLayout = layoutOn<QHBoxLayout>(m_wiControl, "horizontalLayout", 28, 0, 9, 0, 0);
    widget_7 = make<QWidget>(m_wiControl, "widget_7");
    horizontalLayout_9 = layoutOn<QHBoxLayout>(widget_7, "horizontalLayout_9", 16);
    widget_5 = make<QWidget>(widget_7, "widget_5");
    horizontalLayout_7 = layoutOn<QHBoxLayout>(widget_5, "horizontalLayout_7", 0);
    m_chkOverwrite = make<QCheckBox>(widget_5, "m_chkOverwrite");
    m_chkOverwrite->setStyleSheet(QStringLiteral("::checked:enabled{ color:rgb(0,255,0)}\n"
                                                 "::checked:disabled{color:rgb(23, 125, 23)}\n"
                                                 "::unchecked:enabled{color:rgb(220,220,220)}\n"
                                                 "::unchecked:disabled{color:rgb(104,104,104)}"));
    horizontalLayout_7->addWidget(m_chkOverwrite);
    horizontalLayout_9->addWidget(widget_5);
    widget_6 = make<QWidget>(widget_7, "widget_6");
    horizontalLayout_8 = layoutOn<QHBoxLayout>(widget_6, "horizontalLayout_8", 8);
    m_btnSortByTc = make<QPushButton>(widget_6, "m_btnSortByTc");
    horizontalLayout_8->addWidget(m_btnSortByTc);
    m_btnDelete = make<QPushButton>(widget_6, "m_btnDelete");
    horizontalLayout_8->addWidget(m_btnDelete);
    m_btnClear = make<QPushButton>(widget_6, "m_btnClear");
    horizontalLayout_8->addWidget(m_btnClear);
    m_btnCopyToLocal = make<QPushButton>(widget_6, "m_btnCopyToLocal");
    horizontalLayout_8->addWidget(m_btnCopyToLocal);
    m_btnCopyToLocalDummy = make<QPushButton>(widget_6, "m_btnCopyToLocalDummy");
    horizontalLayout_8->addWidget(m_btnCopyToLocalDummy);
    horizontalLayout_9->addWidget(widget_6);
    horizontalLayout->addWidget(widget_7);
    horizontalSpacer_2 = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout->addItem(horizontalSpacer_2);
    m_btnMelt = make<QPushButton>(m_wiControl, "m_btnMelt");
    horizontalLayout->addWidget(m_btnMelt);
    m_btnChangeSize = make<QPushButton>(m_wiControl, "m_btnChangeSize");
    horizontalLayout->addWidget(m_btnChangeSize);
    m_btnPlay = make<QPushButton>(m_wiControl, "m_btnPlay");
    horizontalLayout->addWidget(m_btnPlay);
    m_btnMixAll = make<QPushButton>(m_wiControl, "m_btnMixAll");
    horizontalLayout->addWidget(m_btnMixAll);
    m_btnNext = make<QPushButton>(m_wiControl, "m_btnNext");
    horizontalLayout->addWidget(m_btnNext);
    m_btnSkip = make<QPushButton>(m_wiControl, "m_btnSkip");
    horizontalLayout->addWidget(m_btnSkip);
    m_effectGroup = make<QWidget>(m_wiControl, "m_effectGroup");
    m_effectGroup->setMinimumSize(QSize(300, 0));
    horizontalLayout_2 = layoutOn<QHBoxLayout>(m_effectGroup, "horizontalLayout_2", 6, 8, 0, 0, 0);
    effectCheck = make<QCheckBox>(m_effectGroup, "effectCheck");
    effectCheck->setFixedSize(60, 16);
    horizontalLayout_2->addWidget(effectCheck);
    label_12 = make<QLabel>(m_effectGroup, "label_12");
    label_12->setFixedSize(16, 33);
    horizontalLayout_2->addWidget(label_12);
    effectValueSS = make<QLineEdit>(m_effectGroup, "effectValueSS");
    effectValueSS->setFixedSize(70, 25);
    horizontalLayout_2->addWidget(effectValueSS);
    label_13 = make<QLabel>(m_effectGroup, "label_13");
    label_13->setFixedSize(16, 33);
    horizontalLayout_2->addWidget(label_13);
    effectValueFF = make<QLineEdit>(m_effectGroup, "effectValueFF");
    effectValueFF->setFixedSize(70, 25);
    horizontalLayout_2->addWidget(effectValueFF);
    horizontalLayout->addWidget(m_effectGroup);
    verticalLayout->addWidget(m_wiControl);
    verticalSpacer_3 = new QSpacerItem(20, 28, QSizePolicy::Minimum, QSizePolicy::Expanding);
    verticalLayout->addItem(verticalSpacer_3);
    gridLayout->addWidget(widget, 0, 1, 1, 1);

    // The title sits above the location in the stacking order.
    m_label_plPgm->raise();

    retranslateUi(StoryBoard);
    QMetaObject::connectSlotsByName(StoryBoard);
}

void StoryBoard::retranslateUi(QWidget *StoryBoard)
{
    StoryBoard->setWindowTitle(tr("StoryBoard"));
    for (QLabel *l : {m_label, m_label_plPgm, m_label_plID, m_label_plName, m_label_plClips, m_label_plDur,
                      m_label_plRem, m_label_plAuxDiff})
        l->setText(QString());
    m_label_pAudio->setAuxText(QString());
    m_label_pAudio->update();
    m_labelType->setText(tr("Local"));
    m_chkOverwrite->setText(tr("Overwrite"));
    m_btnSortByTc->setText(tr("Sort by TC"));
    m_btnDelete->setText(tr("Delete"));
    m_btnClear->setText(tr("Delete All"));
    m_btnCopyToLocal->setText(tr("Copy To Local (All)"));
    m_btnCopyToLocalDummy->setText(tr("Copy To Local (Dummy)"));
    m_btnMelt->setText(tr("Melt"));
    m_btnChangeSize->setText(tr("Small"));
    m_btnPlay->setText(tr("Play"));
    m_btnMixAll->setText(tr("Mix All"));
    m_btnNext->setText(tr("Next"));
    m_btnSkip->setText(tr("Skip"));
    effectCheck->setText(tr("Effect"));
    label_12->setText(tr("SS:"));
    label_13->setText(tr("FF:"));
}

}  // namespace Ui
