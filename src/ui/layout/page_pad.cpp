/*
 * Wraps one widget in a layout with equal margins; a null child leaves the pad empty.
 */
#include "ui/layout/page_pad.h"

#include <QVBoxLayout>

namespace taliro::ui {

PagePad::PagePad(QWidget* child, QWidget* parent) : QWidget(parent), m_child(child)
{
    setObjectName(QStringLiteral("pagePad"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    layout->setSpacing(0);
    // Adding the child makes the pad its parent.
    if (child)
        layout->addWidget(child);
}

}  // namespace taliro::ui
