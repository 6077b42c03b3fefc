#pragma once
// Token texts that stand for a monitor on-screen-display item.

#include <QString>

#include <map>

// Item id -> token text, built once.
const std::map<quint32, QString> &osdTokenMap();
// The token of an item, empty when the id has none.
QString osdToken(quint32 itemId);
