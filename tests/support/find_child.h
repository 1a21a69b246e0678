#pragma once

// Looking up a widget of a screen by its object name.

#include <QDebug>
#include <QString>
#include <QWidget>

namespace taliro::testing {

// The child of `parent` named `name`; null (and a warning naming it) when there is none.
template<typename T>
T* child(QWidget& parent, const QString& name)
{
    T* found = parent.findChild<T*>(name);
    if (!found)
        qWarning() << "missing" << name;
    return found;
}

}  // namespace taliro::testing
