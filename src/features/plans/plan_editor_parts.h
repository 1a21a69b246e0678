#pragma once

// The rows and panels of the plan editor: one subject's scores, one target row, the metrics the
// server computes, and a multi-line field that grows with its text between two line counts.

#include "core/json/json.h"
#include "core/plans/plan_form_draft.h"
#include "ui/theme/theme.h"

#include <QFrame>
#include <QPlainTextEdit>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QToolButton;

namespace taliro::plans {

// A multi-line text field between `minLines` and `maxLines` lines high, scrolling beyond.
class LinesEdit : public QPlainTextEdit
{
    Q_OBJECT
public:
    LinesEdit(int minLines, int maxLines, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Takes the height of the text's lines, between the two counts.
    void fit();

private:
    int m_minLines;
    int m_maxLines;
    qreal m_lineHeight = 0;  // of the current font; 0 until measured
};

// One line of text that wraps instead of scrolling sideways, so a long text is read whole: 1 to
// `maxLines` lines high (scrolling beyond), Return and Enter insert nothing, and line breaks in
// pasted text become spaces.
class WrappingLineEdit : public LinesEdit
{
    Q_OBJECT
public:
    explicit WrappingLineEdit(int maxLines, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
};

// The subject name in bold in a 58-wide box, then "起始分/区间", "当前分", "目标分". The
// columns line up with scoreColumnsHeader.
class StudentScoreEditor : public QWidget
{
    Q_OBJECT
public:
    // `row` belongs to the editor's form and outlives this widget.
    StudentScoreEditor(StudentScoreDraft* row, QWidget* parent = nullptr);
    QLineEdit* field(int column) const { return m_fields[column]; }

private:
    QLineEdit* m_fields[3];
};

// "阶段", "目标", "负责人", "检查节点" (2 : 4 : 2 : 2), the read-only "系统进度" and a delete
// button; the columns line up with targetColumnsHeader. The target wraps (up to three lines);
// each field also carries its whole text as its tooltip and accessible description.
class TargetRowEditor : public QWidget
{
    Q_OBJECT
public:
    TargetRowEditor(TargetRowDraft* row, std::function<void()> onRemove, QWidget* parent = nullptr);
    void setRemovable(bool removable);
    QToolButton* removeButton() const { return m_remove; }
    // 0 "阶段", 1 "目标", 2 "负责人", 3 "检查节点".
    QWidget* field(int column) const { return m_fields[column]; }
    QString fieldText(int column) const;

private:
    QWidget* m_fields[4];
    QToolButton* m_remove;
};

// The names of the columns over the score rows and over the target rows, so a filled row keeps
// its labels.
QWidget* scoreColumnsHeader(QWidget* parent);
QWidget* targetColumnsHeader(QWidget* parent);

// "系统自动进度" with the chip "不可手填" and three tiles: profile completion, lessons, homework.
class AutomaticMetricsPanel : public QWidget
{
    Q_OBJECT
public:
    explicit AutomaticMetricsPanel(QWidget* parent = nullptr);
    void setMetrics(const JsonObject& metrics);
    // The values shown, in tile order.
    QStringList values() const;

private:
    QLabel* m_values[3];
};

// A grey rounded chip.
QLabel* chipLabel(const QString& text, QWidget* parent, const char* background = ui::theme::kQuietFill,
                  const char* foreground = ui::theme::kSecondaryText);

// A white card with an inner margin of 18, opening with a section title.
QFrame* sectionCard(const QString& title, QWidget* parent);

}  // namespace taliro::plans
