#pragma once
// The small preview of the zoom transition curve beside the curve slider.

#include <QVector>
#include <QWidget>

class PaintZooms : public QWidget {
    Q_OBJECT
public:
    explicit PaintZooms(QWidget *parent = nullptr);

    // 60 window widths of a transition against the full width W: drawn as
    // points over a 50 x 50 frame, wider windows lower.
    void setCurve(const QVector<double> &values, double W);
    int pointCount() const { return m_iCount; }
    QPointF point(int i) const { return QPointF(m_points[2 * i], m_points[2 * i + 1]); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    static constexpr int kMaxPoints = 2000;
    double m_points[2 * kMaxPoints] = {};
    int m_iCount = 0;
};
