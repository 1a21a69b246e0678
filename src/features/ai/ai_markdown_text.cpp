#include "features/ai/ai_markdown_text.h"

#include <QEvent>
#include <QFont>
#include <QLabel>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace taliro::ai {

namespace {

const QString kFence = QStringLiteral("```");
// The space between two labels.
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

// A plain segment longer than this is shown in several labels cut after a line break, so that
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

// A wrapped label whose size hints cost one layout per text and width. QLabel's own hints lay
// a selectable text out again on every call, three more times for its size hints (at no width,
// at full width and at 80 characters), and layouts ask every label of a message each time one
// of them changes.
class TextPiece : public QLabel
{
public:
    using QLabel::QLabel;
    // Layouts take the height from heightForWidth; the hint only gives the height at the last
    // width asked, with no layout of its own (a new label's width is a stand-in).
    QSize sizeHint() const override
    {
        const int w = fontMetrics().averageCharWidth() * 80;
        if (!m_heights.empty() && text() == m_measured)
            return {w, m_heights.back().second};
        return {w, fontMetrics().height()};
    }
    QSize minimumSizeHint() const override { return {fontMetrics().averageCharWidth() * 4, fontMetrics().height()}; }
    int heightForWidth(int width) const override
    {
        const QString current = text();
        if (current.size() != m_measured.size() || current != m_measured) {
            m_measured = current;
            m_heights.clear();
        }
        for (const auto& [w, h] : m_heights) {
            if (w == width)
                return h;
        }
        const int height = QLabel::heightForWidth(width);
        if (m_heights.size() >= 4)
            m_heights.erase(m_heights.begin());
        m_heights.emplace_back(width, height);
        return height;
    }

protected:
    void changeEvent(QEvent* event) override
    {
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
            m_heights.clear();
        QLabel::changeEvent(event);
    }

private:
    mutable QString m_measured;
    mutable std::vector<std::pair<int, int>> m_heights;
};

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
        delete piece.label;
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

std::vector<QLabel*> AiMarkdownText::segmentLabels() const
{
    std::vector<QLabel*> labels;
    for (const Piece& piece : m_pieces)
        labels.push_back(piece.label);
    return labels;
}

// The labels stand one below the other at the full width, kSpacing apart, each as high as its
// text needs at that width: the hints are those of a column of them.
QSize AiMarkdownText::sizeHint() const
{
    QSize hint(0, 0);
    for (const Piece& piece : m_pieces) {
        const QSize size = piece.label->sizeHint();
        hint.setWidth(std::max(hint.width(), size.width()));
        hint.rheight() += size.height();
    }
    if (!m_pieces.empty())
        hint.rheight() += kSpacing * int(m_pieces.size() - 1);
    return hint;
}

QSize AiMarkdownText::minimumSizeHint() const
{
    // A label grows but never shrinks below its hint vertically; across, it shrinks to its minimum.
    QSize hint(0, 0);
    for (const Piece& piece : m_pieces) {
        const QSize minimum = piece.label->minimumSizeHint();
        hint.setWidth(std::max(hint.width(), minimum.width()));
        hint.rheight() += std::max(minimum.height(), piece.label->sizeHint().height());
    }
    if (!m_pieces.empty())
        hint.rheight() += kSpacing * int(m_pieces.size() - 1);
    return hint;
}

int AiMarkdownText::heightForWidth(int width) const
{
    if (width == m_placedWidth && m_placedHeight >= 0)
        return m_placedHeight;
    int height = 0;
    for (const Piece& piece : m_pieces)
        height += piece.label->heightForWidth(width);
    if (!m_pieces.empty())
        height += kSpacing * int(m_pieces.size() - 1);
    return height;
}

bool AiMarkdownText::event(QEvent* event)
{
    // Shown at last, or a label's hints changed (its font or style): place them all again.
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
    int y = first == 0 ? 0 : m_pieces[first - 1].label->geometry().bottom() + 1 + kSpacing;
    for (size_t i = first; i < m_pieces.size(); ++i) {
        QLabel* label = m_pieces[i].label;
        const QRect place(0, y, width, label->heightForWidth(width));
        if (label->geometry() != place)
            label->setGeometry(place);
        y += place.height() + kSpacing;
    }
    const int height = m_pieces.empty() ? 0 : y - kSpacing;
    const bool changed = height != m_placedHeight || width != m_placedWidth;
    m_placedHeight = height;
    m_placedWidth = width;
    if (changed)
        updateGeometry();
}

QLabel* AiMarkdownText::makeLabel(bool code)
{
    auto* label = new TextPiece(this);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    if (code) {
        QFont font(QStringLiteral("Consolas"));
        font.setStyleHint(QFont::Monospace);
        font.setFamilies({QStringLiteral("Consolas"), QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Noto Sans Mono CJK SC")});
        label->setFont(font);
        label->setObjectName(QStringLiteral("ai-code-block"));
        label->setStyleSheet(QStringLiteral("QLabel { background:#1f2430; color:#ffffff; border-radius:8px; padding:10px 12px; }"));
    } else {
        label->setStyleSheet(QStringLiteral("QLabel { color:#1f2430; background:transparent; }"));
    }
    return label;
}

// Splits again from the start of the last raw segment: the pieces before it are final. Gives
// the place of the first piece whose label is new or shows another text.
size_t AiMarkdownText::renderFromTail()
{
    size_t firstChanged = std::numeric_limits<size_t>::max();
    std::vector<QLabel*> reusable;
    while (!m_pieces.empty() && m_pieces.back().place == m_tailPlace) {
        reusable.insert(reusable.begin(), m_pieces.back().label);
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
                QLabel* label = nullptr;
                if (place == m_tailPlace && reused < reusable.size()) {
                    label = std::exchange(reusable[reused++], nullptr);
                } else {
                    label = makeLabel(code);
                    firstChanged = std::min(firstChanged, m_pieces.size());
                }
                if (label->text() != piece) {
                    label->setText(piece);
                    firstChanged = std::min(firstChanged, m_pieces.size());
                }
                if (label->isHidden())
                    label->show();
                m_pieces.push_back(Piece{place, label});
            }
        }
        if (fence < 0)
            break;
        start = fence + kFence.size();
        ++place;
    }
    for (QLabel* label : reusable)
        delete label;
    m_tailStart = start;
    m_tailPlace = place;
    return std::min(firstChanged, m_pieces.size());
}

}  // namespace taliro::ai
