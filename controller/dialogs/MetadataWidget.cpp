#include "MetadataWidget.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QVBoxLayout>

MetadataWidget::MetadataWidget(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("MetadataWidget"));
    setWindowTitle(QStringLiteral("MetadataWidget"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_labelTitle = new QLabel(QStringLiteral("Metadata"), this);
    m_layout->addWidget(m_labelTitle);

    m_fkeyPage = new QWidget(this);
    auto *fkeys = new QGridLayout(m_fkeyPage);
    for (int i = 0; i < 10; ++i) {
        auto *l = new QLabel(QStringLiteral("F%1:").arg(i + 1), m_fkeyPage);
        fkeys->addWidget(l, i % 5, i / 5);
        m_fkeyLabels << l;
    }
    m_layout->addWidget(m_fkeyPage);

    m_searchArea = new QWidget(this);
    auto *search = new QVBoxLayout(m_searchArea);
    m_labelFrom = new QLabel(QStringLiteral("From: "), m_searchArea);
    m_labelTo = new QLabel(QStringLiteral("To: "), m_searchArea);
    m_labelRating = new QLabel(m_searchArea);
    m_editEntry = new QLineEdit(m_searchArea);
    search->addWidget(new QLabel(QStringLiteral("Rating:"), m_searchArea));
    search->addWidget(m_labelRating);
    search->addWidget(m_labelFrom);
    search->addWidget(m_labelTo);
    search->addWidget(new QLabel(QStringLiteral("Name:"), m_searchArea));
    search->addWidget(m_editEntry);
    m_layout->addWidget(m_searchArea);

    m_tblResult = new QTableWidget(0, 4, this);
    m_tblResult->setHorizontalHeaderLabels({QStringLiteral("ServerName"), QStringLiteral("ClipName"),
                                            QStringLiteral("Duration"), QStringLiteral("Keyword")});
    m_tblResult->verticalHeader()->hide();
    m_tblResult->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tblResult->setSelectionMode(QAbstractItemView::SingleSelection);
    m_layout->addWidget(m_tblResult);
    m_bottomSpacer = new QSpacerItem(20, 2, QSizePolicy::Minimum, QSizePolicy::Expanding);
    m_layout->addItem(m_bottomSpacer);
}

void MetadataWidget::setSearchResults(const QList<QVariant> &results)
{
    m_tblResult->clearContents();
    m_tblResult->setRowCount(0);
    m_tblResult->clearSelection();
    for (const QVariant &hit : results) {
        const int row = m_tblResult->rowCount();
        m_tblResult->insertRow(row);
        const QStringList cells = hit.toStringList();
        for (int c = 0; c < 4 && c < cells.size(); ++c)
            m_tblResult->setItem(row, c, new QTableWidgetItem(cells.at(c)));
    }
}

void MetadataWidget::setFunctionKeyText(int label, const QString &text)
{
    if (label >= 0 && label < m_fkeyLabels.size())
        m_fkeyLabels.at(label)->setText(text);
}

void MetadataWidget::setSelectionList(const QStringList &texts)
{
    qDeleteAll(m_selectionLabels);
    m_selectionLabels.clear();
    auto *layout = static_cast<QVBoxLayout *>(m_searchArea->layout());
    for (int i = 0; i < texts.size(); ++i) {
        auto *l = new QLabel(QStringLiteral("%1: %2").arg(i + 1).arg(texts.at(i)), m_searchArea);
        layout->addWidget(l);
        m_selectionLabels << l;
    }
}

void MetadataWidget::setSelectionMask(int mask)
{
    for (int i = 0; i < m_selectionLabels.size(); ++i)
        m_selectionLabels.at(i)->setStyleSheet(i < 32 && (mask >> i) & 1
                                                   ? QStringLiteral("background-color: rgb(85, 170, 239)")
                                                   : QStringLiteral("background-color: rgb(19, 19, 19)"));
}

void MetadataWidget::setFromText(const QString &text)
{
    m_labelFrom->setText(QStringLiteral("From: ") + text);
}

void MetadataWidget::setToText(const QString &text)
{
    m_labelTo->setText(QStringLiteral("To: ") + text);
}

void MetadataWidget::showSearchValue(int value, const QMap<qint32, QString> &texts)
{
    m_iSearchValue = value;
    m_searchTexts = texts;
    m_searchArea->show();
}
