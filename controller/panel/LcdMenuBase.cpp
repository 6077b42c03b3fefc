#include "LcdMenuBase.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPixmap>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QWidget>

#include "MetadataWidget.h"
#include "SoftKeyWidget.h"

namespace {

constexpr int kNoLimit = 16777215;
const char kLoopIcon[] = ":/KuvoCorvalManagerBrowser/Resources/IMG/parts/icon_loop_sub.png";
const char kLockIcon[] = ":/KuvoCorvalManagerBrowser/Resources/IMG/icon_effect/icon_lock_sub.png";

QLabel *label(QWidget *parent, const char *name)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

QLabel *textLine(QWidget *parent, const char *name)
{
    QLabel *l = label(parent, name);
    l->setMinimumSize(0, 20);
    l->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignTop);
    return l;
}

QLabel *caption(QWidget *parent, const char *name)
{
    QLabel *l = label(parent, name);
    l->setMinimumSize(105, 0);
    l->setMaximumSize(105, kNoLimit);
    l->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignBottom);
    return l;
}

QLabel *plain(QWidget *parent, const char *name)
{
    QLabel *l = label(parent, name);
    l->setMinimumSize(0, 0);
    l->setMaximumSize(kNoLimit, kNoLimit);
    return l;
}

QLabel *indicator(QWidget *parent, const char *name)
{
    QLabel *l = label(parent, name);
    l->setSizePolicy(QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred));
    l->setMinimumSize(6, 30);
    l->setMaximumSize(6, 30);
    l->setStyleSheet(QStringLiteral("background-color: gray;"));
    return l;
}

QHBoxLayout *hbox(const char *name, QWidget *owner = nullptr)
{
    auto *b = owner ? new QHBoxLayout(owner) : new QHBoxLayout();
    b->setObjectName(QLatin1String(name));
    return b;
}

QVBoxLayout *vbox(const char *name, QWidget *owner)
{
    auto *b = new QVBoxLayout(owner);
    b->setObjectName(QLatin1String(name));
    return b;
}

QWidget *makeWidget(QWidget *parent, const char *name)
{
    auto *w = new QWidget(parent);
    w->setObjectName(QLatin1String(name));
    return w;
}

SoftKeyWidget *softKey(QWidget *parent, const char *name)
{
    auto *k = new SoftKeyWidget(parent);
    k->setObjectName(QLatin1String(name));
    k->setMinimumSize(161, 0);
    return k;
}

QLabel *menuMarker(QWidget *parent, const char *name)
{
    QLabel *l = label(parent, name);
    QFont f;
    f.setPointSize(30);
    f.setBold(true);
    f.setWeight(75);
    l->setFont(f);
    l->setStyleSheet(QStringLiteral("font-size: 30pt;\nfont-weight:bold;"));
    l->setAlignment(Qt::AlignCenter);
    return l;
}

}  // namespace

void LcdMenuBase::setupUi(QWidget *view)
{
    if (view->objectName().isEmpty())
        view->setObjectName(QStringLiteral("LcdMenuBase"));
    view->resize(1196, 640);
    view->setAutoFillBackground(false);
    view->setStyleSheet(QString());
    gridLayout = new QGridLayout(view);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setContentsMargins(0, 0, 0, 8);

    // Text area.
    m_textGroup = makeWidget(view, "m_textGroup");
    gridLayout_2 = new QGridLayout(m_textGroup);
    gridLayout_2->setObjectName(QStringLiteral("gridLayout_2"));
    gridLayout_2->setHorizontalSpacing(4);
    gridLayout_2->setVerticalSpacing(12);
    gridLayout_2->setContentsMargins(0, 0, 0, 0);
    m_labelText3 = textLine(m_textGroup, "m_labelText3");
    gridLayout_2->addWidget(m_labelText3, 3, 0, 1, 1);
    m_labelText4 = textLine(m_textGroup, "m_labelText4");
    gridLayout_2->addWidget(m_labelText4, 4, 0, 1, 1);
    m_labelText2 = textLine(m_textGroup, "m_labelText2");
    gridLayout_2->addWidget(m_labelText2, 2, 0, 1, 1);
    verticalSpacer = new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
    gridLayout_2->addItem(verticalSpacer, 6, 0, 1, 1);
    m_labelText1 = textLine(m_textGroup, "m_labelText1");
    gridLayout_2->addWidget(m_labelText1, 1, 0, 1, 1);
    m_labelTitle = textLine(m_textGroup, "m_labelTitle");
    m_labelTitle->setStyleSheet(QStringLiteral("font-size:15px;"));
    gridLayout_2->addWidget(m_labelTitle, 0, 0, 1, 1);
    m_labelText5 = label(m_textGroup, "m_labelText5");
    gridLayout_2->addWidget(m_labelText5, 5, 0, 1, 1);
    gridLayout->addWidget(m_textGroup, 0, 0, 1, 1);

    // Output-channel area.
    m_pgmGroup = makeWidget(view, "m_pgmGroup");
    QSizePolicy pgmPolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    pgmPolicy.setHorizontalStretch(0);
    pgmPolicy.setVerticalStretch(0);
    m_pgmGroup->setSizePolicy(pgmPolicy);
    m_pgmGroup->setMinimumSize(0, 0);
    verticalLayout = vbox("verticalLayout", m_pgmGroup);
    verticalLayout->setSpacing(13);
    verticalLayout->setContentsMargins(20, 8, 20, 0);
    widget_3 = makeWidget(m_pgmGroup, "widget_3");
    widget_3->setMinimumSize(0, 0);
    gridLayout_3 = new QGridLayout(widget_3);
    gridLayout_3->setObjectName(QStringLiteral("gridLayout_3"));
    gridLayout_3->setContentsMargins(0, 0, 0, 0);

    auto titleOf = [&](const char *name, QHBoxLayout *&box, const char *boxName, QLabel *&nameLabel,
                       const char *nameName, QLabel *&loop, const char *loopName, QSpacerItem *&spacer) {
        QWidget *w = makeWidget(widget_3, name);
        w->setMinimumSize(0, 0);
        w->setMaximumSize(kNoLimit, kNoLimit);
        box = hbox(boxName, w);
        box->setSpacing(11);
        box->setContentsMargins(0, 0, 0, 0);
        nameLabel = label(w, nameName);
        nameLabel->setMinimumSize(350, 0);
        nameLabel->setMaximumSize(350, kNoLimit);
        box->addWidget(nameLabel);
        loop = label(w, loopName);
        loop->setPixmap(QPixmap(QLatin1String(kLoopIcon)));
        box->addWidget(loop);
        spacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
        box->addItem(spacer);
        return w;
    };
    m_labelTitlePgm1 = titleOf("m_labelTitlePgm1", horizontalLayout_12, "horizontalLayout_12", m_labelNamePgm1,
                               "m_labelNamePgm1", m_labelLoopPgm1, "m_labelLoopPgm1", horizontalSpacer);
    gridLayout_3->addWidget(m_labelTitlePgm1, 0, 1, 1, 1);
    m_labelTitlePgm2 = titleOf("m_labelTitlePgm2", horizontalLayout_13, "horizontalLayout_13", m_labelNamePgm2,
                               "m_labelNamePgm2", m_labelLoopPgm2, "m_labelLoopPgm2", horizontalSpacer_2);
    gridLayout_3->addWidget(m_labelTitlePgm2, 0, 2, 1, 1);

    m_labCurrent = caption(widget_3, "m_labCurrent");
    gridLayout_3->addWidget(m_labCurrent, 1, 0, 1, 1);
    auto statusOf = [&](const char *boxName, QLabel *&status, const char *statusName, QSpacerItem *&spacer) {
        QHBoxLayout *box = hbox(boxName);
        box->setContentsMargins(13, -1, -1, -1);
        status = label(widget_3, statusName);
        status->setSizePolicy(QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred));
        status->setMinimumSize(350, 0);
        status->setMaximumSize(kNoLimit, kNoLimit);
        box->addWidget(status);
        spacer = new QSpacerItem(1, 20, QSizePolicy::Fixed, QSizePolicy::Minimum);
        box->addItem(spacer);
        return box;
    };
    horizontalLayout_16 = statusOf("horizontalLayout_16", m_labelStatusPgm1, "m_labelStatusPgm1", horizontalSpacer_3);
    gridLayout_3->addLayout(horizontalLayout_16, 1, 1, 1, 1);
    horizontalLayout_15 = statusOf("horizontalLayout_15", m_labelStatusPgm2, "m_labelStatusPgm2", horizontalSpacer_4);
    gridLayout_3->addLayout(horizontalLayout_15, 1, 2, 1, 1);

    m_labRecords = caption(widget_3, "m_labRecords");
    gridLayout_3->addWidget(m_labRecords, 3, 0, 1, 1);
    auto recordsOf = [&](const char *boxName, QLabel *&ind, const char *indName, QLabel *&text, const char *textName) {
        QHBoxLayout *box = hbox(boxName);
        box->setSpacing(10);
        ind = indicator(widget_3, indName);
        box->addWidget(ind);
        text = plain(widget_3, textName);
        box->addWidget(text);
        return box;
    };
    m_recordsGroupPgm1 = recordsOf("m_recordsGroupPgm1", m_labelRecordsIndicatorPgm1, "m_labelRecordsIndicatorPgm1",
                                   m_labelRecordsPgm1, "m_labelRecordsPgm1");
    gridLayout_3->addLayout(m_recordsGroupPgm1, 3, 1, 1, 1);
    m_recordsGroupPgm2 = recordsOf("m_recordsGroupPgm2", m_labelRecordsIndicatorPgm2, "m_labelRecordsIndicatorPgm2",
                                   m_labelRecordsPgm2, "m_labelRecordsPgm2");
    gridLayout_3->addLayout(m_recordsGroupPgm2, 3, 2, 1, 1);

    m_labClips = caption(widget_3, "m_labClips");
    gridLayout_3->addWidget(m_labClips, 4, 0, 1, 1);
    auto clipsOf = [&](const char *boxName, QLabel *&ind, const char *indName, QLabel *&text, const char *textName,
                       QLabel *&protect, const char *protectName, QLabel *&server, const char *serverName) {
        QHBoxLayout *box = recordsOf(boxName, ind, indName, text, textName);
        protect = label(widget_3, protectName);
        protect->setMinimumSize(24, 24);
        protect->setMaximumSize(48, 48);
        protect->setPixmap(QPixmap(QLatin1String(kLockIcon)));
        box->addWidget(protect);
        server = label(widget_3, serverName);
        box->addWidget(server);
        return box;
    };
    m_clipsGroupPgm1 = clipsOf("m_clipsGroupPgm1", m_labelClipsIndicatorPgm1, "m_labelClipsIndicatorPgm1",
                               m_labelClipsPgm1, "m_labelClipsPgm1", m_lblProtectIndicatorPgm1,
                               "m_lblProtectIndicatorPgm1", m_lblClipsServerPgm1, "m_lblClipsServerPgm1");
    gridLayout_3->addLayout(m_clipsGroupPgm1, 4, 1, 1, 1);
    m_clipsGroupPgm2 = clipsOf("m_clipsGroupPgm2", m_labelClipsIndicatorPgm2, "m_labelClipsIndicatorPgm2",
                               m_labelClipsPgm2, "m_labelClipsPgm2", m_lblProtectIndicatorPgm2,
                               "m_lblProtectIndicatorPgm2", m_lblClipsServerPgm2, "m_lblClipsServerPgm2");
    gridLayout_3->addLayout(m_clipsGroupPgm2, 4, 2, 1, 1);

    auto tcAreaOf = [&](const char *name, QVBoxLayout *&box, const char *boxName, int spacing, QLabel *&in,
                        const char *inName, QLabel *&out, const char *outName, QLabel *&dur, const char *durName) {
        QWidget *w = makeWidget(widget_3, name);
        box = vbox(boxName, w);
        if (spacing >= 0)
            box->setSpacing(spacing);
        box->setContentsMargins(24, 0, 0, 0);
        in = plain(w, inName);
        box->addWidget(in);
        out = plain(w, outName);
        box->addWidget(out);
        dur = plain(w, durName);
        box->addWidget(dur);
        return w;
    };
    m_tcAreaPgm1 = tcAreaOf("m_tcAreaPgm1", verticalLayout_2, "verticalLayout_2", -1, m_lblTcInPgm1, "m_lblTcInPgm1",
                            m_lblTcOutPgm1, "m_lblTcOutPgm1", m_lblTcDurPgm1, "m_lblTcDurPgm1");
    gridLayout_3->addWidget(m_tcAreaPgm1, 2, 1, 1, 1);
    m_tcAreaPgm2 = tcAreaOf("m_tcAreaPgm2", verticalLayout_5, "verticalLayout_5", 6, m_lblTcInPgm2, "m_lblTcInPgm2",
                            m_lblTcOutPgm2, "m_lblTcOutPgm2", m_lblTcDurPgm2, "m_lblTcDurPgm2");
    gridLayout_3->addWidget(m_tcAreaPgm2, 2, 2, 1, 1);
    verticalLayout->addWidget(widget_3);

    // Playlist line and metadata view.
    m_playlistGroup = makeWidget(m_pgmGroup, "m_playlistGroup");
    horizontalLayout_11 = hbox("horizontalLayout_11", m_playlistGroup);
    horizontalLayout_11->setSpacing(0);
    horizontalLayout_11->setContentsMargins(0, 0, 0, 0);
    widget_2 = makeWidget(m_playlistGroup, "widget_2");
    horizontalLayout_14 = hbox("horizontalLayout_14", widget_2);
    horizontalLayout_14->setSpacing(6);
    horizontalLayout_14->setContentsMargins(0, 0, 0, 0);
    m_labPlaylist = caption(widget_2, "m_labPlaylist");
    horizontalLayout_14->addWidget(m_labPlaylist);
    m_labelPlaylist = plain(widget_2, "m_labelPlaylist");
    horizontalLayout_14->addWidget(m_labelPlaylist);
    horizontalLayout_11->addWidget(widget_2);
    verticalLayout->addWidget(m_playlistGroup);
    m_metadataGroup = new MetadataWidget(m_pgmGroup);
    m_metadataGroup->setObjectName(QStringLiteral("m_metadataGroup"));
    QSizePolicy metaPolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    metaPolicy.setHorizontalStretch(0);
    metaPolicy.setVerticalStretch(0);
    m_metadataGroup->setSizePolicy(metaPolicy);
    verticalLayout->addWidget(m_metadataGroup);
    verticalSpacer_2 = new QSpacerItem(20, 2, QSizePolicy::Minimum, QSizePolicy::Expanding);
    verticalLayout->addItem(verticalSpacer_2);
    gridLayout->addWidget(m_pgmGroup, 1, 0, 1, 1);

    // Soft-key rows: second menu above the main menu.
    auto rowOf = [&](const char *groupName, QHBoxLayout *&outer, const char *outerName, QHBoxLayout *&inner,
                     const char *innerName, QWidget *&markerBox, const char *markerBoxName, QVBoxLayout *&markerLayout,
                     const char *markerLayoutName, QSpacerItem *&spacer, QLabel *&marker, const char *markerName,
                     QWidget *&keys, const char *keysName, QHBoxLayout *&keyLayout, const char *keyLayoutName,
                     SoftKeyWidget *(&k)[4], const char *const names[4]) {
        QWidget *group = makeWidget(view, groupName);
        group->setMinimumSize(0, 53);
        group->setMaximumSize(kNoLimit, 53);
        outer = hbox(outerName, group);
        outer->setSpacing(4);
        outer->setContentsMargins(0, 0, 0, 0);
        inner = hbox(innerName);
        inner->setSpacing(0);
        markerBox = makeWidget(group, markerBoxName);
        markerBox->setMaximumSize(20, kNoLimit);
        markerLayout = vbox(markerLayoutName, markerBox);
        markerLayout->setSpacing(0);
        markerLayout->setContentsMargins(0, 0, 0, 0);
        spacer = new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
        markerLayout->addItem(spacer);
        marker = menuMarker(markerBox, markerName);
        markerLayout->addWidget(marker);
        inner->addWidget(markerBox);
        keys = makeWidget(group, keysName);
        keyLayout = hbox(keyLayoutName, keys);
        keyLayout->setSpacing(6);
        keyLayout->setContentsMargins(0, 0, 0, 0);
        for (int i = 0; i < 4; ++i) {
            k[i] = softKey(keys, names[i]);
            keyLayout->addWidget(k[i]);
        }
        inner->addWidget(keys);
        outer->addLayout(inner);
        return group;
    };
    static const char *const kSecNames[4] = {"m_skeyA", "m_skeyB", "m_skeyC", "m_skeyD"};
    static const char *const kMainNames[4] = {"m_keyA", "m_keyB", "m_keyC", "m_keyD"};
    SoftKeyWidget *sec[4];
    SoftKeyWidget *main[4];
    m_skeyGroup = rowOf("m_skeyGroup", horizontalLayout_5, "horizontalLayout_5", horizontalLayout_6,
                        "horizontalLayout_6", widget_7, "widget_7", verticalLayout_3, "verticalLayout_3",
                        verticalSpacer_3, m_secMenuOn, "m_secMenuOn", m_skeyWidget, "m_skeyWidget",
                        horizontalLayout_7, "horizontalLayout_7", sec, kSecNames);
    m_skeyA = sec[0];
    m_skeyB = sec[1];
    m_skeyC = sec[2];
    m_skeyD = sec[3];
    gridLayout->addWidget(m_skeyGroup, 2, 0, 1, 1);
    m_keyGroup = rowOf("m_keyGroup", horizontalLayout_2, "horizontalLayout_2", horizontalLayout_3,
                       "horizontalLayout_3", widget, "widget", verticalLayout_4, "verticalLayout_4", verticalSpacer_4,
                       m_mainMenuOn, "m_mainMenuOn", m_keyWidget, "m_keyWidget", horizontalLayout_4,
                       "horizontalLayout_4", main, kMainNames);
    m_keyA = main[0];
    m_keyB = main[1];
    m_keyC = main[2];
    m_keyD = main[3];
    gridLayout->addWidget(m_keyGroup, 3, 0, 1, 1);

    retranslateUi(view);
    QMetaObject::connectSlotsByName(view);
}

void LcdMenuBase::retranslateUi(QWidget *view)
{
    auto tr = [](const char *text) { return QCoreApplication::translate("LcdMenuBase", text); };
    view->setWindowTitle(tr("LcdMenuBase"));
    m_labelText3->setText(QString());
    m_labelText4->setText(QString());
    m_labelText2->setText(QString());
    m_labelText1->setText(QString());
    m_labelTitle->setText(QString());
    m_labelText5->setText(tr("TextLabel"));
    m_labelNamePgm1->setText(tr("PGM 1"));
    m_labelLoopPgm1->setText(QString());
    m_labelNamePgm2->setText(tr("PGM 2"));
    m_labelLoopPgm2->setText(QString());
    m_labCurrent->setText(tr("Current:"));
    m_labelStatusPgm1->setText(tr("PGM1"));
    m_labelStatusPgm2->setText(tr("PGM2"));
    m_labRecords->setText(tr("Records:"));
    m_labClips->setText(tr("Clips:"));
    m_labPlaylist->setText(tr("Playlist:"));
    m_secMenuOn->setText(tr("*"));
    m_mainMenuOn->setText(tr("*"));
}
