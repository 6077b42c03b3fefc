#include "ServerSelectDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace {

const char kHighlight[] = "color:black;background-color:white;";

// Label whose name is the prefix and the digit; position p shows in label
// p + 1, position 9 in label 0.
QLabel *findNumbered(const QWidget *w, const char *prefix, int digit)
{
    return w->findChild<QLabel *>(QLatin1String(prefix) + QString::number(digit));
}

}  // namespace

ServerSelectDialog::ServerSelectDialog(PanelController *panel) : ConfirmDialog(panel, false, true)
{
    setWindowTitle(tr("Select Server"));
    resize(522, 348);
    auto *outer = new QVBoxLayout(this);
    outer->setSpacing(6);
    outer->setContentsMargins(11, 11, 11, 11);
    static const char *const leftKeys[] = {"[F1]", "[F2]", "[F3]", "[F4]", "[F5]"};
    static const char *const rightKeys[] = {"[F6]", "[F7]", "[F8]", "[F9]", "[F10]"};
    for (int r = 0; r < 5; ++r) {
        auto *row = new QHBoxLayout;
        row->setSpacing(6);
        row->setContentsMargins(0, 5, 0, 5);
        auto *lk = new QLabel(QLatin1String(leftKeys[r]), this);
        lk->setObjectName(QStringLiteral("label_%1").arg(r * 4 + 1));
        auto *ln = new QLabel(this);
        ln->setObjectName(QStringLiteral("m_labelS%1").arg(r + 1));
        auto *rk = new QLabel(QLatin1String(rightKeys[r]), this);
        rk->setObjectName(QStringLiteral("label_%1").arg(r * 4 + 3));
        auto *rn = new QLabel(this);
        rn->setObjectName(QStringLiteral("m_labelS%1").arg((r + 6) % 10));
        for (QLabel *n : {ln, rn}) {
            n->setMinimumWidth(150);
            n->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        }
        row->addWidget(lk);
        row->addWidget(ln);
        row->addStretch();
        row->addWidget(rk);
        row->addWidget(rn);
        outer->addLayout(row);
    }
    auto *pages = new QHBoxLayout;
    m_labelPrev = new QLabel(QStringLiteral("<<"), this);
    m_labelPrev->setObjectName(QStringLiteral("m_labelPrev"));
    m_labelNext = new QLabel(QStringLiteral(">>"), this);
    m_labelNext->setObjectName(QStringLiteral("m_labelNext"));
    pages->addWidget(m_labelPrev);
    pages->addWidget(m_labelNext);
    outer->addLayout(pages);
    auto *buttons = new QHBoxLayout;
    auto *ok = new QPushButton(tr("OK"), this);
    ok->setObjectName(QStringLiteral("m_btnOk"));
    auto *cancel = new QPushButton(tr("Cancel"), this);
    cancel->setObjectName(QStringLiteral("m_btnCancel"));
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    outer->addLayout(buttons);
    auto *modes = new QHBoxLayout;
    static const char *const modeTexts[] = {"ALT+L:Local", "ALT+C:Clips", "ALT+R:Records", "ALT+P:Clips+Records"};
    for (int m = 0; m < 4; ++m) {
        auto *l = new QLabel(QLatin1String(modeTexts[m]), this);
        l->setObjectName(QStringLiteral("m_labelMode%1").arg(m));
        modes->addWidget(l);
    }
    auto *hint = new QLabel(QString::fromUtf8("\u2190\u2191\u2193\u2192:Select Server"), this);
    hint->setObjectName(QStringLiteral("label_8"));
    modes->addWidget(hint);
    outer->addLayout(modes);
    connect(ok, &QPushButton::clicked, this, &ConfirmDialog::slotBtnOk);
    connect(cancel, &QPushButton::clicked, this, &ConfirmDialog::slotBtnCancel);
}

QLabel *ServerSelectDialog::nameLabel(int pos) const { return findNumbered(this, "m_labelS", (pos + 1) % 10); }

QLabel *ServerSelectDialog::modeLabel(int mode) const { return findNumbered(this, "m_labelMode", mode); }

void ServerSelectDialog::setServerLabels(const QStringList &texts)
{
    for (int pos = 0; pos < 10 && pos < texts.size(); ++pos)
        if (QLabel *l = nameLabel(pos))
            l->setText(texts.at(pos));
}

bool ServerSelectDialog::isPositionFilled(int pos) const
{
    if (pos < 0 || pos > 9)
        return false;
    const QLabel *l = nameLabel(pos);
    return l && !l->text().isEmpty();
}

void ServerSelectDialog::highlightServer(int pos)
{
    if (!isPositionFilled(pos))
        return;
    for (int p = 0; p < 10; ++p)
        nameLabel(p)->setStyleSheet(p == pos ? QLatin1String(kHighlight) : QString());
    m_iSelectedPos = pos;
}

void ServerSelectDialog::updateModeLabels(int mode)
{
    static const QRegularExpression re(QStringLiteral("^m_labelMode[0-9]$"));
    for (QLabel *l : findChildren<QLabel *>(re)) {
        const int digit = l->objectName().right(1).toInt();
        l->setStyleSheet(digit == mode ? QLatin1String(kHighlight) : QString());
    }
    m_iMode = mode;
}

int ServerSelectDialog::pageCount() const { return qMax(1, (m_listServers.size() + 9) / 10); }

void ServerSelectDialog::showPage(int page)
{
    QStringList texts;
    for (int j = 0; j < 10; ++j) {
        const int i = page * 10 + j;
        texts << (i >= 0 && i < m_listServers.size() ? m_listServers.at(i) : QString());
    }
    setServerLabels(texts);
    if (!isPositionFilled(m_iSelectedPos))
        highlightServer(0);
}

void ServerSelectDialog::updatePageButtons()
{
    m_labelNext->setVisible(m_iPage + 1 < pageCount());
    m_labelPrev->setVisible(m_iPage > 0);
}

void ServerSelectDialog::nextPage()
{
    if (m_iPage + 1 < pageCount()) {
        ++m_iPage;
        updatePageButtons();
    }
    showPage(m_iPage);
}

void ServerSelectDialog::slotServerSelected(int iServer) { m_iSelectedPos = iServer; }

void ServerSelectDialog::slotUpdateServers(QStringList servers)
{
    if (servers.size() > 9)
        setServerLabels(servers);
}
