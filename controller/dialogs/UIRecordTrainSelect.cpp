#include "UIRecordTrainSelect.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

UIRecordTrainSelect::UIRecordTrainSelect(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("UIRecordTrainSelect"));
    setWindowTitle(QStringLiteral("Record Train"));
    auto *layout = new QVBoxLayout(this);
    auto *cams = new QGridLayout;
    for (int i = 0; i < kCameras; ++i) {
        cams->addWidget(new QLabel(QString(QChar('A' + i)), this), i / 3, (i % 3) * 2);
        m_camBoxes[i] = new QLineEdit(this);
        m_camBoxes[i]->setReadOnly(true);
        cams->addWidget(m_camBoxes[i], i / 3, (i % 3) * 2 + 1);
    }
    layout->addLayout(cams);
    m_table = new QTableWidget(0, 3, this);
    m_table->setHorizontalHeaderLabels({QStringLiteral("File"), QStringLiteral("Format"), QStringLiteral("Date")});
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(m_table);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("m_btnOK"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("m_btnCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Double-clicking a record puts it in the first empty camera box.
    connect(m_table, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        const QList<int> keys = m_records.keys();
        if (row < 0 || row >= keys.size())
            return;
        for (int cam = 1; cam <= kCameras; ++cam)
            if (!m_selected.contains(cam)) {
                selectTrain(cam, m_records.value(keys.at(row)));
                return;
            }
    });
}

void UIRecordTrainSelect::updateTrainList()
{
    m_selected.clear();
    for (QLineEdit *box : m_camBoxes)
        box->clear();
    emit sigLoadServerRecords(m_strServerId, m_iPgm);
}

void UIRecordTrainSelect::setRecords(const QMap<int, RecordTrain> &records)
{
    m_records = records;
    m_table->setRowCount(0);
    for (const RecordTrain &train : records) {
        const int row = m_table->rowCount();
        m_table->insertRow(row);
        m_table->setItem(row, 0, new QTableWidgetItem(train.fileName));
        m_table->setItem(row, 1, new QTableWidgetItem(train.codecName() + QLatin1Char(' ') + train.frameRateText()));
        m_table->setItem(row, 2, new QTableWidgetItem(train.creationDateText()));
    }
}

void UIRecordTrainSelect::recordUpdated(const RecordTrain &train)
{
    for (auto it = m_records.begin(); it != m_records.end(); ++it)
        if (it.value().fileName == train.fileName) {
            it.value() = train;
            setRecords(m_records);
            return;
        }
}

void UIRecordTrainSelect::selectTrain(int camera, const RecordTrain &train)
{
    if (camera < 1 || camera > kCameras)
        return;
    if (train.fileName.isEmpty()) {
        clearCamBox(camera);
        return;
    }
    m_selected.insert(camera, train);
    m_camBoxes[camera - 1]->setText(train.fileName);
}

void UIRecordTrainSelect::clearCamBox(int camera)
{
    if (camera < 1 || camera > kCameras)
        return;
    m_selected.remove(camera);
    m_camBoxes[camera - 1]->clear();
}

bool UIRecordTrainSelect::findRecord(const QString &fileName, RecordTrain *out) const
{
    for (const RecordTrain &train : m_records)
        if (train.fileName == fileName) {
            if (out)
                *out = train;
            return true;
        }
    return false;
}
