#include "ClipNameEdit.h"

ClipNameEdit::ClipNameEdit(QWidget *parent) : QLineEdit(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("ClipNameEdit"));
    resize(400, 300);
    setWindowTitle(tr("ClipNameEdit"));
    setContextMenuPolicy(Qt::NoContextMenu);
}

void ClipNameEdit::focusOutEvent(QFocusEvent *event)
{
    end(false);
    QLineEdit::focusOutEvent(event);
}
