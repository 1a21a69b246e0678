/*
 * Draws a department's area as a rounded frame with its name and member count in the heading.
 * setRecord() derives place, size, stacking and opacity from the record, and paint() works from
 * that stored state with the area's corner as origin. A ghost area also fills itself.
 */
#include "features/enterprise/department_area_item.h"

#include "core/enterprise_canvas/canvas_geometry.h"
#include "features/enterprise/architecture_scene_layers.h"
#include "features/enterprise/architecture_scene_painting.h"
#include "ui/theme/theme.h"

#include <QPainter>
#include <QStyleOptionGraphicsItem>

#include <algorithm>

namespace taliro::enterprise {

using namespace canvas;
using namespace scene_painting;

DepartmentAreaItem::DepartmentAreaItem()
{
    setAcceptedMouseButtons(Qt::NoButton);
    setZValue(layer::kDepartments);
}

void DepartmentAreaItem::setRecord(const JsonObject& record, int memberCount, bool ghost)
{
    const QRectF area = departmentRect(record);
    // Checked apart from the record, so an unchanged record still puts a moved item back.
    if (pos() != area.topLeft())
        setPos(area.topLeft());
    if (record == m_record && memberCount == m_members && ghost == m_ghost)
        return;
    // The scene must hear of a new size before boundingRect() changes, or its index goes stale.
    if (area.size() != m_size)
        prepareGeometryChange();
    m_size = area.size();
    m_record = record;
    m_members = memberCount;
    m_ghost = ghost;
    setObjectName(QStringLiteral("architecture-department-") + idOf(record));
    setZValue(ghost ? layer::kGhostDepartments : layer::kDepartments);
    setOpacity(ghost ? 0.46 : 1.0);
    update();
}

QColor DepartmentAreaItem::fillColor(const JsonObject& record)
{
    return blendedOver(departmentColor(record), 0.045,
                       ui::theme::color(ui::theme::canvas::kBackground));
}

QRectF DepartmentAreaItem::boundingRect() const
{
    return {QPointF(), m_size};
}

void DepartmentAreaItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*)
{
    const quint32 color = departmentColor(m_record);
    const QRectF area(QPointF(), m_size);
    painter->setRenderHint(QPainter::Antialiasing);
    if (m_ghost) {
        painter->setPen(QPen(argb(color, 0.38), 1));
        painter->setBrush(argb(color, 0.045));
    } else {
        // The fill is the background's; the border is blended over it once.
        painter->setPen(QPen(blendedOver(color, 0.38, fillColor(m_record)), 1));
        painter->setBrush(Qt::NoBrush);
    }
    // Half a unit in, so the border stays inside boundingRect().
    painter->drawRoundedRect(area.adjusted(0.5, 0.5, -0.5, -0.5), 24, 24);
    // Below a quarter of full scale the frame is drawn without its heading.
    if (levelOfDetail(painter, option) < 0.25)
        return;
    painter->setPen(Qt::NoPen);
    painter->setBrush(argb(color));
    painter->drawEllipse(QRectF(22, 24, 9, 9));
    painter->setFont(uiFont(ui::theme::type::kSubtitle, ui::theme::type::kBlack));
    painter->setPen(argb(color).lighter(135));
    const QString name = textOf(m_record, "name");
    // Keeps room for the count after a long name: in an area 400 wide the name gets at most 200,
    // so the count starts by 40 + 200 + 12 = 252 and ends by 352.
    const double nameWidth
        = std::min(QFontMetricsF(painter->font()).horizontalAdvance(name), m_size.width() - 200);
    drawElided(painter, QRectF(40, 14, nameWidth + 2, 28), name);
    painter->setFont(uiFont(ui::theme::type::kCaption));
    painter->setPen(ui::theme::color(ui::theme::canvas::kMutedText));
    drawElided(painter, QRectF(40 + nameWidth + 12, 14, 100, 28), membersText());
}

QString DepartmentAreaItem::membersText() const
{
    return QString::number(m_members) + QStringLiteral(" 个岗位");
}

QString DepartmentAreaItem::accessibleText() const
{
    return textOf(m_record, "name") + QStringLiteral(" · ") + membersText();
}

}  // namespace taliro::enterprise
