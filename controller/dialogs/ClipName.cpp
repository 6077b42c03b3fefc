#include "ClipName.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "AppClipObj.h"

ClipName::ClipName(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ClipName"));
    auto *layout = new QVBoxLayout(this);
    m_txtName = new QLineEdit(this);
    m_txtName->setObjectName(QStringLiteral("m_txtName"));
    layout->addWidget(m_txtName);
    auto *views = new QHBoxLayout;
    m_btnView1 = new QPushButton(QStringLiteral("Name"), this);
    m_btnView1->setObjectName(QStringLiteral("m_btnView1"));
    m_btnView2 = new QPushButton(QStringLiteral("Metadata"), this);
    m_btnView2->setObjectName(QStringLiteral("m_btnView2"));
    for (QPushButton *b : {m_btnView1, m_btnView2}) {
        b->setCheckable(true);
        views->addWidget(b);
    }
    layout->addLayout(views);
    auto *options = new QHBoxLayout;
    for (int type = 0; type < kOptionTypes; ++type) {
        m_optionBoxes[type] = new QCheckBox(this);
        m_optionBoxes[type]->setObjectName(QStringLiteral("m_chkChoose%1").arg(type));
        options->addWidget(m_optionBoxes[type]);
    }
    layout->addLayout(options);
    m_spaceRow = new QHBoxLayout;
    layout->addLayout(m_spaceRow);
}

void ClipName::setAddSpace(const QMap<int, bool> &addSpace)
{
    m_addSpace = addSpace;
    for (auto it = m_addSpace.constBegin(); it != m_addSpace.constEnd(); ++it) {
        QCheckBox *&box = m_addSpaceBoxes[it.key()];
        if (!box) {
            box = new QCheckBox(this);
            box->setObjectName(QStringLiteral("m_chkAddSpace%1").arg(it.key()));
            m_spaceRow->addWidget(box);
        }
        box->setChecked(it.value());
    }
}

void ClipName::setChoose(const QMap<int, bool> &choose)
{
    m_choose = choose;
    for (int type = 0; type < kOptionTypes; ++type)
        if (m_choose.contains(type))
            m_optionBoxes[type]->setChecked(m_choose.value(type));
}

void ClipName::setEditedClips(const QVector<AppClipObj *> &clips, AppClipObj *single)
{
    m_clips = clips;
    m_pClip = single;
    ++m_iTargetChanges;
    updateNameEdit();
}

void ClipName::updateMetadataView(int) { ++m_iMetadataRefreshes; }

void ClipName::updateNameEdit()
{
    const AppClipObj *clip = m_pClip ? m_pClip : m_pPgmClip;
    m_txtName->setText(clip ? clip->clipName : QString());
}

void ClipName::refreshNameOf(const QString &clipId)
{
    const AppClipObj *clip = m_pClip ? m_pClip : m_pPgmClip;
    if (clip && clip->clipIdText == clipId)
        updateNameEdit();
}

QString ClipName::nameText() const { return m_txtName->text(); }
