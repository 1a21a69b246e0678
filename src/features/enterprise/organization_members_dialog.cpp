/*
 * Shows an organization's members in a dialog and lets the user end a membership through a
 * callback. The rows are built once from the document into a model, and a delegate paints avatar,
 * name and detail. The buttons and chips at the right are real widgets, which ensureRowControls
 * makes only for rows in or near the visible part, first after the dialog is shown and then as the
 * list scrolls. Pressing a button closes the dialog and then hands the member's JSON object to the
 * callback, so the change itself is left to the caller.
 */
#include "features/enterprise/organization_members_dialog.h"

#include "core/enterprise_canvas/organization_member_rules.h"
#include "ui/accessibility.h"
#include "ui/list_row_size.h"
#include "ui/theme/theme.h"

#include <QAbstractListModel>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

namespace taliro::enterprise {

using namespace canvas;

namespace {

enum Roles { kAvatarRole = Qt::UserRole + 1, kDetailRole, kNameRole };

// The two vectors run in parallel: index i in both is the same person. They are filled in the
// constructor and no change signals are sent, so editing them later would leave the view out of
// date.
class MembersModel : public QAbstractListModel
{
public:
    MembersModel(const SectionedDocument& document, QObject* parent) : QAbstractListModel(parent)
    {
        for (JsonObject& member : organizationMembers(document)) {
            // Must come before the move on the next line, which leaves the member's contents
            // unspecified.
            rows.push_back(memberRow(document, member));
            members.push_back(std::move(member));
        }
    }
    int rowCount(const QModelIndex& parent) const override
    {
        // A flat list: only the invalid root index has children.
        return parent.isValid() ? 0 : int(rows.size());
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        const MemberRow& row = rows[std::size_t(index.row())];
        switch (role) {
        case Qt::DisplayRole:
        case kNameRole:
            return row.name;
        case Qt::AccessibleTextRole:
            return row.name + QStringLiteral("，") + row.detail
                + (row.chip.isEmpty() ? QString() : QStringLiteral("，") + row.chip);
        case kAvatarRole:
            return row.avatar;
        case kDetailRole:
            return row.detail;
        default:
            return {};
        }
    }
    std::vector<MemberRow> rows;
    std::vector<JsonObject> members;
};

class MemberDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        // The offsets in paint and the row estimate in ensureRowControls rely on the same 58;
        // change them together.
        return ui::listRowSize(58);
    }
    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRect r = option.rect;
        if (option.state & QStyle::State_HasFocus)
            p->fillRect(r, ui::theme::color(ui::theme::canvas::kHover));
        p->setPen(ui::theme::color(ui::theme::canvas::kDivider));
        p->drawLine(r.bottomLeft(), r.bottomRight());
        // 11 above, 36 for the circle and 11 below make up the 58 of the row.
        const QRect avatar(r.left() + 12, r.top() + 11, 36, 36);
        p->setPen(Qt::NoPen);
        p->setBrush(ui::theme::color(ui::theme::canvas::kHighlight));
        p->drawEllipse(avatar);
        QFont font = option.font;
        font.setBold(true);
        p->setFont(font);
        p->setPen(ui::theme::color(ui::theme::canvas::kOnHighlight));
        p->drawText(avatar, Qt::AlignCenter, index.data(kAvatarRole).toString());
        // The 200 keeps the text clear of the avatar and the control at the right. In a row 700
        // wide the text starts at 59 and is 500 wide, which leaves 141 for the button or chip.
        const QRect text(avatar.right() + 12, r.top() + 9, r.width() - 200, 20);
        p->setPen(ui::theme::color(ui::theme::canvas::kTitle));
        p->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                    option.fontMetrics.elidedText(index.data(kNameRole).toString(), Qt::ElideRight,
                                                  text.width()));
        font.setBold(false);
        font.setPixelSize(ui::theme::type::kMicro);
        p->setFont(font);
        p->setPen(ui::theme::color(ui::theme::canvas::kMutedText));
        const QRect detail = text.translated(0, 21);
        p->drawText(detail, Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(font).elidedText(index.data(kDetailRole).toString(),
                                                  Qt::ElideRight, detail.width()));
        p->restore();
    }
};

}  // namespace

OrganizationMembersDialog::OrganizationMembersDialog(const SectionedDocument& document,
                                                     std::function<void(JsonObject)> terminate,
                                                     QWidget* parent)
    : QDialog(parent), m_terminate(std::move(terminate))
{
    setObjectName(QStringLiteral("architecture-members-dialog"));
    setWindowTitle(QStringLiteral("企业人员任职"));
    setMaximumSize(720, 620);
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("企业人员任职"), this);
    title->setObjectName(QStringLiteral("dialogTitle"));
    auto* text = new QLabel(
        QStringLiteral("解除任职只撤销当前企业访问权，不删除账号和历史业务记录。"), this);
    text->setObjectName(QStringLiteral("dialogMuted"));
    text->setWordWrap(true);
    layout->addWidget(title);
    layout->addWidget(text);
    m_list = new QListView(this);
    m_list->setObjectName(QStringLiteral("architecture-members-list"));
    m_list->setAccessibleName(QStringLiteral("企业人员任职"));
    // Holds because sizeHint ignores the index; the view may then measure one row instead of all.
    m_list->setUniformItemSizes(true);
    // Neither setModel nor setItemDelegate takes ownership, so the list is passed as parent to
    // free both.
    m_list->setModel(new MembersModel(document, m_list));
    m_list->setItemDelegate(new MemberDelegate(m_list));
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    layout->addWidget(m_list, 1);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("architecture-members-close"));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    // Scrolling exposes rows that have no control yet.
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &OrganizationMembersDialog::ensureRowControls);
    resize(720, 620);
}

void OrganizationMembersDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Deferred to the event loop so that the list has its geometry by then; indexAt and the
    // viewport height depend on it.
    QTimer::singleShot(0, this, &OrganizationMembersDialog::ensureRowControls);
}

void OrganizationMembersDialog::ensureRowControls()
{
    auto* model = static_cast<MembersModel*>(m_list->model());
    // A point just inside the top left corner finds the topmost visible row. An empty list gives
    // an invalid index, and nothing is made.
    const QModelIndex first = m_list->indexAt(QPoint(4, 4));
    if (!first.isValid())
        return;
    // Rounded down, plus two for rows cut off at the top and bottom: a viewport 500 high gives 8 +
    // 2 = 10 rows.
    const int visible = m_list->viewport()->height() / 58 + 2;
    for (int row = first.row(); row < std::min(model->rowCount({}), first.row() + visible); ++row) {
        const QModelIndex index = model->index(row);
        // A row keeps its control once made, so scrolling back neither rebuilds nor duplicates it.
        if (m_list->indexWidget(index))
            continue;
        const MemberRow& member = model->rows[std::size_t(row)];
        auto* holder = new QWidget(m_list);
        auto* hl = new QHBoxLayout(holder);
        hl->setContentsMargins(0, 0, 14, 0);
        hl->addStretch(1);
        if (member.end == MemberRow::End::terminateButton) {
            auto* button = new QPushButton(QStringLiteral("解除任职"), holder);
            button->setObjectName(QStringLiteral("terminate-member-") + member.id);
            button->setAccessibleDescription(member.name);
            // Copied into the handler, so a click does not have to look the row up in the model
            // again.
            const JsonObject user = model->members[std::size_t(row)];
            connect(button, &QPushButton::clicked, this, [this, user] {
                // A local copy, so the call after reject() does not read the dialog's member once
                // closing has been handled.
                const auto terminate = m_terminate;
                reject();
                if (terminate)
                    terminate(user);
            });
            hl->addWidget(button, 0, Qt::AlignVCenter);
            m_rowButtons[row] = button;
        } else {
            auto* chip = new QLabel(member.chip, holder);
            // Without this QLabel would guess the format and could render markup in the text.
            chip->setTextFormat(Qt::PlainText);
            chip->setObjectName(QStringLiteral("memberChip"));
            chip->setStyleSheet(ui::theme::sheet(
                QStringLiteral("color: @canvas.onHighlight; background: @canvas.highlight; "
                               "border-radius: 10px; padding: 3px 10px;")));
            ui::markDecorative(chip);  // the row says it
            hl->addWidget(chip, 0, Qt::AlignVCenter);
        }
        // The view takes ownership of the holder and stretches it over the whole row; the stretch
        // in its layout pushes the control to the right edge.
        m_list->setIndexWidget(index, holder);
    }
    // Made late, the buttons would come last in the Tab order: they follow the list, by row.
    QWidget* previous = m_list;
    // The whole chain is redone on each call, since rows are not always made in order: jumping to
    // the end and scrolling back makes later rows first.
    for (const auto& [row, button] : m_rowButtons) {
        if (!button)
            continue;
        QWidget::setTabOrder(previous, button);
        previous = button;
    }
}

}  // namespace taliro::enterprise
