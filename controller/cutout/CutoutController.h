#pragma once
// Stand-in of the cut-out controller until the cut-out work exists: it is
// made for output channel 1, keeps the key frames the manager sent per clip,
// and reports the cut-out info text to the browser. It paints nothing and
// edits no key frame. Lives in the GUI thread; the manager's key frames
// arrive directly in the manager client's thread, hence the lock.

#include <QMap>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

#include "CutoutCtrlKeyFrames.h"

class PgmController;
class QWidget;

class CutoutController : public QObject {
    Q_OBJECT
public:
    explicit CutoutController(std::shared_ptr<PgmController> pgm);

    PgmController *channel() const { return m_pgm.get(); }
    QMap<QString, CutoutCtrlKeyFrames> cutoutData() const;
    // The program viewer the cut-out works on, and whether editing runs.
    QWidget *attachedView() const { return m_view; }
    bool isEditing() const { return m_bEditing; }

    void attachToPgmView(QObject *browserPart, QWidget *pgmView);
    // Ends cut-out editing.
    void done();
    // Builds the info text and sends it to the browser.
    void setCutoutInfo();

public slots:
    void initCutoutData(const QMap<QString, CutoutCtrlKeyFrames> &data);
    void clearAllData();

signals:
    void sigUpdateCutoutData(const QString &strId, const CutoutCtrlKeyFrames &kf, QString strServerId);
    void sigSetCutoutInfo(const QString &strInfo);

private:
    std::shared_ptr<PgmController> m_pgm;
    mutable QMutex m_keyFrameLock;  // guards m_data
    QMap<QString, CutoutCtrlKeyFrames> m_data;
    QPointer<QWidget> m_view;
    bool m_bEditing = false;
};
