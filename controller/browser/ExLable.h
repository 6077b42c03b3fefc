#pragma once
// A label that paints a thin progress bar under its text while its value is
// 0-99: mode 0 the two-stage archive bar, mode 1 the transfer bar.

#include <QLabel>

class ExLable : public QLabel {
    Q_OBJECT
public:
    explicit ExLable(QWidget *parent = nullptr);

    void setValue(int value) { m_iValue = value; }
    int value() const { return m_iValue; }
    void setBarMode(int mode) { m_iBarMode = mode; }
    int barMode() const { return m_iBarMode; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_iValue = -1;
    int m_iBarMode = 0;
};
