/*
 * Shows a student's archived files as a grid of tiles, with a form below for choosing and
 * uploading more. The controller holds the state: edits and clicks go to it, and its change
 * signals lead to renderTiles, renderFields and renderUploading, which copy that state back into
 * the widgets. The tiles pass through a keyed list model to a delegate that paints them, in a view
 * that sizes itself to show every row. The chips for the selected files are made only when
 * selectionChips is first called, and are rebuilt whenever the fields or the upload state change.
 */
#include "features/plans/plan_archive_card.h"

#include "core/attachments/file_types.h"
#include "features/plans/plan_editor_parts.h"
#include "ui/accessibility.h"
#include "ui/button_kind.h"
#include "ui/glyph_icons.h"
#include "ui/layout/clear_layout.h"
#include "ui/layout/flow_row.h"
#include "ui/layout/layout_grid.h"
#include "ui/layout/section_title.h"
#include "core/models/keyed_row_model.h"
#include "ui/theme/theme.h"
#include "ui/toast.h"

#include "ui/upload_progress_view.h"

#include <QComboBox>
#include <algorithm>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

namespace taliro::plans {

// Holds the tiles for the view. The delegate reads the whole tile through rowAt, so the roles
// answered here serve the item's text and assistive tools rather than the painting.
class ArchiveTileModel : public KeyedRowModel<ArchiveTile>
{
public:
    using KeyedRowModel<ArchiveTile>::KeyedRowModel;
    void setTiles(std::vector<ArchiveTile> tiles) { replaceRows(std::move(tiles)); }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // A row out of range gives no tile, and an index with a parent is refused because the list
        // is flat.
        const ArchiveTile* tile = rowAt(index.row());
        if (!tile || index.parent().isValid())
            return {};
        if (role == Qt::DisplayRole)
            return tile->title;
        // Joins both painted texts in full, so a title or subtitle cut with an ellipsis on screen
        // can still be read out whole.
        if (role == Qt::AccessibleTextRole)
            return tile->title + QStringLiteral(" · ") + tile->subtitle;
        return {};
    }
};

namespace {

// Paints a tile as a rounded box with a bold title of up to two lines at the top and a one-line
// subtitle at the bottom.
class ArchiveTileDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        return QSize(ArchiveTileView::kTileWidth, ArchiveTileView::kTileHeight);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        // The cast is unchecked, so the delegate works only on a view whose model is an
        // ArchiveTileModel itself; a proxy model in between would break it.
        const auto* model = static_cast<const ArchiveTileModel*>(index.model());
        const ArchiveTile* tile = model->rowAt(index.row());
        if (!tile)
            return;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // The half pixel puts the one-pixel outline on pixel centres, which keeps it sharp. With
        // the rect's left at 10 the line is centred on 10.5 and fills pixel column 10. Only the
        // corner comes from option.rect; the size comes from the tile constants.
        const QRectF box(option.rect.left() + 0.5, option.rect.top() + 0.5,
                         ArchiveTileView::kTileWidth - 1, ArchiveTileView::kTileHeight - 1);
        painter->setPen(QPen(ui::theme::color(ui::theme::kOutline), 1));
        painter->setBrush(ui::theme::color(ui::theme::kSubtleFill));
        painter->drawRoundedRect(box, 12, 12);
        if (option.state & QStyle::State_HasFocus)
            ui::paintFocusOutline(*painter, box, 12);
        const QRect inner = box.toRect().adjusted(12, 8, -12, -8);
        const QFont bold
            = ui::theme::pixelFont(option.font, ui::theme::type::kSmall, ui::theme::type::kBold);
        const QFont small = ui::theme::pixelFont(option.font, ui::theme::type::kCaption);
        const QFontMetrics boldMetrics(bold);
        // The title on at most two lines, cut with an ellipsis.
        QString first = tile->title;
        QString second;
        // Drops characters from the end until the rest fits the width, without looking for word
        // breaks. If 12 of 30 characters fit, the first line takes those 12 and the other 18 go to
        // the second line, elided if still too wide. A title that fits whole leaves the second
        // line empty.
        int fit = first.size();
        while (fit > 0 && boldMetrics.horizontalAdvance(first.left(fit)) > inner.width())
            --fit;
        if (fit < first.size()) {
            second = boldMetrics.elidedText(first.mid(fit), Qt::ElideRight, inner.width());
            first = first.left(fit);
        }
        painter->setFont(bold);
        painter->setPen(ui::theme::color(ui::theme::kText));
        const int line = boldMetrics.height();
        // Pins the subtitle to the bottom edge. QRect::bottom() is the last row inside the rect,
        // hence the 1 added: with bottom 57 and a text height of 15 the subtitle starts at 43 and
        // fills rows 43 to 57.
        const int subtitleTop = inner.bottom() - QFontMetrics(small).height() + 1;
        painter->drawText(QRect(inner.left(), inner.top(), inner.width(), line),
                          Qt::AlignLeft | Qt::AlignVCenter, first);
        // The second title line is left out when it would run into the subtitle. With top 8, a
        // line height of 18 and the subtitle at 43, two lines would end at 44, so only the first
        // is drawn.
        if (!second.isEmpty() && inner.top() + 2 * line <= subtitleTop)
            painter->drawText(QRect(inner.left(), inner.top() + line, inner.width(), line),
                              Qt::AlignLeft | Qt::AlignVCenter, second);
        painter->setFont(small);
        painter->setPen(ui::theme::color(ui::theme::kMutedText));
        painter->drawText(
            QRect(inner.left(), subtitleTop, inner.width(), QFontMetrics(small).height()),
            Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetrics(small).elidedText(tile->subtitle, Qt::ElideRight, inner.width()));
        painter->restore();
    }
};

// A labelled field of the grid: the label above the control. makeControl makes it in the cell
// (given as the parent), so that it is not moved there.
QWidget* labelled(QWidget* parent, const QString& text,
                  const std::function<QWidget*(QWidget* cell)>& makeControl,
                  QWidget* trailing = nullptr)
{
    auto* cell = new QWidget(parent);
    auto* column = new QVBoxLayout(cell);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* label = new QLabel(text, cell);
    // The control has to exist before labelField can tie the label to it, and makeControl has run
    // by the time this function returns.
    QWidget* control = makeControl(cell);
    ui::labelField(label, control);
    column->addWidget(label);
    if (trailing) {
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        // The control takes all the spare width, and the trailing widget keeps its own size beside
        // it.
        row->addWidget(control, 1);
        row->addWidget(trailing);
        column->addLayout(row);
    } else {
        column->addWidget(control);
    }
    return cell;
}

// For a control that already exists: the cell is ignored when "making" it, and adding it to the
// cell's layout gives it its new parent.
QWidget* labelled(QWidget* parent, const QString& text, QWidget* control,
                  QWidget* trailing = nullptr)
{
    return labelled(
        parent, text, [control](QWidget*) { return control; }, trailing);
}

}  // namespace

// The 16 by 16 ring beside "上传中...".
class ArchiveProgressRing : public QWidget
{
public:
    explicit ArchiveProgressRing(QWidget* parent) : QWidget(parent)
    {
        setFixedSize(16, 16);
        ui::markDecorative(this);
        // Each tick turns the ring by 30 degrees, so a full turn takes 12 ticks, or 720 ms.
        m_timer.setInterval(60);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            m_angle = (m_angle + 30) % 360;
            update();
        });
    }
    // Stops the timer along with hiding the ring, so an idle card has no ticks or repaints.
    void setRunning(bool running)
    {
        setVisible(running);
        running ? m_timer.start() : m_timer.stop();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(ui::theme::color(ui::theme::kMutedText), 2, Qt::SolidLine,
                      Qt::RoundCap));  // on the disabled button
        // Qt counts arc angles in sixteenths of a degree, anticlockwise, so the negative start
        // makes the ring turn clockwise. The span of 270 degrees leaves a quarter open. The inset
        // of 2 leaves room for the pen, which reaches 1 pixel outside the arc.
        p.drawArc(QRectF(2, 2, 12, 12), -m_angle * 16, 270 * 16);
    }

private:
    QTimer m_timer;
    int m_angle = 0;
};

// The model and the delegate are children of the view and are deleted with it. Both scroll bars
// are off because the view is meant to be as tall as its rows, leaving any scrolling to whatever
// holds the card.
ArchiveTileView::ArchiveTileView(QWidget* parent)
    : QListView(parent), m_model(new ArchiveTileModel(this))
{
    setObjectName(QStringLiteral("plan-archive-tiles"));
    setAccessibleName(QStringLiteral("已归档资料"));
    setModel(m_model);
    setItemDelegate(new ArchiveTileDelegate(this));
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(true);
    // The gap is part of the grid cell, while the delegate paints only the tile, which leaves the
    // space between tiles empty.
    setGridSize(QSize(kTileWidth + kGap, kTileHeight + kGap));
    setSelectionMode(QAbstractItemView::NoSelection);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// The new count can change the number of rows, so the height is set again for the present width. A
// later change of width is handled in resizeEvent.
void ArchiveTileView::setTiles(std::vector<ArchiveTile> tiles)
{
    m_model->setTiles(std::move(tiles));
    setFixedHeight(heightForWidth(width()));
}

int ArchiveTileView::heightForWidth(int width) const
{
    const int count = m_model->rowCount();
    if (count == 0)
        return 0;
    // The last column is counted without its gap, which is why one gap is added to the width:
    // three tiles and two gaps give exactly 3 columns. At least one column is assumed, so a very
    // narrow view never divides by zero.
    const int columns = std::max(1, (width + kGap) / (kTileWidth + kGap));
    // Rounds up: 7 tiles in 3 columns give (7 + 2) / 3 = 3 rows.
    const int rows = (count + columns - 1) / columns;
    return rows * (kTileHeight + kGap);
}

QSize ArchiveTileView::sizeHint() const
{
    return QSize(kTileWidth, heightForWidth(width()));
}

// The width of one tile lets the view shrink to a single column.
QSize ArchiveTileView::minimumSizeHint() const
{
    return QSize(kTileWidth, 0);
}

void ArchiveTileView::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    const int wanted = heightForWidth(event->size().width());
    // Setting the height brings another resize event. The wanted height depends on the width
    // alone, so that second pass finds it already right and the exchange ends.
    if (wanted != height())
        setFixedHeight(wanted);
}

PlanArchiveCard::PlanArchiveCard(ui::ToastHost* toast, std::shared_ptr<AttachmentPicker> picker,
                                 QWidget* parent)
    : QFrame(parent), m_toast(toast), m_picker(std::move(picker)),
      m_controller(new PlanArchiveController(this))
{
    setObjectName(QStringLiteral("plan-archive-card"));
    // Bound to the object name, since labels and other frames inside the card would otherwise take
    // the border too.
    setStyleSheet(
        QStringLiteral("QFrame#plan-archive-card { background: white; border: 1px solid %1; "
                       "border-radius: 18px; }")
            .arg(QLatin1String(ui::theme::kOutline)));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(10);

    auto* header = new QHBoxLayout;
    auto* title = new ui::SectionTitle(QStringLiteral("学生资料归档"), this);
    title->setStyleSheet(title->styleSheet() + QStringLiteral(" border: none;"));
    header->addWidget(title);
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("plan-archive-count"));
    m_count->setStyleSheet(ui::theme::sheet(QStringLiteral(
        "background: @accentTintStrong; color: @accentInk; border: none; border-radius: 11px; "
        "padding: 2px 10px;")));
    header->addWidget(m_count, 0, Qt::AlignTop);
    header->addStretch(1);
    column->addLayout(header);
    column->addWidget(mutedNote(
        QStringLiteral("试卷图片、PDF、Word/docx、PPT 等文件会上传到服务器并挂在当前学生档案下。"),
        this, ui::theme::type::kSmall));

    m_tiles = new ArchiveTileView(this);
    column->addWidget(m_tiles);
    m_empty = mutedNote(QStringLiteral("当前还没有归档资料。"), this, ui::theme::type::kSmall);
    column->addWidget(m_empty);

    auto* fields = new QWidget(this);
    auto* grid = new ui::LayoutGrid(fields);
    grid->setContentsMargins(0, 4, 0, 0);
    m_path = new QLineEdit(fields);
    m_path->setObjectName(QStringLiteral("plan-archive-path"));
    m_path->setPlaceholderText(QStringLiteral("D:\\试卷\\数学试卷.docx"));
    m_attach = new QToolButton(fields);
    m_attach->setObjectName(QStringLiteral("plan-archive-attach"));
    m_attach->setIcon(ui::glyphIcon(ui::Glyph::attach, ui::theme::color(ui::theme::kSeed)));
    m_attach->setIconSize(QSize(20, 20));
    m_attach->setAutoRaise(true);
    ui::nameIconControl(m_attach, QStringLiteral("选择文件"));
    grid->addWidget(labelled(fields, QStringLiteral("本机文件路径"), m_path, m_attach));
    m_name = new QLineEdit(fields);
    m_name->setObjectName(QStringLiteral("plan-archive-name"));
    grid->addWidget(labelled(fields, QStringLiteral("资料名称（可空，默认文件名）"), m_name));
    m_source = new QLineEdit(fields);
    m_source->setObjectName(QStringLiteral("plan-archive-source"));
    m_source->setPlaceholderText(QStringLiteral("例如：销售补录、老师上传、家长提供"));
    grid->addWidget(labelled(fields, QStringLiteral("来源/上传说明"), m_source));
    // Made in its cell: moved there, a combo box would build its popup at once.
    grid->addWidget(labelled(fields, QStringLiteral("资料类型"), [this](QWidget* cell) {
        m_type = new QComboBox(cell);
        return m_type;
    }));
    // Usable here because labelled has already called the lambda that sets m_type.
    m_type->setObjectName(QStringLiteral("plan-archive-type"));
    m_type->addItems(PlanArchiveController::archiveTypes());
    column->addWidget(fields);

    m_status = mutedNote(QString(), this, ui::theme::type::kCaption);
    m_status->setObjectName(QStringLiteral("plan-archive-status"));
    column->addWidget(m_status);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    m_choose = new QPushButton(ui::glyphIcon(ui::Glyph::folder, ui::theme::color(ui::theme::kSeed)),
                               QStringLiteral("选择文件"), this);
    m_choose->setObjectName(QStringLiteral("plan-archive-choose"));
    ui::setButtonKind(m_choose, ui::ButtonKind::outlined);
    m_upload = new QPushButton(ui::glyphIcon(ui::Glyph::upload, Qt::white),
                               QStringLiteral("上传并归档到学生资料"), this);
    m_upload->setObjectName(QStringLiteral("plan-archive-upload"));
    ui::setButtonKind(m_upload, ui::ButtonKind::filled);
    // "上传中..." keeps the width, with the ring at its start.
    m_upload->setMinimumWidth(m_upload->sizeHint().width());
    // The ring is a plain child of the button, outside any layout, so it must be placed by hand.
    // The button's height is not settled yet, and renderUploading centres the ring later.
    m_ring = new ArchiveProgressRing(m_upload);
    m_ring->move(14, 0);
    m_ring->setRunning(false);
    buttons->addWidget(m_choose);
    buttons->addWidget(m_upload);
    buttons->addStretch(1);
    column->addLayout(buttons);
    // The file going up now.
    auto* upload = new ui::UploadProgressView(this);
    upload->setObjectName(QStringLiteral("plan-archive-upload-progress"));
    upload->setProgress(m_controller->uploadProgress());
    column->addWidget(upload);

    // textEdited fires for the user's typing and not for setText, so the values written back by
    // renderFields do not return to the controller as edits. The same holds for the name and the
    // source.
    connect(m_path, &QLineEdit::textEdited, m_controller, &PlanArchiveController::previewPath);
    // editingFinished comes on Return or when the field loses focus, so the path is previewed at
    // each keystroke but completed only then.
    connect(m_path, &QLineEdit::editingFinished, m_controller,
            &PlanArchiveController::completePath);
    connect(m_name, &QLineEdit::textEdited, m_controller, &PlanArchiveController::setName);
    connect(m_source, &QLineEdit::textEdited, m_controller, &PlanArchiveController::setSource);
    // activated is sent only for the user's choice, so setCurrentIndex in renderFields does not
    // set the type again.
    connect(m_type, &QComboBox::activated, this, [this](int index) {
        if (index >= 0)
            m_controller->setType(m_type->itemText(index));
    });
    connect(m_attach, &QToolButton::clicked, this, &PlanArchiveCard::choose);
    connect(m_choose, &QPushButton::clicked, this, &PlanArchiveCard::choose);
    connect(m_upload, &QPushButton::clicked, this, [this] { m_controller->upload(); });
    connect(m_controller, &PlanArchiveController::tilesChanged, this,
            &PlanArchiveCard::renderTiles);
    connect(m_controller, &PlanArchiveController::fieldsChanged, this,
            &PlanArchiveCard::renderFields);
    connect(m_controller, &PlanArchiveController::uploadingChanged, this,
            &PlanArchiveCard::renderUploading);
    // Without a toast host the notices are dropped.
    connect(m_controller, &PlanArchiveController::notice, this, [this](const QString& text) {
        if (m_toast)
            m_toast->showToast(text);
    });
    // The signals report later changes only, so the controller's starting state is drawn once by
    // hand.
    renderTiles();
    renderFields();
    renderUploading();
}

void PlanArchiveCard::setInputs(PlanArchiveInputs inputs)
{
    m_controller->setInputs(std::move(inputs));
}

void PlanArchiveCard::choose()
{
    m_controller->selectFiles(m_picker);
}

// The grid and the "empty" note take turns: exactly one of them is set visible.
void PlanArchiveCard::renderTiles()
{
    const auto& tiles = m_controller->tiles();
    m_count->setText(QString::number(tiles.size()) + QStringLiteral(" 个资料"));
    m_tiles->setTiles(tiles);
    m_tiles->setVisible(!tiles.empty());
    m_empty->setVisible(tiles.empty());
}

void PlanArchiveCard::renderFields()
{
    // Writes only a differing text, because setText moves the cursor to the end and clears the
    // undo history, which would disturb someone typing in the middle of the field.
    const auto sync = [](QLineEdit* edit, const QString& text) {
        if (edit->text() != text)
            edit->setText(text);
    };
    sync(m_path, m_controller->path());
    sync(m_name, m_controller->name());
    sync(m_source, m_controller->source());
    // A type that is not in the list gives -1 from findText, and the box then shows no choice.
    m_type->setCurrentIndex(m_type->findText(m_controller->type()));
    m_status->setText(m_controller->status());
    // No signal for the selected files alone is connected here, so the chips are refreshed along
    // with the fields.
    renderChips();
}

void PlanArchiveCard::renderUploading()
{
    const bool uploading = m_controller->uploading();
    m_choose->setEnabled(!uploading);
    m_upload->setEnabled(!uploading);
    m_attach->setEnabled(!uploading);
    m_upload->setText(uploading ? QStringLiteral("上传中...")
                                : QStringLiteral("上传并归档到学生资料"));
    // The icon is cleared during an upload because the ring is drawn at that end of the button.
    m_upload->setIcon(uploading ? QIcon() : ui::glyphIcon(ui::Glyph::upload, Qt::white));
    // Centres the 16-pixel ring for the button's present height: 36 gives (36 - 16) / 2 = 10.
    m_ring->move(14, (m_upload->height() - 16) / 2);
    m_ring->setRunning(uploading);
    renderChips();
}

// Hands out one chip row for the caller to place. The first call makes it as a child of that
// parent; later calls return the same widget and ignore the argument.
QWidget* PlanArchiveCard::selectionChips(QWidget* parent)
{
    if (!m_chips) {
        m_chips = new QWidget(parent);
        m_chips->setObjectName(QStringLiteral("plan-archive-chips"));
        new ui::FlowRow(8, m_chips);
        m_chips->layout()->setContentsMargins(0, 0, 0, 0);
        // Files may have been selected before the row existed, and renderChips did nothing then,
        // so it is filled now. m_chips must be set first.
        renderChips();
    }
    return m_chips;
}

void PlanArchiveCard::renderChips()
{
    if (!m_chips)
        return;
    QLayout* flow = m_chips->layout();
    // Every chip is made anew from the controller's list, so the chips need no matching against
    // the old ones.
    ui::clearLayout(flow);
    const bool uploading = m_controller->uploading();
    for (const QString& path : m_controller->selectedPaths()) {
        const QString name = pathFileName(path);
        // The chip is its own delete mark: the name with the close glyph after it.
        auto* chip = new QToolButton(m_chips);
        chip->setObjectName(QStringLiteral("plan-archive-chip-delete"));
        chip->setText(name);
        chip->setIcon(ui::glyphIcon(ui::Glyph::close, ui::theme::color(ui::theme::kAccentInk)));
        chip->setIconSize(QSize(12, 12));
        chip->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        // Right to left puts the close glyph after the name instead of before it.
        chip->setLayoutDirection(Qt::RightToLeft);
        chip->setToolTip(QStringLiteral("移除"));
        chip->setAccessibleName(QStringLiteral("移除 ") + name);
        chip->setStyleSheet(
            ui::theme::sheet(QStringLiteral(
                "QToolButton#plan-archive-chip-delete { background: @accentTint; color: "
                "@accentInk; "
                "border: 1px solid @accentOutline; border-radius: 13px; padding: 3px 8px; }"
                "QToolButton#plan-archive-chip-delete:disabled { color: @faintText; }"))
            + ui::focusOutlineRule(QStringLiteral("QToolButton#plan-archive-chip-delete")));
        // Files cannot be removed during an upload. The rebuild from renderUploading brings the
        // chips back to life when it ends.
        chip->setEnabled(!uploading);
        QPointer<PlanArchiveController> controller(m_controller);
        // The full path is captured by value, since the chip shows only the file name: two files
        // of the same name from different folders stay distinct, and the path outlives the loop.
        connect(chip, &QToolButton::clicked, this, [controller, path] {
            // The chips are rebuilt by the change: leave the click handler first.
            QMetaObject::invokeMethod(
                controller,
                [controller, path] {
                    if (controller)
                        controller->removeSelected(path);
                },
                Qt::QueuedConnection);
        });
        flow->addWidget(chip);
        // A child added to a parent already on screen starts hidden, so it is shown explicitly.
        chip->show();
    }
    flow->invalidate();
}

}  // namespace taliro::plans
