#include "features/ai/ai_markdown_text.h"

#include "features/ai/ai_text_piece.h"

#include <QEvent>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace taliro::ai {

namespace {

const QString kFence = QStringLiteral("```");
// The space between two pieces.
constexpr int kSpacing = 8;

// Code is trimmed; plain text loses only the line breaks that stand against a fence.
QString shown(bool code, const QString& raw)
{
    if (code)
        return raw.trimmed();
    qsizetype begin = 0;
    qsizetype end = raw.size();
    while (begin < end && (raw[begin] == u'\n' || raw[begin] == u'\r'))
        ++begin;
    while (end > begin && (raw[end - 1] == u'\n' || raw[end - 1] == u'\r'))
        --end;
    return raw.mid(begin, end - begin);
}

// A plain segment longer than this is shown in several pieces cut after a line break, so that
// streamed text lays out again only the last of them.
constexpr qsizetype kPieceCharacters = 2000;

// The pieces of a segment's shown text: cut at the first line break after kPieceCharacters,
// which keeps every earlier cut where it was as text is appended.
QStringList piecesOf(bool code, const QString& text)
{
    if (code || text.size() <= kPieceCharacters)
        return {text};
    QStringList pieces;
    qsizetype start = 0;
    while (text.size() - start > kPieceCharacters) {
        const qsizetype cut = text.indexOf(u'\n', start + kPieceCharacters);
        if (cut < 0)
            break;
        pieces.push_back(text.mid(start, cut - start));
        start = cut + 1;
    }
    pieces.push_back(text.mid(start));
    return pieces;
}

}  // namespace

std::vector<AiMarkdownText::Segment> AiMarkdownText::split(const QString& text)
{
    std::vector<Segment> segments;
    int place = 0;
    qsizetype start = 0;
    while (true) {
        const qsizetype fence = text.indexOf(kFence, start);
        const qsizetype end = fence < 0 ? text.size() : fence;
        const bool code = place % 2 == 1;
        const QString raw = text.mid(start, end - start);
        if (!shown(code, raw).isEmpty())
            segments.push_back(Segment{code, shown(code, raw)});
        if (fence < 0)
            break;
        start = fence + kFence.size();
        ++place;
    }
    return segments;
}

AiMarkdownText::AiMarkdownText(QWidget* parent) : QWidget(parent), m_frame(new QTimer(this))
{
    m_frame->setSingleShot(true);
    m_frame->setInterval(16);
    connect(m_frame, &QTimer::timeout, this, &AiMarkdownText::flush);
}

void AiMarkdownText::setText(const QString& text)
{
    m_frame->stop();
    m_pending.clear();
    for (const Piece& piece : m_pieces)
        delete piece.view;
    m_pieces.clear();
    m_text = text;
    m_tailStart = 0;
    m_tailPlace = 0;
    renderFromTail();
    placeFrom(0);
}

void AiMarkdownText::appendText(const QString& text)
{
    if (text.isEmpty())
        return;
    m_pending += text;
    if (!m_frame->isActive())
        m_frame->start();
}

void AiMarkdownText::flush()
{
    m_frame->stop();
    if (m_pending.isEmpty())
        return;
    m_text += m_pending;
    m_pending.clear();
    placeFrom(renderFromTail());
}

std::vector<AiTextPiece*> AiMarkdownText::pieces() const
{
    std::vector<AiTextPiece*> views;
    for (const Piece& piece : m_pieces)
        views.push_back(piece.view);
    return views;
}

// The pieces stand one below the other at the full width, kSpacing apart, each as high as its
// text needs at that width: the hints are those of a column of them.
QSize AiMarkdownText::sizeHint() const
{
    QSize hint(0, 0);
    for (const Piece& piece : m_pieces) {
        const QSize size = piece.view->sizeHint();
        hint.setWidth(std::max(hint.width(), size.width()));
        hint.rheight() += size.height();
    }
    if (!m_pieces.empty())
        hint.rheight() += kSpacing * int(m_pieces.size() - 1);
    return hint;
}

QSize AiMarkdownText::minimumSizeHint() const
{
    // A piece grows but never shrinks below its hint vertically; across, it shrinks to its minimum.
    QSize hint(0, 0);
    for (const Piece& piece : m_pieces) {
        const QSize minimum = piece.view->minimumSizeHint();
        hint.setWidth(std::max(hint.width(), minimum.width()));
        hint.rheight() += std::max(minimum.height(), piece.view->sizeHint().height());
    }
    if (!m_pieces.empty())
        hint.rheight() += kSpacing * int(m_pieces.size() - 1);
    return hint;
}

// Exact at the width the pieces are placed at. Layouts also try other widths (the width of the
// message's own size hint, the list's width with and without its scroll bar) before they settle:
// those get an estimate, so that each text is laid out only at the width it is shown at. When
// placed, the exact height replaces the estimate (placeFrom tells the layouts).
int AiMarkdownText::heightForWidth(int width) const
{
    if (width == m_placedWidth && m_placedHeight >= 0)
        return m_placedHeight;
    int height = 0;
    for (const Piece& piece : m_pieces)
        height += piece.view->estimatedHeightForWidth(width);
    if (!m_pieces.empty())
        height += kSpacing * int(m_pieces.size() - 1);
    return height;
}

bool AiMarkdownText::event(QEvent* event)
{
    // Shown at last, or a piece's hints changed (its font or style): place them all again.
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show)
        placeFrom(0);
    return QWidget::event(event);
}

void AiMarkdownText::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (width() != m_placedWidth)
        placeFrom(0);
}

void AiMarkdownText::placeFrom(size_t first)
{
    // Hidden, the width is not yet the one shown: placed when shown.
    if (!isVisible()) {
        m_placedHeight = -1;
        m_placedWidth = -1;
        return;
    }
    const int width = this->width();
    if (width != m_placedWidth || first > m_pieces.size())
        first = 0;
    int y = first == 0 ? 0 : m_pieces[first - 1].view->geometry().bottom() + 1 + kSpacing;
    for (size_t i = first; i < m_pieces.size(); ++i) {
        AiTextPiece* view = m_pieces[i].view;
        const QRect place(0, y, width, view->heightForWidth(width));
        if (view->geometry() != place)
            view->setGeometry(place);
        y += place.height() + kSpacing;
    }
    const int height = m_pieces.empty() ? 0 : y - kSpacing;
    const bool changed = height != m_placedHeight || width != m_placedWidth;
    m_placedHeight = height;
    m_placedWidth = width;
    if (changed)
        updateGeometry();
}

// Splits again from the start of the last raw segment: the pieces before it are final. Gives
// the place of the first piece that is new or shows another text.
size_t AiMarkdownText::renderFromTail()
{
    size_t firstChanged = std::numeric_limits<size_t>::max();
    std::vector<AiTextPiece*> reusable;
    while (!m_pieces.empty() && m_pieces.back().place == m_tailPlace) {
        reusable.insert(reusable.begin(), m_pieces.back().view);
        m_pieces.pop_back();
    }
    int place = m_tailPlace;
    qsizetype start = m_tailStart;
    while (true) {
        const qsizetype fence = m_text.indexOf(kFence, start);
        const qsizetype end = fence < 0 ? m_text.size() : fence;
        const bool code = place % 2 == 1;
        const QString text = shown(code, m_text.mid(start, end - start));
        if (!text.isEmpty()) {
            size_t reused = 0;
            for (const QString& piece : piecesOf(code, text)) {
                AiTextPiece* view = nullptr;
                if (place == m_tailPlace && reused < reusable.size()) {
                    view = std::exchange(reusable[reused++], nullptr);
                } else {
                    view = new AiTextPiece(code, this);
                    firstChanged = std::min(firstChanged, m_pieces.size());
                }
                if (view->text() != piece) {
                    view->setText(piece);
                    firstChanged = std::min(firstChanged, m_pieces.size());
                }
                if (view->isHidden())
                    view->show();
                m_pieces.push_back(Piece{place, view});
            }
        }
        if (fence < 0)
            break;
        start = fence + kFence.size();
        ++place;
    }
    for (AiTextPiece* view : reusable)
        delete view;
    m_tailStart = start;
    m_tailPlace = place;
    return std::min(firstChanged, m_pieces.size());
}

}  // namespace taliro::ai
