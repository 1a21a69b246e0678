#pragma once

// A column of management tiles, made as they scroll into view: the first rows at once, the
// rest from the top down as the scroll area comes near them (made tiles stay). Rows not yet
// made keep their room, so the scroll bar shows the whole column. Tiles are reused by key when
// the rows are set again, and an opened tile is filled again then.

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QScrollArea;
class QSpacerItem;
class QVBoxLayout;

namespace taliro::ai {

class AiManagementTile;

class AiTileColumn : public QWidget
{
public:
    struct Row
    {
        QString key;
        QString title;
        QString subtitle;
        // Fills an opened tile's body, or brings a filled one up to date.
        std::function<void(AiManagementTile*)> fill;
    };

    // `scroll` is the scroll area the column lives in; `eagerRows` are made at once.
    AiTileColumn(QScrollArea* scroll, int eagerRows, QWidget* parent = nullptr);

    void setRows(std::vector<Row> rows);
    // Brings every opened tile up to date (its row's fill) without touching the rows.
    void refresh();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Makes the tiles of the first `count` rows.
    void makeUpTo(int count);
    AiManagementTile* makeTile(const Row& row);
    void updateRest();
    // Makes the rows down to one screen below the visible part; later, outside layout passes.
    void followViewportSoon();
    void followViewport();

    QPointer<QScrollArea> m_scroll;
    int m_eager;
    QVBoxLayout* m_layout;
    QSpacerItem* m_rest;
    std::vector<Row> m_rows;
    std::vector<AiManagementTile*> m_made;
    QHash<QString, AiManagementTile*> m_tiles;
    int m_rowHeight = 0;
    bool m_followQueued = false;
};

}  // namespace taliro::ai
