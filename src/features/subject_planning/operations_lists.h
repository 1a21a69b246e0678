#pragma once

// The painted lists of the operations page: the resource cards of the library (avatar, title,
// subject · category · time, the file line, and the two icon buttons "编辑资料" and "删除资料" for
// managers) and the supervision alert cards. A refresh updates the rows in place. On a resource
// card a click on a button triggers it; from the keyboard Left/Right choose the current card's
// button and Return/Enter/Space press it. Each row carries its key as a model role.

#include "core/subject_planning/operations_rules.h"
#include "ui/row_list_view.h"
#include "ui/row_vector_model.h"

#include <QStyledItemDelegate>

#include <optional>

namespace taliro::subject_planning {

class ResourceListModel : public ui::RowVectorModel<ResourceRow>
{
    Q_OBJECT
public:
    enum Role { KeyRole = Qt::UserRole + 1, ActionsRole, FocusedButtonRole, HasFileRole };
    enum Button { editButton = 0, deleteButton = 1 };
    using ui::RowVectorModel<ResourceRow>::RowVectorModel;

    void setRows(std::vector<ResourceRow> rows);
    // Managers see the buttons; they are painted disabled while a write runs.
    void setActions(bool shown, bool enabled);
    bool actionsShown() const { return m_shown; }
    bool actionsEnabled() const { return m_enabled; }
    void setFocusedButton(int row, int button);
    int focusedButton(int row) const { return row == m_focusedRow ? m_focusedButton : editButton; }

    QVariant data(const QModelIndex& index, int role) const override;
    qint64 dataCalls() const { return m_dataCalls; }

private:
    bool m_shown = false;
    bool m_enabled = true;
    int m_focusedRow = -1;
    int m_focusedButton = editButton;
    mutable qint64 m_dataCalls = 0;
};

class ResourceCardDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int kGap = 10;
    static constexpr int kButtonSize = 36;

    using QStyledItemDelegate::QStyledItemDelegate;
    // Where button `button` of a card painted in `rect` sits.
    static QRect buttonRect(const QRect& rect, int button);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class ResourceListView : public ui::RowListView
{
    Q_OBJECT
public:
    explicit ResourceListView(QWidget* parent = nullptr);
    ResourceListModel* resourceModel() const { return m_model; }
    // Button `button` of card `row` in view coordinates.
    QRect buttonRectOf(int row, int button) const;

Q_SIGNALS:
    void editRequested(int row);
    void deleteRequested(int row);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void press(const QModelIndex& index);
    ResourceListModel* m_model;
    std::optional<int> m_clickedButton;  // set while a click is being delivered
};

class AlertListModel : public ui::RowVectorModel<AlertCard>
{
    Q_OBJECT
public:
    enum Role { KeyRole = Qt::UserRole + 1, NeverOpensRole };
    using ui::RowVectorModel<AlertCard>::RowVectorModel;
    void setCards(std::vector<AlertCard> cards) { replaceRows(std::move(cards)); }
    QVariant data(const QModelIndex& index, int role) const override;
};

class AlertCardDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr QRgb kHighBackground = 0xFFFFEBEE;
    static constexpr QRgb kHighText = 0xFFD32F2F;
    static constexpr QRgb kOtherBackground = 0xFFFFF3E0;
    static constexpr QRgb kOtherText = 0xFFEF6C00;
    static constexpr int kHeight = 104;

    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace taliro::subject_planning
