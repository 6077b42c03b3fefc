#pragma once
// A clip cell of a bank list: shows one clip-table place (clip id with the
// archive bar, level mark, name with the transfer bar, share-play marks of a
// network clip) in the colours of the clip's state, and runs the clip's
// context menu. The list binds it; the browser sets its cursor mark.

#include <QMenu>
#include <QWidget>

struct ClipTableEntry;
class AppClipObj;
class ExLable;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

class ListItemWiget : public QWidget {
    Q_OBJECT
public:
    // The cell's widgets by their object names.
    struct Form {
        QHBoxLayout *horizontalLayout = nullptr;
        ExLable *m_labelIndex = nullptr;
        QLabel *m_labelLevel = nullptr;
        ExLable *m_labelClipName = nullptr;
        QWidget *widget = nullptr;
        QVBoxLayout *verticalLayout = nullptr;
        QWidget *m_pgm1IndicatorWidget = nullptr;
        QWidget *m_pgm2IndicatorWidget = nullptr;
    };

    explicit ListItemWiget(QWidget *parent = nullptr);

    // The place shown; null while the list has not bound the cell.
    void setEntry(ClipTableEntry *entry) { m_pEntry = entry; }
    ClipTableEntry *entry() const { return m_pEntry; }
    AppClipObj *clip() const;
    const Form &form() const { return m_form; }
    // Position 0-9 in the list, set by the list.
    void setRow(int row) { m_iRow = row; }
    int row() const { return m_iRow; }
    void setCurrent(bool current) { m_bCurrent = current; }
    bool isCurrent() const { return m_bCurrent; }
    // 4 or 7, set by the list with the sizes of that mode.
    void setDisplayMode(int mode) { m_iDisplayMode = mode; }
    int displayMode() const { return m_iDisplayMode; }
    void setNameWidth(int width) { m_iNameWidth = width; }
    int nameWidth() const { return m_iNameWidth; }

    void refresh();
    void updateStyle();
    void updateLabelStyles();
    void updateNameText();
    static bool isClipUsable(const AppClipObj *clip);
    static bool canSharePlayOnChannel(AppClipObj *clip, int pgm);

    QMenu m_clipMenu;

signals:
    void sigArchive(AppClipObj *pAppClipObj);
    void sigLoadXAVC(QString strServerId, QString strClipId);

public slots:
    void slotArchive();
    void slotShowContextMenu();

private:
    void runMenu();

    ClipTableEntry *m_pEntry = nullptr;  // not owned
    Form m_form;
    int m_iDisplayMode = 4;
    bool m_bCurrent = false;
    int m_iNameWidth = 176;
    int m_iRow = -1;
};
