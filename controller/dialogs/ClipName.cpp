#include "ClipName.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

ClipName::ClipName(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ClipName"));
    auto *layout = new QVBoxLayout(this);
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
