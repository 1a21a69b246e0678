/*
 * Draws one read-only piece of plain text or code, with selection, copying and keyboard movement,
 * on a single QTextLayout. Setting the text or changing the font only discards the layout; it is
 * made again when a height, a painting or a position needs it. That one layout holds the lines of
 * the last width asked for, so code that reads lines first calls layOut with the widget's current
 * width. Heights of a few other widths are remembered, and a rougher estimate needs no layout at
 * all. Anchor and cursor are positions in the original text, and the selection lies between them.
 */
#include "features/ai/ai_text_piece.h"

#include "ui/theme/theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <optional>

namespace taliro::ai {

namespace {

constexpr qreal kPlainLineHeight = 1.65;
constexpr qreal kCodeLineHeight = 1.55;
constexpr int kCodePaddingX = 12;
constexpr int kCodePaddingY = 10;
constexpr qreal kCodeRadius = 8;
const QColor kPlainInk = ui::theme::color(ui::theme::assistant::kInk);
const QColor kCodeInk = ui::theme::color(ui::theme::assistant::kCodeInk);
const QColor kCodeGround = ui::theme::color(ui::theme::assistant::kCodeGround);

// What assistive technology reads of a piece: static text, its whole text as the name.
class PieceAccessible : public QAccessibleWidget
{
public:
    explicit PieceAccessible(AiTextPiece* piece) : QAccessibleWidget(piece, QAccessible::StaticText)
    { }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return static_cast<const AiTextPiece*>(widget())->text();
        return QAccessibleWidget::text(t);
    }
};

// Returning null for other objects lets Qt go on to its other accessibility factories.
QAccessibleInterface* pieceAccessible(const QString&, QObject* object)
{
    if (auto* piece = qobject_cast<AiTextPiece*>(object))
        return new PieceAccessible(piece);
    return nullptr;
}

// The text as the layout takes it: a line break ends the line there (a text layout knows only
// the line separator), a CR before an LF takes no room. One character for one, so positions in
// the layout are positions in the text.
QString shownText(const QString& text)
{
    QString shown = text;
    // For example, "a\r\nb" becomes a, a zero-width space, a line separator and b, still four
    // characters. A CR on its own, also at the very end, becomes a line separator.
    for (qsizetype i = 0; i < shown.size(); ++i) {
        if (shown[i] == u'\n')
            shown[i] = QChar::LineSeparator;
        else if (shown[i] == u'\r')
            shown[i] = i + 1 < shown.size() && text[i + 1] == u'\n' ? QChar(0x200B)
                                                                    : QChar::LineSeparator;
    }
    return shown;
}

}  // namespace

AiTextPiece::AiTextPiece(bool code, QWidget* parent) : QWidget(parent), m_code(code)
{
    // The factory serves the whole process, so the static initializer installs it once, with the
    // first piece made.
    static const bool accessible = [] {
        QAccessible::installFactory(pieceAccessible);
        return true;
    }();
    Q_UNUSED(accessible);
    // Clicking gives the piece the focus it needs for its keys, while Tab passes it by.
    setFocusPolicy(Qt::ClickFocus);
    setCursor(Qt::IBeamCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    if (code) {
        QFont mono(QStringLiteral("Consolas"));
        mono.setStyleHint(QFont::Monospace);
        mono.setFamilies({QStringLiteral("Consolas"), QStringLiteral("DejaVu Sans Mono"),
                          QStringLiteral("Noto Sans Mono CJK SC")});
        setFont(mono);
        // The padding is set as contents margins, which the width, height, painting and
        // hit-testing code all read, so it has to be changed only here.
        setContentsMargins(kCodePaddingX, kCodePaddingY, kCodePaddingX, kCodePaddingY);
        setObjectName(QStringLiteral("ai-code-block"));
    }
    QTextOption option;
    // Breaks between words where possible and inside a word that is longer than the line, so a
    // long path or address still wraps.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_layout.setTextOption(option);
    m_layout.setCacheEnabled(true);
}

void AiTextPiece::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    // The layout gets its text only at the next layOut, so several changes in a row cost one
    // conversion.
    m_textChanged = true;
    // Keeps both ends inside a shorter text: a selection from 2 to 10 becomes 2 to 6 when only six
    // characters remain.
    m_anchor = std::min<int>(m_anchor, int(m_text.size()));
    m_cursor = std::min<int>(m_cursor, int(m_text.size()));
    forgetLayout();
    if (QAccessible::isActive()) {
        QAccessibleEvent changed(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&changed);
    }
}

QString AiTextPiece::selectedText() const
{
    // The anchor lies after the cursor when the selection was made backwards. The characters come
    // from m_text, so copied text has its original line breaks and not the layout's separators.
    const int from = std::min(m_anchor, m_cursor);
    return m_text.mid(from, std::abs(m_cursor - m_anchor));
}

void AiTextPiece::selectAll()
{
    m_anchor = 0;
    m_cursor = int(m_text.size());
    update();
}

// Everything measured goes together, since it depends on the text or the font. The width of -1
// can't match a real one, which is at least 1, so the next layOut runs in full. updateGeometry
// makes the parent layout ask for the height again.
void AiTextPiece::forgetLayout()
{
    m_layout.clearLayout();
    m_laidOutWidth = -1;
    m_heights.clear();
    m_paragraphAdvances.clear();
    updateGeometry();
    update();
}

// Rounded to whole pixels: a font of 16 pixels gives 26.4, so 26, for plain text and 24.8, so 25,
// for code.
int AiTextPiece::lineHeight() const
{
    return int(
        std::lround(QFontInfo(font()).pixelSize() * (m_code ? kCodeLineHeight : kPlainLineHeight)));
}

// The lower limit of 1 holds even when the margins use up the width; the estimate divides by this
// value.
int AiTextPiece::textWidthOf(int width) const
{
    const QMargins margins = contentsMargins();
    return std::max(1, width - margins.left() - margins.right());
}

// Breaks the text into lines for a width without margins and returns the height with them. It is
// const because size queries call it, yet it replaces the lines held for any earlier width.
int AiTextPiece::layOut(int textWidth) const
{
    if (textWidth == m_laidOutWidth)
        return m_laidOutHeight;
    // In the font it will be shown in (a style sheet may set it when the widget is polished).
    ensurePolished();
    if (m_textChanged) {
        m_layout.setText(shownText(m_text));
        m_textChanged = false;
    }
    m_layout.setFont(font());
    m_laidOutFont = font();
    const qreal pitch = lineHeight();
    qreal y = 0;
    m_layout.beginLayout();
    while (true) {
        QTextLine line = m_layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(textWidth);
        // Each line stands in the middle of its line height.
        const qreal height = std::max(pitch, line.height());
        line.setPosition(QPointF(0, y + (height - line.height()) / 2));
        y += height;
    }
    m_layout.endLayout();
    const QMargins margins = contentsMargins();
    m_laidOutWidth = textWidth;
    m_laidOutHeight = int(std::ceil(y)) + margins.top() + margins.bottom();
    return m_laidOutHeight;
}

// Answers from the current layout or the remembered heights and never lays out, so the lines in
// m_layout stay as they are.
std::optional<int> AiTextPiece::knownHeight(int textWidth) const
{
    if (textWidth == m_laidOutWidth)
        return m_laidOutHeight;
    for (const auto& [w, h] : m_heights) {
        if (w == textWidth)
            return h;
    }
    return std::nullopt;
}

int AiTextPiece::heightForWidth(int width) const
{
    const int textWidth = textWidthOf(width);
    if (const auto known = knownHeight(textWidth))
        return *known;
    const int height = layOut(textWidth);
    // At most four widths are remembered, and the oldest entry goes first: after 300, 310, 320 and
    // 330, a query for 340 drops 300.
    if (m_heights.size() >= 4)
        m_heights.erase(m_heights.begin());
    m_heights.emplace_back(textWidth, height);
    return height;
}

// Gives an approximate height for less work than a layout. The advance of each paragraph is
// measured once and kept until the text or font changes, so another width costs only one division
// per paragraph. An exact height is preferred if one is known.
int AiTextPiece::estimatedHeightForWidth(int width) const
{
    const int textWidth = textWidthOf(width);
    if (const auto known = knownHeight(textWidth))
        return *known;
    if (m_paragraphAdvances.empty()) {
        ensurePolished();
        // Wide (CJK and full-width) characters take about an em, others the font's average.
        const QFontMetricsF metrics(font());
        const qreal narrow = metrics.averageCharWidth();
        const qreal wide = QFontInfo(font()).pixelSize();
        qreal advance = 0;
        // This walks UTF-16 units, so a character stored as a surrogate pair counts as two narrow
        // ones.
        for (const QChar ch : m_text) {
            if (ch == u'\n') {
                m_paragraphAdvances.push_back(advance);
                advance = 0;
                continue;
            }
            const char16_t c = ch.unicode();
            const bool isWide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF)
                || (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF)
                || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60)
                || (c >= 0xFFE0 && c <= 0xFFE6);
            advance += isWide ? wide : narrow;
        }
        // The last paragraph has no line break to end it. Empty text also gets one entry this way,
        // so an empty list can only mean that nothing has been measured.
        m_paragraphAdvances.push_back(advance);
    }
    // With a width of 400, paragraphs with advances of 1000 and 0 give 3 and 1 lines; the minimum
    // of 1 keeps blank lines.
    int lines = 0;
    for (const qreal advance : m_paragraphAdvances)
        lines += std::max(1, int(std::ceil(advance / textWidth)));
    const QMargins margins = contentsMargins();
    return lines * lineHeight() + margins.top() + margins.bottom();
}

QSize AiTextPiece::sizeHint() const
{
    // Layouts take the height from heightForWidth; the hint only gives the height at the last
    // width laid out, with no layout of its own.
    const QMargins margins = contentsMargins();
    const int width = fontMetrics().averageCharWidth() * 80 + margins.left() + margins.right();
    if (m_laidOutWidth >= 0)
        return {width, m_laidOutHeight};
    return {width, lineHeight() + margins.top() + margins.bottom()};
}

QSize AiTextPiece::minimumSizeHint() const
{
    const QMargins margins = contentsMargins();
    return {fontMetrics().averageCharWidth() * 4 + margins.left() + margins.right(),
            lineHeight() + margins.top() + margins.bottom()};
}

bool AiTextPiece::event(QEvent* event)
{
    if (event->type() == QEvent::FocusOut) {
        // Like a label: the selection goes when the focus leaves for anything but its menu.
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // The context menu takes the focus as a popup, and dropping the selection then would leave
        // its Copy with nothing to copy. Switching to another window keeps the selection too.
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason
            && m_anchor != m_cursor) {
            m_anchor = m_cursor;
            update();
        }
    }
    return QWidget::event(event);
}

// The font is compared with the one last laid out, because layOut itself polishes the widget and
// may cause such an event.
void AiTextPiece::changeEvent(QEvent* event)
{
    // Polishing sends these as well; only a font that differs needs another layout.
    if ((event->type() == QEvent::FontChange && font() != m_laidOutFont)
        || event->type() == QEvent::LayoutDirectionChange)
        forgetLayout();
    QWidget::changeEvent(event);
}

void AiTextPiece::paintEvent(QPaintEvent* event)
{
    // A height query may have left the lines at another width, so they are brought back to the
    // widget's own before drawing.
    layOut(textWidthOf(width()));
    QPainter painter(this);
    if (m_code) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(kCodeGround);
        painter.drawRoundedRect(QRectF(rect()), kCodeRadius, kCodeRadius);
    }
    QList<QTextLayout::FormatRange> selections;
    if (m_anchor != m_cursor) {
        QTextLayout::FormatRange selection;
        selection.start = std::min(m_anchor, m_cursor);
        selection.length = std::abs(m_cursor - m_anchor);
        // The active colours are used in every state, so the selection looks the same while the
        // window is inactive.
        selection.format.setBackground(palette().brush(QPalette::Active, QPalette::Highlight));
        selection.format.setForeground(
            palette().brush(QPalette::Active, QPalette::HighlightedText));
        selections.push_back(selection);
    }
    painter.setPen(m_code ? kCodeInk : kPlainInk);
    const QPointF origin = contentsRect().topLeft();
    // Only the lines in the exposed part are drawn.
    m_layout.draw(&painter, origin, selections, QRectF(event->rect()));
    if (hasFocus())
        m_layout.drawCursor(&painter, origin, m_cursor);
}

// Turns a point in the widget into a text position. Points above the first line count as on it and
// points below the last as on the last, so a drag may leave the widget.
int AiTextPiece::positionAt(QPoint point) const
{
    layOut(textWidthOf(width()));
    const int count = m_layout.lineCount();
    if (count == 0)
        return 0;
    const QPointF at = QPointF(point) - contentsRect().topLeft();
    // The first line whose bottom lies below the point (lines stand in order).
    int low = 0;
    int high = count - 1;
    // A binary search over the line bottoms. The gap under a line's natural height belongs to the
    // next line, because only line.height() is compared and not the pitch.
    while (low < high) {
        const int middle = (low + high) / 2;
        const QTextLine line = m_layout.lineAt(middle);
        if (line.y() + line.height() < at.y())
            low = middle + 1;
        else
            high = middle;
    }
    return m_layout.lineAt(low).xToCursor(at.x());
}

// The one place where clicks, drags and movement keys set the cursor. Keeping the anchor extends
// the selection; otherwise the anchor follows and the selection is gone.
void AiTextPiece::setCursorPosition(int position, bool keepAnchor)
{
    m_cursor = std::clamp(position, 0, int(m_text.size()));
    if (!keepAnchor)
        m_anchor = m_cursor;
    update();
}

void AiTextPiece::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    setCursorPosition(positionAt(event->position().toPoint()),
                      event->modifiers() & Qt::ShiftModifier);
}

void AiTextPiece::mouseMoveEvent(QMouseEvent* event)
{
    // Move events carry no single button, so the set of buttons held is tested here. The anchor
    // stays where the press put it.
    if (event->buttons() & Qt::LeftButton)
        setCursorPosition(positionAt(event->position().toPoint()), true);
}

void AiTextPiece::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || m_text.isEmpty())
        return;
    // The word under the pointer.
    const int at = std::min(positionAt(event->position().toPoint()), int(m_text.size()) - 1);
    // The position was limited to the last character, so a double click past the end still finds a
    // word. In "one two", position 5 gives 4 to 7.
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, m_text);
    words.setPosition(at);
    // A position that already is a boundary starts the word itself; stepping back from it would
    // select the word before.
    const qsizetype start = words.isAtBoundary() ? at : words.toPreviousBoundary();
    // The search backwards may have moved the finder, so it is set again before looking for the
    // end.
    words.setPosition(at);
    const qsizetype end = words.toNextBoundary();
    m_anchor = int(std::max<qsizetype>(0, start));
    m_cursor = int(end < 0 ? m_text.size() : end);
    update();
}

void AiTextPiece::keyPressEvent(QKeyEvent* event)
{
    if (event == QKeySequence::Copy) {
        copySelection();
        return;
    }
    if (event == QKeySequence::SelectAll) {
        selectAll();
        return;
    }
    // The moves below ask the layout for lines, which must be those on the screen.
    layOut(textWidthOf(width()));
    const auto lineOf = [this](int position) {
        const QTextLine line
            = m_layout.lineForTextPosition(std::min<int>(position, int(m_text.size())));
        return line.isValid() ? line.lineNumber() : std::max(0, m_layout.lineCount() - 1);
    };
    // Keeps the horizontal place by looking up the cursor's x in the target line. No column is
    // remembered between key presses, so crossing a short line can shift it. On the first or last
    // line the target is the line itself.
    const auto toLine = [&](int delta) {
        const QTextLine here = m_layout.lineAt(lineOf(m_cursor));
        const int target = std::clamp(here.lineNumber() + delta, 0, m_layout.lineCount() - 1);
        return m_layout.lineAt(target).xToCursor(here.cursorToX(m_cursor));
    };
    struct Move
    {
        QKeySequence::StandardKey move;
        QKeySequence::StandardKey select;
    };
    // Yields the new position and whether the anchor stays, or nothing if the key isn't this move.
    // Both variants of a move share one case, told apart by the select flag.
    const auto target = [&](const Move& m) -> std::optional<std::pair<int, bool>> {
        const bool select = event == m.select;
        if (!select && event != m.move)
            return std::nullopt;
        switch (m.move) {
        case QKeySequence::MoveToNextChar:
            // A selection collapses to its end first, as in an editor.
            if (!select && m_anchor != m_cursor)
                return std::pair{std::max(m_anchor, m_cursor), false};
            // The layout steps by whole characters as the user sees them, so the cursor doesn't
            // land inside a surrogate pair.
            return std::pair{m_layout.nextCursorPosition(m_cursor), select};
        case QKeySequence::MoveToPreviousChar:
            if (!select && m_anchor != m_cursor)
                return std::pair{std::min(m_anchor, m_cursor), false};
            return std::pair{m_layout.previousCursorPosition(m_cursor), select};
        case QKeySequence::MoveToNextWord:
            return std::pair{m_layout.nextCursorPosition(m_cursor, QTextLayout::SkipWords), select};
        case QKeySequence::MoveToPreviousWord:
            return std::pair{m_layout.previousCursorPosition(m_cursor, QTextLayout::SkipWords),
                             select};
        case QKeySequence::MoveToNextLine:
            return std::pair{toLine(1), select};
        case QKeySequence::MoveToPreviousLine:
            return std::pair{toLine(-1), select};
        case QKeySequence::MoveToStartOfLine:
            return std::pair{m_layout.lineAt(lineOf(m_cursor)).textStart(), select};
        case QKeySequence::MoveToEndOfLine: {
            const QTextLine line = m_layout.lineAt(lineOf(m_cursor));
            return std::pair{line.textStart() + line.textLength(), select};
        }
        case QKeySequence::MoveToStartOfDocument:
            return std::pair{0, select};
        case QKeySequence::MoveToEndOfDocument:
            return std::pair{int(m_text.size()), select};
        default:
            return std::nullopt;
        }
    };
    static const Move kMoves[] = {
        {QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar},
        {QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar},
        {QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord},
        {QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord},
        {QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine},
        {QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine},
        {QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine},
        {QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine},
        {QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument},
        {QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument},
    };
    for (const Move& m : kMoves) {
        if (const auto found = target(m)) {
            setCursorPosition(found->first, found->second);
            return;
        }
    }
    // Keys that match no move go to the base class, so a parent widget can still handle them.
    QWidget::keyPressEvent(event);
}

void AiTextPiece::copySelection() const
{
    // With no selection the clipboard keeps what it holds.
    if (m_anchor != m_cursor)
        QApplication::clipboard()->setText(selectedText());
}

void AiTextPiece::contextMenuEvent(QContextMenuEvent* event)
{
    // Qt's own texts of a read-only text's menu, as a label offers them.
    auto* menu = new QMenu(this);
    // popup() returns at once, so the menu has to outlive this function and deletes itself when it
    // closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* copy = menu->addAction(QCoreApplication::translate("QWidgetTextControl", "&Copy"),
                                    this, &AiTextPiece::copySelection);
    copy->setEnabled(m_anchor != m_cursor);
    menu->addSeparator();
    menu->addAction(QCoreApplication::translate("QWidgetTextControl", "Select All"), this,
                    &AiTextPiece::selectAll);
    menu->popup(event->globalPos());
}

}  // namespace taliro::ai
