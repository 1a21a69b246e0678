/*
 * Turns packed colour values into QColor, keeps a shared cache of fonts and draws short texts and
 * chips for canvas items. The text helpers measure and draw with the font the painter holds, so a
 * caller sets the font first. drawElided and drawWrapped also use its current pen, while drawChip
 * sets pen and brush itself and leaves them changed.
 */
#include "features/enterprise/architecture_scene_painting.h"

#include "ui/theme/theme.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QTextLayout>

#include <cmath>

namespace taliro::enterprise::scene_painting {

namespace {

// setFamilies replaces the constructor's single family with an ordered fallback list, so a system
// without the first font tries the next.
QFont makeFont(int pixelSize, int weight)
{
    QFont font(QStringLiteral("Microsoft YaHei"));
    font.setFamilies({QStringLiteral("Microsoft YaHei"), QStringLiteral("Noto Sans CJK SC"),
                      QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("sans-serif")});
    font.setPixelSize(pixelSize);
    font.setWeight(static_cast<QFont::Weight>(weight));
    return font;
}

}  // namespace

QColor argb(quint32 value, double opacity)
{
    // The value's own alpha is scaled, not replaced: 0xFF336699 at 0.5 becomes half transparent,
    // while 0x00336699 stays invisible at any opacity.
    QColor c = QColor::fromRgba(value);
    c.setAlphaF(static_cast<float>(c.alphaF() * opacity));
    return c;
}

QColor blendedOver(quint32 color, double opacity, QColor ground)
{
    const QColor c = QColor::fromRgba(color);
    const double a = c.alphaF() * opacity;
    // Weighted mean per channel, rounded: 0 over 255 at a = 0.045 gives 243.525, so 244.
    const auto mix = [a](int top, int below) {
        return static_cast<int>(std::lround(top * a + below * (1 - a)));
    };
    return QColor(mix(c.red(), ground.red()), mix(c.green(), ground.green()),
                  mix(c.blue(), ground.blue()));
}

const QFont& uiFont(int pixelSize, int weight)
{
    static QHash<int, QFont> fonts;
    // Size and weight share one integer, so 12 px at weight 400 is stored under 12400.
    const int key = pixelSize * 1000 + weight;
    auto it = fonts.find(key);
    if (it == fonts.end())
        it = fonts.insert(key, makeFont(pixelSize, weight));
    return it.value();
}

double levelOfDetail(const QPainter* painter, const QStyleOptionGraphicsItem* option)
{
    return option->levelOfDetailFromTransform(painter->worldTransform());
}

void drawElided(QPainter* painter, const QRectF& box, const QString& text, Qt::Alignment align)
{
    const QString shown
        = painter->fontMetrics().elidedText(text, Qt::ElideRight, static_cast<int>(box.width()));
    painter->drawText(box, static_cast<int>(align | Qt::AlignVCenter | Qt::TextSingleLine), shown);
}

void drawWrapped(QPainter* painter, const QRectF& box, const QString& text, int lines)
{
    const QFontMetricsF metrics(painter->font());
    QTextLayout layout(text, painter->font());
    layout.beginLayout();
    double y = 0;
    int count = 0;
    QString rest;
    while (count < lines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(box.width());
        ++count;
        if (count == lines) {
            // The last permitted line takes all remaining text, not just its own part, so that
            // eliding sees the overflow. Shorter text leaves `rest` empty, as the loop has already
            // drawn it all.
            rest = text.mid(line.textStart());
            break;
        }
        painter->drawText(QPointF(box.left(), box.top() + y + metrics.ascent()),
                          text.mid(line.textStart(), line.textLength()));
        y += metrics.lineSpacing();
    }
    layout.endLayout();
    if (!rest.isEmpty()) {
        painter->drawText(QPointF(box.left(), box.top() + y + metrics.ascent()),
                          metrics.elidedText(rest, Qt::ElideRight, box.width()));
    }
}

void drawChip(QPainter* painter, QPointF at, const QString& text, double* width)
{
    const QFontMetricsF metrics(painter->font());
    const double w = metrics.horizontalAdvance(text) + 16;
    // Height 22 with radius 11 gives fully round ends; the 16 added above leaves 8 on each side of
    // the text.
    const QRectF box(at, QSizeF(w, 22));
    painter->setPen(QPen(ui::theme::color(ui::theme::canvas::kCardOutline), 1));
    painter->setBrush(ui::theme::color(ui::theme::canvas::kChannelBox));
    painter->drawRoundedRect(box, 11, 11);
    painter->setPen(ui::theme::color(ui::theme::canvas::kSoftText));
    painter->drawText(box, Qt::AlignCenter, text);
    *width = w;
}

}  // namespace taliro::enterprise::scene_painting
