#pragma once
// A clip cell of a bank list: shows the clip it is bound to and hands that
// clip on for archiving. Its form, styles and context menu come with the
// browser form.

#include <QWidget>

class AppClipObj;

class ListItemWiget : public QWidget {
    Q_OBJECT
public:
    explicit ListItemWiget(QWidget *parent = nullptr);

    // The clip shown; null while the list has not bound the cell.
    void setClip(AppClipObj *clip) { m_pClip = clip; }
    AppClipObj *clip() const { return m_pClip; }
    // Position 0-9 in the list, set by the list.
    void setRow(int row) { m_iRow = row; }
    int row() const { return m_iRow; }

signals:
    void sigArchive(AppClipObj *pAppClipObj);
    void sigLoadXAVC(QString strServerId, QString strClipId);

public slots:
    void slotArchive() { emit sigArchive(m_pClip); }

private:
    AppClipObj *m_pClip = nullptr;  // not owned
    int m_iRow = -1;
};
