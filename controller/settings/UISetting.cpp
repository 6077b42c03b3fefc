#include "UISetting.h"

#include <QHBoxLayout>
#include <QPushButton>

#include "UILog.h"

UISetting::UISetting(QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    m_optAdvanceAudioEditingYes = new QPushButton(tr("Yes"), this);
    m_optAdvanceAudioEditingYes->setObjectName(QStringLiteral("m_optAdvanceAudioEditingYes"));
    m_optAdvanceAudioEditingNo = new QPushButton(tr("No"), this);
    m_optAdvanceAudioEditingNo->setObjectName(QStringLiteral("m_optAdvanceAudioEditingNo"));
    row->addWidget(m_optAdvanceAudioEditingYes);
    row->addWidget(m_optAdvanceAudioEditingNo);
    m_btnRecord = new QPushButton(tr("Start"), this);
    m_btnRecord->setObjectName(QStringLiteral("m_btnRecord"));
    row->addWidget(m_btnRecord);
    connect(m_btnRecord, &QPushButton::clicked, this, &UISetting::sigToggleRecordButton);
    m_log = new UILog;
    connect(&m_settingData, &SettingData::sigUpdateSetting, this, &UISetting::slotUpdateSetting);
}

UISetting::~UISetting() { delete m_log; }
