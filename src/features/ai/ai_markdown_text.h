#pragma once

// One message text split at its "```" fences: plain segments as selectable text, code segments
// trimmed in a monospace font on a dark rounded block (each an AiTextPiece). Streamed text is
// appended in batches of one frame; only the last segment is laid out again. The pieces are
// placed by the widget itself rather than by a layout: a piece added or grown during a stream
// then moves nothing above it and lays out no other piece or message.

#include <QString>
#include <QWidget>

#include <vector>

class QTimer;

namespace taliro::ai {

class AiTextPiece;

class AiMarkdownText : public QWidget
{
    Q_OBJECT
public:
    struct Segment
    {
        bool code = false;
        QString text;
        friend bool operator==(const Segment&, const Segment&) = default;
    };
    // The non-empty segments; a segment's kind follows its place between the fences.
    static std::vector<Segment> split(const QString& text);

    explicit AiMarkdownText(QWidget* parent = nullptr);

    void setText(const QString& text);
    // Shown with the next frame, together with whatever else arrives until then.
    void appendText(const QString& text);
    // The whole text, including what is still waiting for the next frame.
    QString text() const { return m_text + m_pending; }
    // Shows what is waiting now.
    void flush();
    // The pieces shown, in order; a long plain segment has several.
    std::vector<AiTextPiece*> pieces() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Piece
    {
        int place;
        AiTextPiece* view;
    };
    size_t renderFromTail();
    // Places the pieces from `first` on, top to bottom at the current width, and tells the
    // message when the height changed.
    void placeFrom(size_t first);

    // The width the pieces were last placed at and the height they took.
    int m_placedWidth = -1;
    int m_placedHeight = -1;
    QTimer* m_frame;
    QString m_text;
    QString m_pending;
    // Where the last raw segment begins in m_text, and its place among the fences.
    qsizetype m_tailStart = 0;
    int m_tailPlace = 0;
    std::vector<Piece> m_pieces;
};

}  // namespace taliro::ai
