#pragma once
// Stand-in of the clip browser until the browser exists: a plain form that
// owns the settings window (and with it the settings store) and records
// itself as the process-wide clip browser, the parent of the controller's
// dialogs.

#include <QWidget>

class UISetting;

class UIBrowser : public QWidget {
    Q_OBJECT
public:
    explicit UIBrowser(QWidget *parent = nullptr);
    ~UIBrowser() override;

    static UIBrowser *instance();
    UISetting *settingWidget() const { return m_settingWidget; }

private:
    UISetting *m_settingWidget = nullptr;
};
