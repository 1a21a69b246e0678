#pragma once

// One piece of a message text: plain text, wrapped at the width it is given and selectable with
// the mouse and the keyboard (and copied with Ctrl+C or its context menu), either as running
// text or as code in a monospace font on a dark rounded block. The text is laid out once per
// width (QTextLayout) and only the lines in view are painted, so a long answer costs one layout
// of its text, however often layouts ask for its height.

#include <QFont>
#include <QString>
#include <QTextLayout>
#include <QWidget>

#include <optional>
#include <utility>
#include <vector>

namespace taliro::ai {

class AiTextPiece : public QWidget
{
    Q_OBJECT
public:
    explicit AiTextPiece(bool code, QWidget* parent = nullptr);

    bool isCode() const { return m_code; }
    const QString& text() const { return m_text; }
    void setText(const QString& text);

    QString selectedText() const;
    void selectAll();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    // Exact: the text laid out at that width (once per width).
    int heightForWidth(int width) const override;
    // The exact height when the text has been laid out at that width, else an estimate from the
    // characters' usual advances, without a layout. For layouts that try widths the text is not
    // shown at.
    int estimatedHeightForWidth(int width) const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The text laid out at a text width (the widget's width less its margins); the height it
    // takes, margins included.
    int layOut(int textWidth) const;
    int textWidthOf(int width) const;
    // The height at a text width laid out before, if any.
    std::optional<int> knownHeight(int textWidth) const;
    int lineHeight() const;
    // The character under a point of the widget.
    int positionAt(QPoint point) const;
    void setCursorPosition(int position, bool keepAnchor);
    void copySelection() const;
    void forgetLayout();

    bool m_code;
    QString m_text;
    mutable QTextLayout m_layout;
    // The layout does not hold the current text yet.
    mutable bool m_textChanged = true;
    // The text width the layout holds (-1: none) and its height.
    mutable int m_laidOutWidth = -1;
    mutable int m_laidOutHeight = 0;
    // Heights at the last few widths asked, margins included.
    mutable std::vector<std::pair<int, int>> m_heights;
    // The font the layout and estimates were made in.
    mutable QFont m_laidOutFont;
    // For estimates: each paragraph's usual advance, in pixels (empty: not yet measured).
    mutable std::vector<qreal> m_paragraphAdvances;
    int m_anchor = 0;
    int m_cursor = 0;
};

}  // namespace taliro::ai
