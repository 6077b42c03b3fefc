#pragma once
// A server item of the browser: a server chooser (a CombServers) with its
// label, and, for an output channel, live, record-train and loop-play
// buttons, a server field and a two-line info label. Laid out by the owner's
// choice of layout; the compact one shows only the label and the chooser.

#include <QWidget>

class CombServers;
class QComboBox;
class QLabel;
class QPushButton;

class ServerItemWidget : public QWidget {
    Q_OBJECT
public:
    explicit ServerItemWidget(QWidget *parent = nullptr);

    // Only the server label and the chooser, at fixed places.
    void setCompactLayout();
    // The chooser's combo box: its current item's Qt::UserRole data is the
    // chosen server id.
    QComboBox *serverComboBox() const;

    QLabel *m_labServer;
    CombServers *m_combServers;
    QPushButton *m_btnLive;
    QPushButton *m_btnRecTrain;
    QPushButton *m_btnLoopPlay;
    QLabel *m_txtServer;
    QLabel *m_labInfo;
};
