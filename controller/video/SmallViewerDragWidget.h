#pragma once
// Paints a viewer's label for the pixmap of a drag; never shown.

#include <QWidget>

class SmallViewerDragWidget : public QWidget {
    Q_OBJECT
public:
    explicit SmallViewerDragWidget(QWidget *parent = nullptr);

    QString m_strText;

protected:
    void paintEvent(QPaintEvent *event) override;
};
