#include "ListItemWiget.h"

ListItemWiget::ListItemWiget(QWidget *parent) : QWidget(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("ListItemWiget"));
}
