#include "ClipName.h"

#include <QLineEdit>
#include <QVBoxLayout>

#include "AppClipObj.h"

ClipName::ClipName(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    m_txtName = new QLineEdit(this);
    m_txtName->setObjectName(QStringLiteral("m_txtName"));
    layout->addWidget(m_txtName);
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
