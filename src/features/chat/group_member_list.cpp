/*
 * Turns person records into row values and paints them as two-line rows. personRow() makes the
 * value, PersonRowModel holds it, and PersonRowDelegate reads it straight from the model instead
 * of through item roles, so it draws only for views set directly on a PersonRowModel. Painting
 * leans on two caches: the delegate's own shaped texts, and the avatar circles kept by
 * ui::paintCached.
 */
#include "features/chat/group_member_list.h"

#include "core/brand/app_brand.h"
#include "core/json/lenient.h"
#include "ui/accessibility.h"
#include "ui/cached_paint.h"
#include "ui/list_row_size.h"
#include "ui/shaped_line.h"
#include "ui/theme/theme.h"

#include <QPainter>

namespace taliro::chat {

PersonRow personRow(const JsonObject& person)
{
    return PersonRow{textValue(field(person, "id")), displayName(person),
                     roleName(textValue(field(person, "role")))};
}

QVariant PersonRowModel::data(const QModelIndex& index, int role) const
{
    const PersonRow* row = rowAt(index.row());
    if (!row)
        return {};
    // The delegate does not paint this text; it gives assistive tools the name and role in one
    // string, or the name alone when there is no role.
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return row->role.isEmpty() ? row->name : row->name + QStringLiteral("，") + row->role;
    return {};
}

PersonRowDelegate::PersonRowDelegate(QColor dotColor, QObject* parent)
    : QStyledItemDelegate(parent), m_dot(dotColor)
{ }

const PersonRowDelegate::Shaped& PersonRowDelegate::shaped(const PersonRow& row, int width,
                                                           const QFont& font) const
{
    // The separator keeps neighbouring parts apart, so name "ab" with role "c" and name "a" with
    // role "bc" get different keys.
    const QString key = row.name + u'\x1f' + row.role + u'\x1f' + QString::number(width);
    // The font is not in the key but compared on a hit: after a font change the texts are shaped
    // again and insert() replaces the old entry.
    if (const auto found = m_shaped.constFind(key); found != m_shaped.cend() && found->font == font)
        return *found;
    // A few screens of rows; more start again.
    if (m_shaped.size() >= 512)
        m_shaped.clear();
    const QFont bold = ui::theme::pixelFont(font, ui::theme::type::kBody, ui::theme::type::kBold);
    const QFont small = ui::theme::pixelFont(font, ui::theme::type::kCaption);
    Shaped made{font,
                ui::ShapedLine(QFontMetrics(bold).elidedText(row.name, Qt::ElideRight, width)),
                ui::ShapedLine(QFontMetrics(small).elidedText(row.role, Qt::ElideRight, width))};
    // The reference points into the hash, so it holds only until the next call that inserts or
    // clears; paint() uses it up before asking for another row.
    return *m_shaped.insert(key, std::move(made));
}

QSize PersonRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // The text is elided to fit the row.
    return ui::listRowSize(kRowHeight);
}

void PersonRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const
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
    const QFont bold
        = ui::theme::pixelFont(option.font, ui::theme::type::kBody, ui::theme::type::kBold);
    const QString first = firstGrapheme(row->name);
    // A person without a name still gets an avatar, with a question mark in it.
    const QString letter = first.isEmpty() ? QStringLiteral("?") : first;
    // Drawn once per letter, font and size, then copied.
    ui::paintCached(*p, avatar, QStringLiteral("person-avatar|") + letter + u'|' + bold.key(),
                    [&bold, &letter](QPainter& into, const QRectF& at) {
                        into.setRenderHint(QPainter::Antialiasing);
                        into.setPen(Qt::NoPen);
                        into.setBrush(ui::theme::color(ui::theme::kAccentTintStrong));
                        into.drawEllipse(at);
                        into.setPen(ui::theme::color(ui::theme::kSeed));
                        into.setFont(bold);
                        into.drawText(at, Qt::AlignCenter, letter);
                    });

    const qreal right = r.right() - 22;
    const qreal left = avatar.right() + 10;
    // In a row 260 wide starting at x 0, the avatar spans 6 to 40 and the text runs from 50 to
    // 238, so width is 188. The clamp keeps a very narrow row from giving a negative width.
    const qreal width = std::max<qreal>(0, right - left);
    const Shaped& texts = shaped(*row, int(width), option.font);
    p->setPen(ui::theme::color(ui::theme::kText));
    p->setFont(bold);
    texts.name.draw(*p, QRectF(left, r.top() + 7, width, 20));
    p->setFont(ui::theme::pixelFont(option.font, ui::theme::type::kCaption));
    p->setPen(ui::theme::color(ui::theme::kMutedText));
    texts.role.draw(*p, QRectF(left, r.top() + 27, width, 18));
    if (m_dot.isValid()) {
        p->setPen(Qt::NoPen);
        p->setBrush(m_dot);
        p->drawEllipse(QRectF(r.right() - 16, r.center().y() - 4, 8, 8));
    } else {
        p->setPen(QPen(ui::theme::color(ui::theme::kOutline), 1));
        p->drawLine(QPointF(left, r.bottom() + 0.5), QPointF(r.right(), r.bottom() + 0.5));
        p->setPen(QPen(ui::theme::color(ui::theme::kFaintText), 1.6));
        // The chevron's tip: with the right edge at 260 and the centre at y 26, the strokes run
        // from (244, 21) to (248, 26) and on to (244, 31).
        const QPointF c(r.right() - 12, r.center().y());
        p->drawLine(c + QPointF(-4, -5), c);
        p->drawLine(c, c + QPointF(-4, 5));
    }
    if (option.state & QStyle::State_HasFocus)
        ui::paintFocusOutline(*p, r.adjusted(2, 2, -2, -2), 8);
    p->restore();
}

}  // namespace taliro::chat
