#pragma once
// The two steps every hand-built form repeats: a named child widget, and a
// named layout with its spacing and margins.

#include <QLatin1String>
#include <QWidget>

namespace formbuild {

template <class T>
T *make(QWidget *parent, const char *name)
{
    T *w = new T(parent);
    w->setObjectName(QLatin1String(name));
    return w;
}

template <class L>
L *layoutOn(QWidget *w, const char *name, int spacing, int l = 0, int t = 0, int r = 0, int b = 0)
{
    L *lay = new L(w);
    lay->setObjectName(QLatin1String(name));
    lay->setSpacing(spacing);
    lay->setContentsMargins(l, t, r, b);
    return lay;
}

}  // namespace formbuild
