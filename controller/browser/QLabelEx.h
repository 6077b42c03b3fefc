#pragma once
// A checkable page or bank button of the network-copy view: a click that
// checks it reports which page or bank it stands for.

#include <QMetaType>
#include <QPushButton>

#include <cstdint>

// What a label button chooses.
enum LABEL_TYPE : int32_t { LabelNone = 0, LabelBank = 1, LabelPage = 2 };
Q_DECLARE_METATYPE(LABEL_TYPE)

class QLabelEx : public QPushButton {
    Q_OBJECT
public:
    explicit QLabelEx(QWidget *parent = nullptr);

    // Set by the owner: the kind and the page or bank index 0-9.
    void setLabel(LABEL_TYPE type, uint id)
    {
        m_type = type;
        m_id = id;
    }
    LABEL_TYPE labelType() const { return m_type; }
    uint labelId() const { return m_id; }

signals:
    void sigLabelClicked(LABEL_TYPE type, uint bankId);

public slots:
    void slotBtnClicked(bool bChecked);

private:
    LABEL_TYPE m_type = LabelNone;
    uint m_id = 0;
};
