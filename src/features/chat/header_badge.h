#pragma once

// A chip beside the conversation header's title: a rounded background with an optional 13 px
// icon and a 12 px bold label in the foreground colour ("群聊", "置顶", "免打扰"). In its compact
// form a chip with an icon shows the icon alone; the label stays its tooltip and accessible name.

#include "ui/glyph_icons.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

namespace taliro::chat {

class HeaderBadge : public QWidget
{
    Q_OBJECT
public:
    HeaderBadge(std::optional<ui::Glyph> icon, QString label, QColor foreground, QColor background,
                QWidget* parent = nullptr);

    const QString& label() const { return m_label; }
    bool isCompact() const { return m_compact; }
    // Only a chip with an icon has a compact form.
    void setCompact(bool compact);
    // Widths of the two forms (equal without an icon).
    int fullWidth() const;
    int compactWidth() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont labelFont() const;

    std::optional<ui::Glyph> m_icon;
    QString m_label;
    QColor m_foreground;
    QColor m_background;
    bool m_compact = false;
};

}  // namespace taliro::chat
