/*
 * Appends a header band and a thin divider to a page's column, with the texts in a nested column
 * and the optional action beside them.
 */
#include "ui/layout/page_header.h"

#include "ui/theme/theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace taliro::ui {

QLabel* addPageHeader(QVBoxLayout* layout, const QString& title, const QString& subtitle,
                      QWidget* action)
{
    // The layout must already belong to the page, because the new widgets take their parent from
    // it.
    QWidget* page = layout->parentWidget();
    auto* header = new QWidget(page);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(20, 18, 20, 14);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* titleLabel = new QLabel(title, header);
    titleLabel->setStyleSheet(
        theme::sheet(QStringLiteral("font-size: @size.headerTitle; font-weight: @weight.black;")));
    auto* subtitleLabel = new QLabel(subtitle, header);
    subtitleLabel->setWordWrap(true);
    subtitleLabel->setStyleSheet(
        QStringLiteral("color: %1;").arg(QLatin1String(theme::kMutedText)));
    texts->addWidget(titleLabel);
    texts->addWidget(subtitleLabel);
    // The stretch gives the texts all spare width, which keeps the action at the right edge.
    headerLayout->addLayout(texts, 1);
    if (action) {
        // The header becomes the action's parent and so deletes it; a null action leaves the texts
        // alone in the band.
        action->setParent(header);
        headerLayout->addWidget(action, 0, Qt::AlignVCenter);
    }
    layout->addWidget(header);

    auto* divider = new QFrame(page);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(QLatin1String(theme::kOutline)));
    layout->addWidget(divider);
    return titleLabel;
}

}  // namespace taliro::ui
