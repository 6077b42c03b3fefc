#pragma once
// Stand-in of the clip-name dialog until the clip dialogs exist: the
// operator's name options (whether a space is added after each name part,
// and the three chosen name types), the two view buttons of the clip-name
// view, the clips the editor works on, and the rename request.

#include <QList>
#include <QMap>
#include <QWidget>

class AppClipObj;
class QCheckBox;
class QHBoxLayout;
class QPushButton;

class ClipName : public QWidget {
    Q_OBJECT
public:
    static constexpr int kOptionTypes = 3;

    explicit ClipName(QWidget *parent = nullptr);

    // Index -> whether a space follows that name part; one check box per
    // index, checked from the map.
    void setAddSpace(const QMap<int, bool> &addSpace);
    QMap<int, bool> addSpace() const { return m_addSpace; }
    QCheckBox *addSpaceBox(int index) const { return m_addSpaceBoxes.value(index); }
    // Type -> chosen; the option boxes of types 0 to 2 follow it, other
    // types are kept but shown nowhere.
    void setChoose(const QMap<int, bool> &choose);
    QMap<int, bool> choose() const { return m_choose; }
    QCheckBox *optionBox(int type) const
    {
        return type >= 0 && type < kOptionTypes ? m_optionBoxes[type] : nullptr;
    }

    // The clip-name view's two view buttons (names, metadata).
    QPushButton *viewButton(int index) const { return index == 0 ? m_btnView1 : m_btnView2; }
    // The clips the editor works on; the objects belong to the clip cache.
    void setTargets(const QList<AppClipObj *> &clips) { m_targets = clips; }
    QList<AppClipObj *> targets() const { return m_targets; }

signals:
    void sigRenameClip();

private:
    QMap<int, bool> m_addSpace;
    QMap<int, bool> m_choose;
    QMap<int, QCheckBox *> m_addSpaceBoxes;
    QCheckBox *m_optionBoxes[kOptionTypes] = {};
    QHBoxLayout *m_spaceRow = nullptr;
    QPushButton *m_btnView1 = nullptr;
    QPushButton *m_btnView2 = nullptr;
    QList<AppClipObj *> m_targets;
};
