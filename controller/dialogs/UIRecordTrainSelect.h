#pragma once
// Stand-in of the record-train dialog until the clip dialogs exist: the
// operator picks, for one output channel, the recorded files of a server to
// play in place of the live record trains. Six camera boxes show the file
// chosen for each camera; the table lists the server's records. GUI thread
// only.

#include <QDialog>
#include <QMap>

#include "RecordTrain.h"

class QLineEdit;
class QTableWidget;

class UIRecordTrainSelect : public QDialog {
    Q_OBJECT
public:
    static constexpr int kCameras = 6;

    explicit UIRecordTrainSelect(QWidget *parent = nullptr);

    void setServerId(const QString &id) { m_strServerId = id; }
    QString serverId() const { return m_strServerId; }
    void setPgm(int pgm) { m_iPgm = pgm; }
    int pgm() const { return m_iPgm; }

    // Asks for the server's records (sigLoadServerRecords), which come back
    // through setRecords.
    void updateTrainList();
    // The table's rows: one per record, by file name.
    void setRecords(const QMap<int, RecordTrain> &records);
    const QMap<int, RecordTrain> &records() const { return m_records; }
    // A record passed on while the dialog is open: a listed file is updated.
    void recordUpdated(const RecordTrain &train);
    // The file chosen for a camera (1-6); an empty file clears the choice.
    void selectTrain(int camera, const RecordTrain &train);
    void clearCamBox(int camera);
    // Camera -> chosen record.
    const QMap<int, RecordTrain> &selectedTrains() const { return m_selected; }
    // The listed record of that file name; false when none.
    bool findRecord(const QString &fileName, RecordTrain *out) const;
    QLineEdit *camBox(int camera) const { return camera >= 1 && camera <= kCameras ? m_camBoxes[camera - 1] : nullptr; }
    QTableWidget *table() const { return m_table; }

signals:
    void sigLoadServerRecords(const QString &serverId, int pgm);

private:
    QString m_strServerId;
    int m_iPgm = 1;
    QLineEdit *m_camBoxes[kCameras] = {};
    QTableWidget *m_table = nullptr;
    QMap<int, RecordTrain> m_records;
    QMap<int, RecordTrain> m_selected;
};
