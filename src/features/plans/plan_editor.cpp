/*
 * Shows a plan as a scrolling form of cards over the draft that the controller holds. Widgets are
 * filled from the draft once, and edits go straight back into it through signal handlers, so
 * saving has nothing to collect. Several widgets hold addresses inside the draft, which must
 * therefore stay in place while they live. News travels the other way through the controller's
 * signals, which redraw the sync chip, the save button, the metrics and the cells that depend on
 * the student's stage. The archive card and the file chips are made elsewhere and put into two
 * slots that the form keeps open for them.
 */
#include "features/plans/plan_editor.h"

#include "core/json/lenient.h"
#include "features/plans/automatic_metrics_panel.h"
#include "features/plans/lines_edit.h"
#include "features/plans/plan_editor_parts.h"
#include "features/plans/student_score_editor.h"
#include "features/plans/target_row_editor.h"
#include "ui/button_kind.h"
#include "ui/layout/labelled_field.h"
#include "ui/glyph_icons.h"
#include "ui/layout/layout_grid.h"
#include "ui/theme/theme.h"
#include "ui/toast.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace taliro::plans {

namespace {

QLabel* heading(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(ui::theme::sheet(
        QStringLiteral("font-size: @size.cardTitle; font-weight: @weight.extraBold;")));
    return label;
}

// Each entry is a shown label and a stored value. The value goes into the item's data, so handlers
// read currentData(): the entry "已报名正式学员" yields kFormal, not its label.
QComboBox* choiceBox(const std::vector<std::pair<QString, QString>>& entries, QWidget* parent)
{
    auto* box = new QComboBox(parent);
    for (const auto& [label, value] : entries)
        box->addItem(label, value);
    return box;
}

// Shows a value from the draft without running the change handlers, which would write it back as
// if the user had chosen it. A value that is not in the box gives findData() == -1, and the box
// then shows no selection.
void selectValue(QComboBox* box, const QString& value)
{
    const QSignalBlocker block(box);
    box->setCurrentIndex(box->findData(value));
}

// The document a plan is edited against, read where it lies (an empty one without a document).
const SectionedDocument& documentOf(const WorkspaceDocument& document)
{
    // Static, so the returned reference stays valid after the call even when there is no document.
    static const SectionedDocument kEmpty;
    return document ? *document : kEmpty;
}

}  // namespace

// Members are initialised in the order the class declares them, so m_controller has to be declared
// before m_document: documentOf(document) must read the parameter before it is moved from.
PlanEditor::PlanEditor(JsonObject plan, WorkspaceDocument document, PageOperations operations,
                       ui::ToastHost* toast, QWidget* parent)
    : QWidget(parent),
      m_controller(new PlanEditorController(std::move(plan), documentOf(document), this)),
      m_document(std::move(document)), m_operations(std::move(operations)), m_toast(toast)
{
    setObjectName(QStringLiteral("plan-editor"));
    m_controller->setPut(m_operations.put);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    // The content follows the width of the viewport. With the horizontal bar off, whatever cannot
    // shrink to that width would be cut off, so the cards have to adapt.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(m_scroll);
    // In place before anything is built into it: moving built widgets into the scroll area would
    // make Qt style each of them again.
    auto* content = new QWidget(m_scroll);
    m_scroll->setWidget(content);
    content->setObjectName(QStringLiteral("plan-editor-content"));
    // The selector names this one widget. A bare background rule would be inherited by the cards
    // and fields inside it.
    content->setStyleSheet(QStringLiteral("QWidget#plan-editor-content { background: %1; }")
                               .arg(QLatin1String(ui::theme::kPageBackground)));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(16);

    // 1. Header.
    auto* header = new QHBoxLayout();
    header->setSpacing(12);
    m_title = new QLabel(content);
    m_title->setStyleSheet(ui::theme::sheet(
        QStringLiteral("font-size: @size.pageTitle; font-weight: @weight.extraBold;")));
    m_title->setWordWrap(true);
    header->addWidget(m_title, 1);
    m_syncChip = new QLabel(content);
    m_syncChip->setObjectName(QStringLiteral("plan-sync-chip"));
    header->addWidget(m_syncChip);
    m_saveButton = new QPushButton(content);
    m_saveButton->setObjectName(QStringLiteral("plan-save-button"));
    ui::setButtonKind(m_saveButton, ui::ButtonKind::filled);
    header->addWidget(m_saveButton);
    column->addLayout(header);

    column->addWidget(buildBasicCard(content));
    // An empty layout that holds the archive card's place between the first two cards until
    // setArchiveCard() fills it.
    m_archiveSlot = new QVBoxLayout();
    m_archiveSlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_archiveSlot);
    column->addWidget(buildProfileCard(content));
    column->addWidget(buildSolutionCard(content));
    // Takes up spare height, so that the cards stay together at the top of a tall window.
    column->addStretch(1);

    connect(m_saveButton, &QPushButton::clicked, this, &PlanEditor::save);
    connect(m_controller, &PlanEditorController::savingChanged, this, &PlanEditor::refreshSync);
    connect(m_controller, &PlanEditorController::syncTextChanged, this, &PlanEditor::refreshSync);
    // Without a toast host the notice is dropped.
    connect(m_controller, &PlanEditorController::notice, this, [this](const QString& text) {
        if (m_toast)
            m_toast->showToast(text);
    });
    // A changed plan redraws just the metrics and the stage cells. The text fields are not
    // refilled here, so what the user has typed stays on screen.
    connect(m_controller, &PlanEditorController::planChanged, this, [this] {
        m_metrics->setMetrics(asMap(field(m_controller->plan(), "serviceMetrics")));
        refreshStage();
    });
    // The first drawing is done by hand, because building the cards selects values with signals
    // blocked and so triggers no refresh. It has to follow the build calls, which create the
    // panel, the title field and the cells used here.
    m_metrics->setMetrics(asMap(field(m_controller->plan(), "serviceMetrics")));
    refreshTitle();
    refreshSync();
    refreshStage();
}

// Ties a line edit to one string: the text is read once here, and later changes are written back
// through the pointer. The string must outlive the edit and keep its address. A change made
// directly to the string does not show in the edit.
QLineEdit* PlanEditor::textField(QString* text, QWidget* parent)
{
    auto* edit = new QLineEdit(*text, parent);
    // Puts a long text's beginning in view; the cursor would otherwise sit at its end.
    edit->setCursorPosition(0);
    connect(edit, &QLineEdit::textChanged, this, [text](const QString& value) { *text = value; });
    return edit;
}

// Works in three steps: make the cells, connect the handlers, then select the draft's values. The
// boxes for grade and subject start empty, and refreshGrades() and refreshStage() fill them.
QWidget* PlanEditor::buildBasicCard(QWidget* parent)
{
    PlanFormDraft& draft = m_controller->draft();
    QFrame* card = sectionCard(QStringLiteral("基础档案"), parent);
    // Relies on sectionCard() giving its card a QVBoxLayout; with another layout type this cast
    // would be invalid.
    auto* layout = static_cast<QVBoxLayout*>(card->layout());
    auto* gridHost = new QWidget(card);
    auto* grid = new ui::LayoutGrid(gridHost);

    // Each field is made in its cell: moved there, a combo box would build its popup at once.
    grid->addWidget(ui::labelledField(QStringLiteral("学生姓名"), gridHost, [&](QWidget* box) {
        m_name = textField(&draft.studentName, box);
        return m_name;
    }));
    m_name->setObjectName(QStringLiteral("plan-student-name"));
    // Qt runs slots in the order they were connected. textField() has already connected its write
    // to the draft, so refreshTitle() reads the new name and not the one before the keystroke.
    connect(m_name, &QLineEdit::textChanged, this, &PlanEditor::refreshTitle);

    grid->addWidget(ui::labelledField(QStringLiteral("学段"), gridHost, [&](QWidget* box) {
        m_band = choiceBox({{kMiddleSchool, kMiddleSchool}, {kHighSchool, kHighSchool}}, box);
        return m_band;
    }));
    grid->addWidget(ui::labelledField(QStringLiteral("年级"), gridHost, [&](QWidget* box) {
        m_grade = new QComboBox(box);
        return m_grade;
    }));
    // The whole cell is kept, not just the box, so that refreshStage() hides the label together
    // with its field.
    m_examTrackCell = ui::labelledField(QStringLiteral("高考选科组"), gridHost, [&](QWidget* box) {
        m_examTrack = choiceBox({{QStringLiteral("物理组"), QStringLiteral("物理组")},
                                 {QStringLiteral("历史组"), QStringLiteral("历史组")}},
                                box);
        return m_examTrack;
    });
    grid->addWidget(m_examTrackCell);
    grid->addWidget(ui::labelledField(QStringLiteral("学生阶段"), gridHost, [&](QWidget* box) {
        m_stage = choiceBox(
            {{QStringLiteral("体验课学生"), kTrial}, {QStringLiteral("已报名正式学员"), kFormal}},
            box);
        return m_stage;
    }));

    auto* trialBox = new QLabel(QStringLiteral("语文 · 数学 · 英语（默认主三科）"), gridHost);
    trialBox->setStyleSheet(
        ui::theme::sheet(QStringLiteral("QLabel { font-weight: @weight.extraBold; color: %1; "
                                        "background: @subtleFill; border: 1px solid %2;"
                                        " border-radius: 12px; padding: 8px 12px; }"))
            .arg(QLatin1String(ui::theme::kSeed), QLatin1String(ui::theme::kOutline)));
    // Shares its role with the subject cell below: refreshStage() shows one or the other,
    // depending on the student's stage.
    m_trialSubjectsCell = ui::labelledField(QStringLiteral("体验课科目"), trialBox, gridHost);
    grid->addWidget(m_trialSubjectsCell);
    m_subjectCell = ui::labelledField(QStringLiteral("正式交付学科"), gridHost, [&](QWidget* box) {
        m_subject = new QComboBox(box);
        return m_subject;
    });
    m_subject->setObjectName(QStringLiteral("plan-formal-subject"));
    // Seen while the box has no selection, which is the case when its index is -1.
    m_subject->setPlaceholderText(QStringLiteral("请选择学科"));
    grid->addWidget(m_subjectCell);
    grid->addWidget(ui::labelledField(QStringLiteral("省份"), gridHost, [&](QWidget* box) {
        return textField(&draft.province, box);
    }));
    grid->addWidget(ui::labelledField(QStringLiteral("城市"), gridHost,
                                      [&](QWidget* box) { return textField(&draft.city, box); }));
    layout->addWidget(gridHost);

    auto* target = new LinesEdit(1, 2, card);
    target->setPlainText(draft.target);
    // This signal carries no text, so the handler reads it from the widget. Connecting after
    // setPlainText() keeps the initial fill from being written back.
    connect(target, &QPlainTextEdit::textChanged, this,
            [this, target] { m_controller->draft().target = target->toPlainText(); });
    layout->addWidget(ui::labelledField(QStringLiteral("当前目标"), target, card));
    auto* next = new LinesEdit(1, 2, card);
    next->setPlainText(draft.nextAction);
    connect(next, &QPlainTextEdit::textChanged, this,
            [this, next] { m_controller->draft().nextAction = next->toPlainText(); });
    layout->addWidget(ui::labelledField(QStringLiteral("下一步动作"), next, card));

    // The draft takes the new band first, because both refreshes read the draft and not the box:
    // one rebuilds the list of grades, the other decides whether the exam track is shown.
    connect(m_band, &QComboBox::currentIndexChanged, this, [this] {
        m_controller->draft().setGradeBand(m_band->currentData().toString());
        refreshGrades();
        refreshStage();
    });
    connect(m_grade, &QComboBox::currentIndexChanged, this, [this] {
        if (m_grade->currentIndex() >= 0)
            m_controller->draft().setGrade(m_grade->currentText());
    });
    connect(m_examTrack, &QComboBox::currentIndexChanged, this,
            [this] { m_controller->draft().setExamTrack(m_examTrack->currentData().toString()); });
    connect(m_stage, &QComboBox::currentIndexChanged, this, [this] {
        m_controller->draft().setProfileStatus(m_stage->currentData().toString());
        refreshStage();
    });
    // Refilling the box in refreshStage() also moves its index. The flag keeps those moves from
    // being stored as the user's choice, and the index test skips an empty selection.
    connect(m_subject, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_updatingSubjects && m_subject->currentIndex() >= 0)
            m_controller->draft().setSubjectId(m_subject->currentData().toString());
    });
    // The handlers are connected by now, but selectValue() and refreshGrades() block the signals,
    // so showing the draft does not alter it.
    selectValue(m_band, draft.gradeBand());
    refreshGrades();
    selectValue(m_examTrack, draft.examTrack());
    selectValue(m_stage, draft.profileStatus());
    return card;
}

QWidget* PlanEditor::buildProfileCard(QWidget* parent)
{
    PlanFormDraft& draft = m_controller->draft();
    // Kept as a member before the rows are built, since rebuildTargetRows() uses it as the parent
    // of new row editors, now and after later changes.
    m_profileCard = sectionCard(QStringLiteral("学生资料与目标分解"), parent);
    QFrame* card = m_profileCard;
    auto* layout = static_cast<QVBoxLayout*>(card->layout());
    layout->addWidget(mutedNote(
        QStringLiteral(
            "销售录入后直接写入服务器；企业总管理、调度和有权访问该学生的老师读取同一份档案。"),
        card));
    // Holds the place for the file chips under the note until setProfileChips() is called.
    m_chipsSlot = new QVBoxLayout();
    m_chipsSlot->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(m_chipsSlot);

    auto* gridHost = new QWidget(card);
    auto* grid = new ui::LayoutGrid(gridHost);
    QComboBox* gender = nullptr;
    grid->addWidget(ui::labelledField(QStringLiteral("性别"), gridHost, [&](QWidget* box) {
        gender = choiceBox({{QStringLiteral("待填写"), QString()},
                            {QStringLiteral("男"), QStringLiteral("男")},
                            {QStringLiteral("女"), QStringLiteral("女")}},
                           box);
        return gender;
    }));
    selectValue(gender, draft.gender());
    connect(gender, &QComboBox::currentIndexChanged, this,
            [this, gender] { m_controller->draft().setGender(gender->currentData().toString()); });
    // Pairs each label with the draft string it edits; a further plain text field needs just one
    // more entry. The labels are narrow literals, hence fromUtf8() below.
    const std::pair<const char*, QString*> kFields[] = {{"就读学校", &draft.school},
                                                        {"联系电话", &draft.contactPhone},
                                                        {"试听时间", &draft.trialTime},
                                                        {"课分总分", &draft.totalScore},
                                                        {"赋分总分", &draft.assignedTotalScore},
                                                        {"空闲时间规律", &draft.freeTime},
                                                        {"特殊类型/标签", &draft.specialTags}};
    for (const auto& [label, text] : kFields)
        grid->addWidget(ui::labelledField(QString::fromUtf8(label), gridHost,
                                          [&](QWidget* box) { return textField(text, box); }));
    layout->addWidget(gridHost);

    m_scoresHeading = heading(QStringLiteral("各科成绩"), card);
    layout->addWidget(m_scoresHeading);
    layout->addWidget(scoreColumnsHeader(card));
    // Iterates by reference because each editor is given the address of its row. The list must not
    // be resized while these editors live, as that could move the rows.
    for (StudentScoreDraft& row : draft.scoreRows)
        layout->addWidget(new StudentScoreEditor(&row, card));

    m_metrics = new AutomaticMetricsPanel(card);
    layout->addWidget(m_metrics);

    auto* rowsHead = new QHBoxLayout();
    auto* headText = new QVBoxLayout();
    headText->setSpacing(2);
    auto* targetsTitle = heading(QStringLiteral("目标分解表"), card);
    m_targetsHeading = targetsTitle;
    headText->addWidget(targetsTitle);
    headText->addWidget(mutedNote(
        QStringLiteral("目标内容可编辑；百分比按课堂、作业、档案和任务自动计算。"), card, 12));
    rowsHead->addLayout(headText, 1);
    m_addRow = new QPushButton(ui::glyphIcon(ui::Glyph::plus, ui::theme::color(ui::theme::kSeed)),
                               QStringLiteral("新增阶段"), card);
    m_addRow->setObjectName(QStringLiteral("plan-add-target-row"));
    ui::setButtonKind(m_addRow, ui::ButtonKind::outlined);
    rowsHead->addWidget(m_addRow, 0, Qt::AlignVCenter);
    layout->addLayout(rowsHead);
    layout->addWidget(targetColumnsHeader(card));
    m_rowsLayout = new QVBoxLayout();
    m_rowsLayout->setSpacing(10);
    layout->addLayout(m_rowsLayout);
    // The button is not part of any row, so the rows can be rebuilt at once. The new row comes
    // last, and its first field then gets the focus so that typing can start there.
    connect(m_addRow, &QPushButton::clicked, this, [this] {
        m_controller->draft().addTargetRow();
        rebuildTargetRows();
        if (!m_rowEditors.empty())
            m_rowEditors.back()->field(0)->setFocus();
    });
    // Needs m_rowsLayout and m_profileCard, both set above.
    rebuildTargetRows();
    return card;
}

// A single large text field, bound like the target and next-step fields: filled first, connected
// afterwards, then copied whole into the draft on each change.
QWidget* PlanEditor::buildSolutionCard(QWidget* parent)
{
    QFrame* card = sectionCard(QStringLiteral("方案正文"), parent);
    auto* text = new LinesEdit(8, 18, card);
    text->setObjectName(QStringLiteral("plan-solution-draft"));
    text->setPlainText(m_controller->draft().solutionDraft);
    connect(text, &QPlainTextEdit::textChanged, this,
            [this, text] { m_controller->draft().solutionDraft = text->toPlainText(); });
    card->layout()->addWidget(
        ui::labelledField(QStringLiteral("老师/规划师可继续完善的方案正文"), text, card));
    return card;
}

void PlanEditor::rebuildTargetRows()
{
    // Rows are few; the editors point into the form's list, so they are made again after it
    // changes.
    for (TargetRowEditor* editor : m_rowEditors)
        editor->deleteLater();
    // The old editors live on until the event loop deletes them, but the list forgets them now, so
    // its entries match the draft's rows by index again.
    m_rowEditors.clear();
    std::vector<TargetRowDraft>& rows = m_controller->draft().targetRows;
    for (int i = 0; i < int(rows.size()); ++i) {
        // The callback captures the row's index, which holds until the next rebuild hands out new
        // ones. With three rows, removing index 1 leaves two, and the former row 2 gets an editor
        // with index 1.
        auto* editor = new TargetRowEditor(
            &rows[size_t(i)],
            [this, i] {
                // This runs from within the row's own editor. Queuing the rebuild lets that call
                // return before the editor is replaced. When the draft refuses the removal,
                // nothing is rebuilt.
                if (m_controller->draft().removeTargetRow(i))
                    QMetaObject::invokeMethod(this, &PlanEditor::rebuildTargetRows,
                                              Qt::QueuedConnection);
            },
            m_profileCard);
        // Asked again on each rebuild, because adding or removing a row can change the answer for
        // the others too.
        editor->setRemovable(m_controller->draft().canRemoveTargetRow());
        m_rowsLayout->addWidget(editor);
        m_rowEditors.push_back(editor);
    }
}

void PlanEditor::refreshTitle()
{
    m_title->setText(m_controller->draft().headerName() + QStringLiteral(" 的规划档案"));
}

// Serves both the saving and the sync text signals, and reads the whole state from the controller
// each time, so it does not matter which of the two arrives first.
void PlanEditor::refreshSync()
{
    const bool failed = m_controller->syncFailed();
    m_syncChip->setText(m_controller->syncText());
    m_syncChip->setStyleSheet(
        ui::theme::sheet(
            QStringLiteral(
                "QLabel { background: %1; color: %2; border-radius: 12px; padding: 5px 12px;"
                " font-size: @size.caption; font-weight: @weight.bold; }"))
            .arg(failed ? QLatin1String(ui::theme::kDangerFill)
                        : QLatin1String(ui::theme::kSuccessFill),
                 failed ? QLatin1String(ui::theme::kDangerInk)
                        : QLatin1String(ui::theme::kSuccessInk)));
    const bool saving = m_controller->isSaving();
    m_saveButton->setText(saving ? QStringLiteral("保存中") : QStringLiteral("保存到服务器"));
    m_saveButton->setIcon(
        ui::glyphIcon(saving ? ui::Glyph::sync : ui::Glyph::cloudCheck, Qt::white));
    // Disabled during a save, so a second click cannot start another one; the button comes back
    // when the saving state changes again.
    m_saveButton->setEnabled(!saving);
}

void PlanEditor::refreshGrades()
{
    // Adding entries to an empty box selects the first one. Unblocked, the grade handler would
    // store that entry in the draft before the draft's own grade is read below.
    const QSignalBlocker block(m_grade);
    m_grade->clear();
    m_grade->addItems(grades(m_controller->draft().gradeBand()));
    m_grade->setCurrentText(m_controller->draft().grade());
}

// Shows the cells that fit the band and stage. A formal high school student sees the exam track
// and the subject box, while a trial student in middle school sees neither, just the fixed trial
// subjects.
void PlanEditor::refreshStage()
{
    const PlanFormDraft& draft = m_controller->draft();
    const bool formal = draft.profileStatus() == kFormal;
    m_examTrackCell->setVisible(draft.gradeBand() == kHighSchool);
    m_trialSubjectsCell->setVisible(!formal);
    m_subjectCell->setVisible(formal);
    // Set around the refill, so the subject handler ignores the index changes that clearing,
    // adding and selecting cause.
    m_updatingSubjects = true;
    m_subject->clear();
    for (const SubjectChoice& subject : draft.subjects())
        m_subject->addItem(subject.name, subject.id);
    // A stored subject that is none of these shows no selection.
    m_subject->setCurrentIndex(draft.shownSubjectIndex());
    m_updatingSubjects = false;
}

void PlanEditor::setPlan(JsonObject plan, WorkspaceDocument document)
{
    // Stored first, so that the reference passed on below points into the document the editor now
    // holds.
    m_document = std::move(document);
    m_controller->setPlan(std::move(plan), documentOf(m_document));
}

// The widget that will hold the archive card. A card created with this parent is already in its
// final place and is not styled a second time by a move.
QWidget* PlanEditor::archiveCardParent() const
{
    return m_archiveSlot->parentWidget();
}

QWidget* PlanEditor::profileChipsParent() const
{
    return m_chipsSlot->parentWidget();
}

// The editor takes over the card and deletes the one before it; null just empties the slot.
// Passing the current card again must do nothing, or it would be deleted and then added to the
// layout.
void PlanEditor::setArchiveCard(QWidget* card)
{
    if (m_archiveCard == card)
        return;
    delete m_archiveCard.data();
    m_archiveCard = card;
    if (card)
        m_archiveSlot->addWidget(card);
}

// Follows the same ownership rule as setArchiveCard(), for the slot inside the profile card.
void PlanEditor::setProfileChips(QWidget* chips)
{
    if (m_chips == chips)
        return;
    delete m_chips.data();
    m_chips = chips;
    if (chips)
        m_chipsSlot->addWidget(chips);
}

void PlanEditor::save()
{
    // The draft already holds the edits, so no field has to be read here.
    m_controller->save();
}

}  // namespace taliro::plans
