/*
 * Builds the whole dialog in its constructor from a list of candidates that does not change
 * afterwards. The model's rows are made in the order of m_candidates, so the row number of an
 * opened entry leads straight back to its person. With no candidates a notice takes the list's
 * place and m_list stays null, which users of list() must expect.
 */
#include "features/chat/invite_member_dialog.h"

#include "features/chat/group_member_list.h"
#include "ui/button_kind.h"
#include "ui/row_list_view.h"
#include "ui/theme/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace taliro::chat {

InviteMemberDialog::InviteMemberDialog(std::vector<JsonObject> candidates, QWidget* parent)
    : QDialog(parent), m_candidates(std::move(candidates))
{
    setObjectName(QStringLiteral("chat-invite-dialog"));
    setWindowTitle(QStringLiteral("邀请群成员"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 14);
    auto* title = new QLabel(QStringLiteral("邀请群成员"));
    title->setStyleSheet(
        ui::theme::sheet(QStringLiteral("font-size:@size.cardTitle;font-weight:@weight.bold;")));
    layout->addWidget(title);
    auto* content = new QWidget();
    // The fixed size keeps the dialog equally large with the notice, a short list or a long one.
    content->setFixedSize(420, 420);
    auto* inner = new QVBoxLayout(content);
    inner->setContentsMargins(0, 0, 0, 0);
    if (m_candidates.empty()) {
        auto* empty = new QLabel(QStringLiteral("暂无可邀请成员"));
        empty->setObjectName(QStringLiteral("chat-invite-empty"));
        empty->setAlignment(Qt::AlignCenter);
        empty->setStyleSheet(ui::theme::sheet(QStringLiteral("color:@mutedText;")));
        inner->addWidget(empty);
    } else {
        // A view does not own its model or delegate, so the model is a child of the dialog and the
        // delegate a child of the list.
        auto* model = new PersonRowModel(this);
        std::vector<PersonRow> rows;
        rows.reserve(m_candidates.size());
        for (const JsonObject& person : m_candidates)
            rows.push_back(personRow(person));
        model->setRows(std::move(rows));
        m_list = new ui::RowListView();
        m_list->setObjectName(QStringLiteral("chat-invite-candidates"));
        m_list->setAccessibleName(QStringLiteral("可邀请成员"));
        m_list->setModel(model);
        m_list->setItemDelegate(new PersonRowDelegate(QColor(), m_list));
        // The view may take one row's size for all of them, so the delegate must give each row the
        // same height.
        m_list->setUniformItemSizes(true);
        m_list->setMouseTracking(true);
        m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_list->setStyleSheet(QStringLiteral("QListView{border:none;background:white;}"));
        inner->addWidget(m_list);
        connect(m_list, &ui::RowListView::rowOpened, this, [this](const QModelIndex& index) {
            // An invalid index has row -1 and is ignored here before it could be turned into a
            // huge unsigned subscript.
            if (index.row() < 0 || index.row() >= int(m_candidates.size()))
                return;
            const JsonObject person = m_candidates[std::size_t(index.row())];
            // The dialog is already closed with the accepted result when receivers of personChosen
            // run, so they can open another window.
            accept();
            Q_EMIT personChosen(person);
        });
    }
    layout->addWidget(content);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    auto* cancel = new QPushButton(QStringLiteral("取消"));
    cancel->setObjectName(QStringLiteral("chat-invite-cancel"));
    ui::setButtonKind(cancel, ui::ButtonKind::outlined);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

}  // namespace taliro::chat
