#pragma once
// One box of two soft-key lines on the on-screen LCD. Each line is driven by
// a SoftKeyLabel that turns label text, active menu, highlight and custom
// colour into the line's style sheet.

#include <QString>
#include <QWidget>

class QLabel;
class QVBoxLayout;

class SoftKeyLabel {
public:
    explicit SoftKeyLabel(QLabel *l) : label(l) {}

    // "text" or "text:#colour"; restyles only when the colour changed.
    void setText(const QString &keyText);
    void updateStyle();

    QLabel *label;
    bool active = false;
    bool highlighted = false;
    QString colour;
};

class SoftKeyWidget : public QWidget {
    Q_OBJECT
public:
    explicit SoftKeyWidget(QWidget *parent = nullptr);
    ~SoftKeyWidget() override;

    QVBoxLayout *verticalLayout = nullptr;
    QLabel *m_upperKey = nullptr;
    QLabel *m_lowerKey = nullptr;
    SoftKeyLabel *lowerKey = nullptr;
    SoftKeyLabel *upperKey = nullptr;
};

// First cell of the LCD playlist table: index text and a thin bar.
class ClipIdWidget : public QWidget {
    Q_OBJECT
public:
    explicit ClipIdWidget(QWidget *parent = nullptr);

    QLayout *horizontalLayout = nullptr;
    QLabel *m_labelId = nullptr;
    QLabel *m_indicator = nullptr;
};
