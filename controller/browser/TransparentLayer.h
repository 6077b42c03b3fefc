#pragma once
// An overlay that greys out the view below it, says the network server
// cannot be reached and swallows the pointer's presses and moves. An empty
// text hides it.

#include <QWidget>

class TransparentLayer : public QWidget {
public:
    static const char kMessage[];

    explicit TransparentLayer(QWidget *parent = nullptr);

    QString m_strText;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
};
