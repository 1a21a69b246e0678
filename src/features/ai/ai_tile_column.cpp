/*
 * Shows a long list of rows as tiles while building only those near the visible part of a scroll
 * area. setRows makes or reuses the tiles at the top, and one spacer stands in for the rest.
 * Scrolling, moves, resizes, showing and focus changes then queue followViewport, which works out
 * how far down tiles are needed and has makeUpTo append them. The made tiles are a prefix of the
 * rows, so m_made[i] belongs to m_rows[i], and m_tiles holds the same tiles by key.
 */
#include "features/ai/ai_tile_column.h"

#include "features/ai/ai_management_tile.h"

#include <QApplication>
#include <QEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>

namespace taliro::ai {

namespace {

constexpr int kSpacing = 8;

}  // namespace

AiTileColumn::AiTileColumn(QScrollArea* scroll, int eagerRows, QWidget* parent)
    : QWidget(parent), m_scroll(scroll), m_eager(eagerRows), m_layout(new QVBoxLayout(this)),
      m_rest(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(kSpacing);
    m_layout->addItem(m_rest);
    if (m_scroll) {
        connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this,
                &AiTileColumn::followViewportSoon);
        m_scroll->viewport()->installEventFilter(this);
    }
}

void AiTileColumn::setRows(std::vector<Row> rows)
{
    // One tile per key: the first row of a key stays.
    QSet<QString> keys;
    m_rows.clear();
    m_rows.reserve(rows.size());
    for (Row& row : rows) {
        if (!keys.contains(row.key)) {
            keys.insert(row.key);
            m_rows.push_back(std::move(row));
        }
    }
    QHash<QString, AiManagementTile*> kept;
    std::vector<AiManagementTile*> made;
    // Setting the rows again does not shrink the column back to its eager part: with 20 tiles
    // made, 8 eager and 15 new rows, max(15, 8) keeps 15.
    const int keep = std::max(std::min(int(m_made.size()), int(m_rows.size())),
                              std::min(m_eager, int(m_rows.size())));
    for (int i = 0; i < keep; ++i) {
        const Row& row = m_rows[size_t(i)];
        // Taken out of the map, so what is left there after the loop is the tiles that no kept row
        // claimed.
        AiManagementTile* tile = m_tiles.take(row.key);
        const bool created = !tile;
        if (created) {
            tile = makeTile(row);
        } else {
            tile->setOnFirstOpen(row.fill);
            if (tile->isFilled() && row.fill)
                row.fill(tile);
        }
        if (m_layout->indexOf(tile) != i)
            m_layout->insertWidget(i, tile);
        if (created && !made.empty())
            QWidget::setTabOrder(made.back()->toggle(), tile->toggle());
        made.push_back(tile);
        kept.insert(row.key, tile);
    }
    // Tiles of rows that are gone.
    for (AiManagementTile* tile : std::as_const(m_tiles))
        delete tile;
    m_tiles = std::move(kept);
    m_made = std::move(made);
    updateRest();
    followViewportSoon();
}

void AiTileColumn::refresh()
{
    for (size_t i = 0; i < m_made.size(); ++i) {
        if (m_made[i]->isFilled() && m_rows[i].fill)
            m_rows[i].fill(m_made[i]);
    }
}

void AiTileColumn::makeUpTo(int count)
{
    count = std::min(count, int(m_rows.size()));
    if (count <= int(m_made.size()))
        return;
    while (int(m_made.size()) < count) {
        const Row& row = m_rows[m_made.size()];
        AiManagementTile* tile = makeTile(row);
        m_layout->insertWidget(int(m_made.size()), tile);
        // In the keyboard's order right after the tile above, whenever it is made.
        if (!m_made.empty())
            QWidget::setTabOrder(m_made.back()->toggle(), tile->toggle());
        m_made.push_back(tile);
        m_tiles.insert(row.key, tile);
    }
    updateRest();
}

AiManagementTile* AiTileColumn::makeTile(const Row& row)
{
    auto* tile = new AiManagementTile(row.key, row.title, row.subtitle);
    tile->setOnFirstOpen(row.fill);
    // Measured once, on the first tile made; until then it is 0 and followViewport does nothing.
    if (m_rowHeight == 0) {
        tile->ensurePolished();
        m_rowHeight = tile->sizeHint().height() + kSpacing;
    }
    // Tabbing onto the last made tile brings the next ones.
    connect(tile->toggle(), &QPushButton::pressed, this, &AiTileColumn::followViewportSoon);
    tile->toggle()->installEventFilter(this);
    return tile;
}

void AiTileColumn::updateRest()
{
    const int rest = int(m_rows.size() - m_made.size());
    // With 60-pixel tiles a row counts 68, so five unmade rows take 5 * 68 - 8 = 332: five tiles
    // and the four gaps between them.
    const int height = rest > 0 ? rest * m_rowHeight - kSpacing : 0;
    if (m_rest->sizeHint().height() == height)
        return;
    m_rest->changeSize(0, std::max(0, height), QSizePolicy::Minimum, QSizePolicy::Fixed);
    // A spacer's new size takes effect only once its layout is invalidated.
    m_layout->invalidate();
}

bool AiTileColumn::event(QEvent* event)
{
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize
        || event->type() == QEvent::Show)
        followViewportSoon();
    return QWidget::event(event);
}

bool AiTileColumn::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize || event->type() == QEvent::FocusIn)
        followViewportSoon();
    return QWidget::eventFilter(watched, event);
}

void AiTileColumn::followViewportSoon()
{
    if (m_followQueued || m_made.size() >= m_rows.size())
        return;
    m_followQueued = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the work, so that layout changes caused by the new tiles can queue
        // another pass.
        m_followQueued = false;
        followViewport();
    });
}

void AiTileColumn::followViewport()
{
    if (!m_scroll || !isVisible() || m_made.size() >= m_rows.size() || m_rowHeight == 0)
        return;
    QWidget* viewport = m_scroll->viewport();
    // The column's top relative to the viewport's, negative once scrolled past. A column 100 below
    // the content's top, scrolled by 400 in a 600-pixel viewport, gives -300, and the tiles are
    // wanted down to 1200 + 300 = 1500 in the column's own coordinates.
    const int top
        = mapTo(m_scroll->widget(), QPoint(0, 0)).y() - m_scroll->verticalScrollBar()->value();
    // Down to one screen below what is seen, and past a focused tile's neighbour.
    int wanted = viewport->height() * 2 - top;
    if (QWidget* focus = QApplication::focusWidget(); focus && isAncestorOf(focus))
        wanted = std::max(wanted,
                          focus->mapTo(this, QPoint(0, focus->height())).y() + 2 * m_rowHeight);
    if (wanted <= 0)
        return;
    int madeBottom = 0;
    if (!m_made.empty())
        madeBottom = m_made.back()->geometry().bottom();
    if (madeBottom >= wanted)
        return;
    // Rounded up to whole rows: from 535 to 1500 at 68 a row is 965 / 68 + 1 = 15 more. makeUpTo
    // caps the count at the rows there are.
    const int more = (wanted - madeBottom) / m_rowHeight + 1;
    makeUpTo(int(m_made.size()) + more);
}

}  // namespace taliro::ai
