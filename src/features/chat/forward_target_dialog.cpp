/*
 * Builds the dialog as a message preview above a list of targets. The constructor keeps the
 * targets in m_targets and appends one model row for each in the same order, so the row number
 * alone ties a list row to its target. TargetDelegate paints rows from the model's custom roles
 * and does not see the targets themselves. An opened row copies its target into m_chosen and
 * accepts the dialog, while the cancel button rejects it and leaves m_chosen empty.
 */
#include "features/chat/forward_target_dialog.h"

#include "core/chat/chat_derived.h"
#include "ui/accessibility.h"
#include "ui/glyph_icons.h"
#include "ui/list_row_size.h"
#include "ui/row_list_view.h"
#include "ui/wrapped_lines.h"
#include "ui/theme/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace taliro::chat {

namespace {

const QColor kBlue = ui::theme::color(ui::theme::kSeed);
const QColor kMuted = ui::theme::color(ui::theme::kMutedText);
const QColor kText = ui::theme::color(ui::theme::kText);
const QColor kDivider = ui::theme::color(ui::theme::kOutline);

constexpr int kRowHeight = 60;
constexpr int kPreviewLines = 3;
enum Role { kTitleRole = Qt::UserRole + 1, kSubtitleRole, kGroupRole };

// Changes its own copy of the font. The weight is set either way, so a bold base font comes back
// regular unless bold is asked for.
QFont sized(QFont font, int px, bool bold = false)
{
    font.setPixelSize(px);
    font.setBold(bold);
    return font;
}

// Paints a target as a glyph beside two lines of text. The positions are fixed offsets that rely
// on kRowHeight, so the height and the offsets in paint() have to change together.
class TargetDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        return ui::listRowSize(kRowHeight);
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRect r = option.rect;
        if (option.state & (QStyle::State_MouseOver | QStyle::State_HasFocus))
            p->fillRect(r, ui::theme::color(ui::theme::kQuietFill));
        // Drawn after the hover fill, which would otherwise cover it. The first row has no
        // neighbour above and so no divider.
        if (index.row() > 0)
            p->fillRect(QRect(r.left(), r.top(), r.width(), 1), kDivider);
        const bool group = index.data(kGroupRole).toBool();
        ui::paintGlyph(*p, QRectF(r.left() + 12, r.top() + 18, 24, 24),
                       group ? ui::Glyph::people : ui::Glyph::person, kBlue);
        // The left inset of 50 is the glyph's 12 + 24 and a gap of 14. In a row 60 high the title
        // takes 10 to 30 and the subtitle 32 to 50, which leaves 10 below.
        const QRect textBox = r.adjusted(50, 10, -12, -10);
        // Set before the text is cut, as the ellipsis is measured with the painter's current font;
        // the same holds for the subtitle.
        p->setFont(sized(option.font, ui::theme::type::kBody, true));
        p->setPen(kText);
        const QString title = index.data(kTitleRole).toString();
        p->drawText(QRect(textBox.left(), textBox.top(), textBox.width(), 20),
                    Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(p->font()).elidedText(title, Qt::ElideRight, textBox.width()));
        p->setFont(sized(option.font, ui::theme::type::kCaption));
        p->setPen(kMuted);
        p->drawText(QRect(textBox.left(), textBox.top() + 22, textBox.width(), 18),
                    Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(p->font()).elidedText(index.data(kSubtitleRole).toString(),
                                                       Qt::ElideRight, textBox.width()));
        if (option.state & QStyle::State_HasFocus)
            ui::paintFocusOutline(*p, QRectF(r).adjusted(2, 2, -2, -2), 8);
        p->restore();
    }
};

}  // namespace

ForwardPreview::ForwardPreview(const QString& preview, QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("chat-forward-preview"));
    // The selector names this frame's object name, so the fill and radius do not spread to the
    // labels inside. Renaming the object without the rule would lose both.
    setStyleSheet(ui::theme::sheet(
        QStringLiteral("QFrame#chat-forward-preview{background:@quietFill;border-radius:12px;}")));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    auto* icon = new QLabel();
    icon->setPixmap(ui::glyphIcon(ui::Glyph::forward, kBlue).pixmap(22, 22));
    icon->setFixedSize(24, 24);
    ui::markDecorative(icon);
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(4);
    auto* heading = new QLabel(QStringLiteral("转发内容"));
    heading->setTextFormat(Qt::PlainText);
    heading->setFont(sized(heading->font(), ui::theme::type::kBody, true));
    heading->setStyleSheet(ui::theme::sheet(QStringLiteral("color:@text;")));
    auto* body = new QLabel();
    body->setObjectName(QStringLiteral("chat-forward-preview-text"));
    // A label guesses by default whether its text is rich; plain text shows a message's markup
    // characters as they were typed.
    body->setTextFormat(Qt::PlainText);
    // The font has to be set before the text, because the wrapping below measures with it. The
    // width passed there is 420 - 14 - 14 - 24 - 12 = 356.
    body->setFont(sized(body->font(), ui::theme::type::kSmall));
    body->setStyleSheet(ui::theme::sheet(QStringLiteral("color:@mutedText;")));
    // The dialog's width less the box's margins and icon.
    body->setText(ui::firstWrappedLines(preview, body->font(),
                                        ForwardTargetDialog::kContentSize - 14 - 14 - 24 - 12,
                                        kPreviewLines));
    // The label may show only the first lines, so the accessible name carries the whole preview.
    body->setAccessibleName(preview);
    texts->addWidget(heading);
    texts->addWidget(body);
    row->addLayout(texts, 1);
}

ForwardTargetDialog::ForwardTargetDialog(const QString& preview,
                                         std::vector<ChatForwardTarget> targets, QWidget* parent)
    : QDialog(parent), m_targets(std::move(targets))
{
    setObjectName(QStringLiteral("chat-forward-dialog"));
    setWindowTitle(QStringLiteral("转发到"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 14);
    layout->setSpacing(12);
    auto* title = new QLabel(QStringLiteral("转发到"));
    title->setTextFormat(Qt::PlainText);
    title->setFont(sized(title->font(), ui::theme::type::kSectionTitle, true));
    layout->addWidget(title);

    auto* content = new QWidget();
    // With the size fixed, the list gets the height the preview leaves and scrolls when there are
    // more targets than fit.
    content->setFixedSize(kContentSize, kContentSize);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(new ForwardPreview(preview));
    // A view does not take ownership of its model, so the dialog is made the parent.
    m_model = new QStandardItemModel(this);
    for (const ChatForwardTarget& target : m_targets) {
        auto* item = new QStandardItem();
        // Standard items are editable by default, which would let a text editor open over the row.
        item->setEditable(false);
        item->setData(target.title, kTitleRole);
        item->setData(target.subtitle, kSubtitleRole);
        item->setData(target.kind == QLatin1String(chatkind::kGroup), kGroupRole);
        // Title and subtitle sit under custom roles and the item has no display text, so this
        // gives assistive technology something to read. A title "A" with subtitle "B" reads "A，B";
        // without a subtitle there is no trailing comma.
        item->setData(target.subtitle.isEmpty()
                          ? target.title
                          : target.title + QStringLiteral("，") + target.subtitle,
                      Qt::AccessibleTextRole);
        m_model->appendRow(item);
    }
    m_list = new ui::RowListView();
    m_list->setObjectName(QStringLiteral("chat-forward-targets"));
    m_list->setAccessibleName(QStringLiteral("转发目标"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new TargetDelegate(m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMouseTracking(true);
    // Holds because sizeHint() gives the same size for each row; rows of differing height would
    // need this turned off.
    m_list->setUniformItemSizes(true);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(m_list, 1);
    layout->addWidget(content);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    auto* cancel = new QPushButton(QStringLiteral("取消"));
    cancel->setObjectName(QStringLiteral("chat-forward-cancel"));
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_list, &ui::RowListView::rowOpened, this, [this](const QModelIndex& index) {
        if (index.row() < 0 || std::size_t(index.row()) >= m_targets.size())
            return;
        // Stored before accept(), whose signals may lead a listener straight to chosen().
        m_chosen = m_targets[std::size_t(index.row())];
        accept();
    });
}

}  // namespace taliro::chat
