#pragma once
// The small camera view of the clip browser: one viewer in the small overlay
// layout, with a label column and a caption that stay hidden.

#include <QWidget>

class DirectDrawWidget;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

class SmallViewerWidget : public QWidget {
    Q_OBJECT
public:
    explicit SmallViewerWidget(QWidget *parent = nullptr);

    void setLabelText(const QString &text);
    void setPortCount(int count);

    QVBoxLayout *verticalLayout_2 = nullptr;
    QWidget *widget_2 = nullptr;
    QHBoxLayout *horizontalLayout = nullptr;
    QWidget *widget = nullptr;
    QVBoxLayout *verticalLayout = nullptr;
    QLabel *m_labelCam = nullptr;
    QLabel *m_labelName = nullptr;
    QLabel *m_labelTc = nullptr;
    DirectDrawWidget *m_displayWidget = nullptr;
    QLabel *m_labelCam2 = nullptr;
};
