#pragma once

// The people lists of the group tools pane and the invite dialog: one painted row per person
// (avatar letter, name in bold cut with an ellipsis, role in small grey type, and a coloured dot
// or a chevron at the end), in a model updated in place.

#include "core/json/json.h"
#include "core/models/keyed_row_model.h"

#include <QColor>
#include "ui/shaped_line.h"

#include <QHash>
#include <QStyledItemDelegate>

#include <vector>

namespace taliro::chat {

struct PersonRow
{
    QString id;
    QString name;
    QString role;

    friend bool operator==(const PersonRow&, const PersonRow&) = default;
};

// displayName and roleName of a person record.
PersonRow personRow(const JsonObject& person);

class PersonRowModel : public KeyedRowModel<PersonRow>
{
    Q_OBJECT
public:
    using KeyedRowModel::KeyedRowModel;
    void setRows(std::vector<PersonRow> rows) { replaceRows(std::move(rows)); }
    QVariant data(const QModelIndex& index, int role) const override;
};

class PersonRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int kRowHeight = 52;

    // A dot of `dotColor` at the end, or a chevron when the colour is invalid.
    explicit PersonRowDelegate(QColor dotColor, QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    // A row's name and role cut to a width and shaped, kept per name, role, width and font.
    struct Shaped
    {
        QFont font;
        ui::ShapedLine name;
        ui::ShapedLine role;
    };
    const Shaped& shaped(const PersonRow& row, int width, const QFont& font) const;

    QColor m_dot;
    mutable QHash<QString, Shaped> m_shaped;
};

}  // namespace taliro::chat
