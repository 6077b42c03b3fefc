#pragma once
// The sync button: shows a rotating animation while a sync runs and its
// resting face otherwise.

#include <QMovie>
#include <QPixmap>
#include <QPushButton>

class ExButton : public QPushButton {
    Q_OBJECT
public:
    static const char kRestStyle[];

    explicit ExButton(QWidget *parent = nullptr);

    bool isSyncing() const { return m_bSyncing; }
    const QMovie &movie() const { return m_movie; }

public slots:
    void slotMovieUpdated(int);
    void slotStart();
    void slotStop();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QMovie m_movie;
    QPixmap m_frame;
    bool m_bSyncing = false;
};
