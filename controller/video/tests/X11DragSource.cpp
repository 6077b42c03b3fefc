// Another program that offers a small viewer's camera record by drag and
// drop: a window at 10, 10 that starts the drag when the pointer moves
// with the button down. Prints "ready", "drag started" and the outcome
// ("ignored" or "accepted"); ends after the drag or after 20 s.
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

#include <cstdio>

#include "DragDropData.h"

namespace {

class Source : public QWidget {
protected:
    void mouseMoveEvent(QMouseEvent *e) override
    {
        if (!(e->buttons() & Qt::LeftButton) || m_started)
            return;
        m_started = true;
        CamSource cam;
        cam.iLocalCam = 3;
        auto *drag = new QDrag(this);
        auto *mime = new QMimeData;
        mime->setData(QLatin1String(kDragCam), camSourceRecord(cam));
        drag->setMimeData(mime);
        std::printf("drag started\n");
        std::fflush(stdout);
        const Qt::DropAction a = drag->exec(Qt::CopyAction);
        std::printf("%s\n", a == Qt::IgnoreAction ? "ignored" : "accepted");
        std::fflush(stdout);
        QTimer::singleShot(0, qApp, &QApplication::quit);
    }

private:
    bool m_started = false;
};

}  // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    Source w;
    w.setWindowFlags(Qt::FramelessWindowHint);
    w.setGeometry(10, 10, 100, 60);
    w.show();
    QTimer::singleShot(300, [] {
        std::printf("ready\n");
        std::fflush(stdout);
    });
    QTimer::singleShot(20000, &app, &QApplication::quit);
    return app.exec();
}
