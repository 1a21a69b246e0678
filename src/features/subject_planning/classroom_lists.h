#pragma once

// The painted cards of the classroom's assignment and feedback tabs: a title with a status chip,
// grey lines, attachment chips, a footer under a divider and up to two action buttons. A refresh
// updates the model in place. A click on an enabled button triggers it; from the keyboard the
// current card's buttons are chosen with Left/Right and pressed with Return/Enter/Space;
// assistive technology finds the buttons by their text under their card and presses them.

#include "core/models/keyed_row_model.h"
#include "core/subject_planning/classroom_rules.h"
#include "ui/card_list_view.h"

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>

#include <optional>

namespace taliro::subject_planning {

// The plan cards of the classroom: the student name over grade + " · " + status, painted by
// ui::ChoiceCardDelegate (same roles as PlanListModel). Rows are keyed by the plan's id.
struct ClassroomPlanRow
{
    QString id;
    QString title;
    QString subtitle;
    bool selected = false;
    friend bool operator==(const ClassroomPlanRow&, const ClassroomPlanRow&) = default;
};

class ClassroomPlanModel : public KeyedRowModel<ClassroomPlanRow>
{
    Q_OBJECT
public:
    using KeyedRowModel<ClassroomPlanRow>::KeyedRowModel;
    void setPlans(const std::vector<SubjectPlanningPlan>& plans, const QString& selectedId);
    QString planIdAt(int row) const;
    QVariant data(const QModelIndex& index, int role) const override;
};

// The cards, keyed by the assignment's or the lesson's id; the keyboard's chosen button stays
// on its card when a refresh moves it.
class ClassroomCardModel : public KeyedRowModel<ClassroomCard>
{
    Q_OBJECT
public:
    // OpensRole: the card has buttons and they can be pressed now.
    enum Role { FocusedButtonRole = Qt::UserRole + 1, EnabledRole, OpensRole };
    using KeyedRowModel<ClassroomCard>::KeyedRowModel;

    void setCards(const std::vector<ClassroomCard>& cards);
    const std::vector<ClassroomCard>& cards() const { return rows(); }
    // Buttons are painted disabled and do nothing while a write runs.
    void setEnabled(bool enabled);
    bool isEnabled() const { return m_enabled; }
    void setFocusedButton(int row, int button);
    int focusedRow() const { return m_focusedRow; }
    int focusedButton() const { return m_focusedButton; }

    QVariant data(const QModelIndex& index, int role) const override;

private:
    bool m_enabled = true;
    int m_focusedRow = -1;
    int m_focusedButton = 0;
};

class ClassroomCardDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static int cardHeight(const ClassroomCard& card);
    // Where each button of `card` sits inside `rect`.
    static std::vector<QRect> buttonRects(const QRect& rect, const ClassroomCard& card);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class ClassroomCardView : public ui::CardListView
{
    Q_OBJECT
public:
    explicit ClassroomCardView(QWidget* parent = nullptr);
    ClassroomCardModel* cardModel() const { return m_model; }
    void setCards(const std::vector<ClassroomCard>& cards);
    void setActionsEnabled(bool enabled);
    // Button `button` of card `row` in view coordinates.
    QRect buttonRectOf(int row, int button) const;

    QRect controlRect(const QModelIndex& index, int control) const override;
    int currentControl(const QModelIndex& index) const override;
    // As a click on the button: it becomes the card's chosen one and is pressed.
    void pressControl(const QModelIndex& index, int control) override;

Q_SIGNALS:
    // Button `action` of the card whose assignment or lesson is `cardId`.
    void actionTriggered(const QString& cardId, taliro::subject_planning::CardAction action);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

    int rowsHeight() const override;

private:
    void press(const QModelIndex& index);
    ClassroomCardModel* m_model;
    std::optional<int> m_clickedButton;  // set while a click is being delivered (-1: beside)
};

}  // namespace taliro::subject_planning
