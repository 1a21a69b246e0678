#include "features/chat/group_member_list.h"

#include "core/brand/app_brand.h"
#include "core/json/lenient.h"
#include "ui/accessibility.h"
#include "ui/theme/theme.h"

#include <QPainter>

namespace taliro::chat {

PersonRow personRow(const JsonObject& person)
{
    return PersonRow{textValue(field(person, "id")), displayName(person), roleName(textValue(field(person, "role")))};
}

QVariant PersonRowModel::data(const QModelIndex& index, int role) const
{
    const PersonRow* row = rowAt(index.row());
    if (!row)
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return row->role.isEmpty() ? row->name : row->name + QStringLiteral("，") + row->role;
    return {};
}

PersonRowDelegate::PersonRowDelegate(QColor dotColor, QObject* parent) : QStyledItemDelegate(parent), m_dot(dotColor) {}

QSize PersonRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // The list gives each row its full width; the text is elided to fit.
    return QSize(0, kRowHeight);
}

void PersonRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const PersonRowModel*>(index.model());
    const PersonRow* row = model ? model->rowAt(index.row()) : nullptr;
    if (!row)
        return;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRectF r = option.rect;
    if (option.state & QStyle::State_MouseOver) {
        p->setPen(Qt::NoPen);
        p->setBrush(ui::theme::color(ui::theme::kQuietFill));
        p->drawRoundedRect(r.adjusted(2, 2, -2, -2), 8, 8);
    }
    const QRectF avatar(r.left() + 6, r.center().y() - 17, 34, 34);
    p->setPen(Qt::NoPen);
    p->setBrush(ui::theme::color(ui::theme::kAccentTintStrong));
    p->drawEllipse(avatar);
    p->setPen(ui::theme::color(ui::theme::kSeed));
    p->setFont(ui::theme::pixelFont(option.font, ui::theme::type::kBody, ui::theme::type::kBold));
    const QString letter = firstGrapheme(row->name);
    p->drawText(avatar, Qt::AlignCenter, letter.isEmpty() ? QStringLiteral("?") : letter);

    const qreal right = r.right() - 22;
    const qreal left = avatar.right() + 10;
    const qreal width = std::max<qreal>(0, right - left);
    p->setPen(ui::theme::color(ui::theme::kText));
    const QFont bold = ui::theme::pixelFont(option.font, ui::theme::type::kBody, ui::theme::type::kBold);
    p->setFont(bold);
    p->drawText(QRectF(left, r.top() + 7, width, 20), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(bold).elidedText(row->name, Qt::ElideRight, int(width)));
    const QFont small = ui::theme::pixelFont(option.font, ui::theme::type::kCaption);
    p->setFont(small);
    p->setPen(ui::theme::color(ui::theme::kMutedText));
    p->drawText(QRectF(left, r.top() + 27, width, 18), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(small).elidedText(row->role, Qt::ElideRight, int(width)));
    if (m_dot.isValid()) {
        p->setPen(Qt::NoPen);
        p->setBrush(m_dot);
        p->drawEllipse(QRectF(r.right() - 16, r.center().y() - 4, 8, 8));
    } else {
        p->setPen(QPen(ui::theme::color(ui::theme::kOutline), 1));
        p->drawLine(QPointF(left, r.bottom() + 0.5), QPointF(r.right(), r.bottom() + 0.5));
        p->setPen(QPen(ui::theme::color(ui::theme::kFaintText), 1.6));
        const QPointF c(r.right() - 12, r.center().y());
        p->drawLine(c + QPointF(-4, -5), c);
        p->drawLine(c, c + QPointF(-4, 5));
    }
    if (option.state & QStyle::State_HasFocus)
        ui::paintFocusOutline(*p, r.adjusted(2, 2, -2, -2), 8);
    p->restore();
}

}  // namespace taliro::chat
