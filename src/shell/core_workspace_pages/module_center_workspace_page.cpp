/*
 * Draws modules as a grid of clickable tiles inside a scroll area. setInputs turns the modules
 * into tile data and creates a button for each, and ModuleTileGrid derives tile size and positions
 * from its own width. A resize places the tiles again and adjusts the grid's minimum height to the
 * rows it needs. A click goes to tapped, which shows a toast for a locked tile and calls the
 * stored selection callback for the others.
 */
#include "shell/core_workspace_pages/module_center_workspace_page.h"

#include "shell/core_workspace_pages/page_frame.h"
#include "ui/accessibility.h"
#include "ui/glyph_icons.h"
#include "ui/toast.h"
#include "ui/theme/theme.h"

#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>

#include <cmath>

namespace taliro::shell {

using ui::Glyph;
using workspace_pages::ModuleTile;

ModuleTileButton::ModuleTileButton(ModuleTile tile, QWidget* parent)
    : QAbstractButton(parent), m_tile(std::move(tile))
{
    setObjectName(QStringLiteral("module-tile-") + m_tile.id);
    setCursor(Qt::PointingHandCursor);
    setText(m_tile.label);
    // Read as seen: a locked tile says so in its name, every tile has its caption as description.
    setAccessibleName(m_tile.locked ? m_tile.label + QStringLiteral(" · ") + m_tile.caption
                                    : m_tile.label);
    setAccessibleDescription(m_tile.caption);
}

void ModuleTileButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Inset by half a pixel so the 1-pixel outline falls on whole pixels and is not cut at the
    // widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(ui::theme::color(ui::theme::kOutline), 1));
    painter.setBrush(m_tile.locked ? ui::theme::color(ui::theme::kQuietFill)
                                   : (underMouse() ? ui::theme::color(ui::theme::kHoverTint)
                                                   : ui::theme::color(ui::theme::kCardBackground)));
    painter.drawRoundedRect(box, 16, 16);

    // Padding and icon scale with the tile within limits: a box 100 high gets 14 and 32, while one
    // 60 high would get 8.4 and 19.2 and is raised to 10 and 24.
    const qreal pad = std::clamp(box.height() * 0.14, 10.0, 20.0);
    const qreal iconSide = std::clamp(box.height() * 0.32, 24.0, 44.0);
    const QRectF iconBox(box.left() + pad, box.top() + pad, iconSide, iconSide);
    if (m_tile.locked)
        ui::paintGlyph(painter, iconBox, Glyph::lock, ui::theme::color(ui::theme::kFaintText));
    else
        ui::paintGlyph(painter, iconBox, ui::glyphForIconName(m_tile.iconName),
                       ui::theme::color(ui::theme::kSeed));

    QFont labelFont = font();
    labelFont.setPixelSize(ui::theme::type::kSubtitle);
    labelFont.setWeight(ui::theme::type::kBold);
    QFont captionFont = font();
    captionFont.setPixelSize(ui::theme::type::kCaption);
    const QFontMetricsF labelMetrics(labelFont);
    const QFontMetricsF captionMetrics(captionFont);
    const qreal width = box.width() - 2 * pad;
    // Text is placed from the bottom up: the caption rests on the lower padding and the label sits
    // 4 pixels above it, so spare height ends up between icon and label.
    const qreal captionTop = box.bottom() - pad - captionMetrics.height();
    const qreal labelTop = captionTop - 4 - labelMetrics.height();
    painter.setFont(labelFont);
    painter.setPen(m_tile.locked ? ui::theme::color(ui::theme::kMutedText)
                                 : ui::theme::color(ui::theme::kText));
    painter.drawText(QRectF(box.left() + pad, labelTop, width, labelMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     labelMetrics.elidedText(m_tile.label, Qt::ElideRight, width));
    painter.setFont(captionFont);
    painter.setPen(ui::theme::color(ui::theme::kFaintText));
    painter.drawText(QRectF(box.left() + pad, captionTop, width, captionMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     captionMetrics.elidedText(m_tile.caption, Qt::ElideRight, width));
    if (hasFocus())
        ui::paintFocusOutline(painter, box, 16);
}

void ModuleTileGrid::setTiles(const std::vector<ModuleTileButton*>& tiles)
{
    m_tiles = tiles;
    updateGeometry();
    place();
}

QSizeF ModuleTileGrid::tileSize(int width)
{
    const int columns = workspace_pages::moduleCentreColumns(width);
    // The width left after both margins and the gaps is shared equally; three columns have two
    // gaps. The column count is a divisor and must be at least 1. The lower bound of 1 keeps the
    // tile size positive in a very narrow widget.
    const double tileWidth
        = std::max(1.0, double(width - 2 * kMargin - (columns - 1) * kGap) / columns);
    return {tileWidth, std::max(1.0, tileWidth / kAspect)};
}

int ModuleTileGrid::heightForWidth(int width) const
{
    // Leaving early also keeps the (rows - 1) gap term from going negative.
    if (m_tiles.empty())
        return 0;
    const int columns = workspace_pages::moduleCentreColumns(width);
    // Rounds up: 7 tiles in 3 columns give (7 + 3 - 1) / 3 = 3 rows.
    const int rows = int((m_tiles.size() + columns - 1) / columns);
    return int(std::ceil(2 * kMargin + rows * tileSize(width).height() + (rows - 1) * kGap));
}

QSize ModuleTileGrid::sizeHint() const
{
    return {600, heightForWidth(600)};
}

void ModuleTileGrid::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int wanted = heightForWidth(width());
    // A new minimum height can itself cause another resize, so it is set only when it differs.
    if (minimumHeight() != wanted)
        setMinimumHeight(wanted);
    place();
}

void ModuleTileGrid::place()
{
    if (m_tiles.empty())
        return;
    const int columns = workspace_pages::moduleCentreColumns(width());
    const QSizeF tile = tileSize(width());
    for (std::size_t i = 0; i < m_tiles.size(); ++i) {
        // Filled row by row: with 3 columns, tile 4 lands in column 1 of row 1, all counted from
        // 0.
        const int column = int(i % columns);
        const int row = int(i / columns);
        const double x = kMargin + column * (tile.width() + kGap);
        const double y = kMargin + row * (tile.height() + kGap);
        m_tiles[i]->setGeometry(QRectF(QPointF(x, y), tile).toRect());
        // Children added to a parent that is already visible stay hidden until they are shown.
        m_tiles[i]->show();
    }
}

ModuleCenterWorkspacePage::ModuleCenterWorkspacePage(ui::ToastHost* toast, QWidget* parent)
    : QWidget(parent), m_toast(toast), m_frame(new PageFrame(this)), m_grid(new ModuleTileGrid)
{
    setObjectName(QStringLiteral("module-center-page"));
    m_frame->setTitle(workspace_pages::kModuleCentreTitle);
    m_frame->setSubtitle(workspace_pages::kModuleCentreSubtitle);
    m_grid->setObjectName(QStringLiteral("module-grid"));
    m_grid->setStyleSheet(QStringLiteral("#module-grid { background: transparent; }"));
    auto* scroll = makeTransparentScrollArea(m_grid);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layOutFramePage(this, m_frame, scroll);
}

void ModuleCenterWorkspacePage::setInputs(const std::vector<ResolvedAppModule>& modules,
                                          SelectModuleOp onSelect)
{
    // Stored before the comparison, so a new callback takes effect even when the tiles are
    // unchanged.
    m_onSelect = std::move(onSelect);
    auto tiles = workspace_pages::moduleCentreTiles(modules);
    // Equal tiles keep their buttons, so a refresh without changes does not cost the focused tile
    // its focus.
    if (tiles == m_tiles)
        return;
    m_tiles = std::move(tiles);
    for (auto* button : m_buttons) {
        // Hidden at once but deleted later, because the selection callback may lead back here
        // while one of these buttons is still emitting clicked.
        button->hide();
        button->deleteLater();
    }
    m_buttons.clear();
    for (const auto& tile : m_tiles) {
        auto* button = new ModuleTileButton(tile, m_grid);
        ui::setArrowKeyGrid(button, QStringLiteral("module-tiles"));
        connect(button, &QAbstractButton::clicked, this,
                [this, button] { tapped(button->tile()); });
        m_buttons.push_back(button);
    }
    // The grid holds plain pointers to the old buttons, so it gets the new list before the event
    // loop deletes them.
    m_grid->setTiles(m_buttons);
}

void ModuleCenterWorkspacePage::tapped(const ModuleTile& tile)
{
    // A locked tile ends here even without a toast host and never reaches the selection callback.
    if (tile.locked) {
        if (m_toast)
            m_toast->showToast(workspace_pages::kLockedModuleToast);
        return;
    }
    if (m_onSelect)
        m_onSelect(tile.id, false);
}

}  // namespace taliro::shell
