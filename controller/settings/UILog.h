#pragma once
// A small read-only text window for log output, owned by the settings
// window; nothing shows it or writes into it yet.

#include <QWidget>

class QTextEdit;

class UILog : public QWidget {
    Q_OBJECT
public:
    UILog();
    QTextEdit *textEdit() const { return m_textEdit; }

private:
    QTextEdit *m_textEdit = nullptr;
};
