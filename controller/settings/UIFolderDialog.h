#pragma once
// The modal dialog in which the operator picks the archive folder on the
// chosen cartridge: a tree of folders with OK and Cancel. Its owner fills
// the tree from the folder listings and reads the current item.

#include <QDialog>

class QHBoxLayout;
class QPushButton;
class QSpacerItem;
class QTreeWidget;
class QVBoxLayout;

class UIFolderDialog : public QDialog {
public:
    UIFolderDialog();
    ~UIFolderDialog() override;

    struct Form {
        QVBoxLayout *verticalLayout = nullptr;
        QTreeWidget *m_mgFolders = nullptr;
        QHBoxLayout *horizontalLayout = nullptr;
        QSpacerItem *spacer = nullptr;
        QPushButton *m_pOKBtn = nullptr;
        QPushButton *m_pCancelBtn = nullptr;
        void setupUi(QDialog *dialog);
        void retranslateUi(QDialog *dialog);
    };
    QTreeWidget *folders() const { return ui->m_mgFolders; }
    QPushButton *okButton() const { return ui->m_pOKBtn; }
    QPushButton *cancelButton() const { return ui->m_pCancelBtn; }

private:
    Form *ui;
};
