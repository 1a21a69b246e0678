/*
 * Lays out three switcher buttons over a stack of two pages: the meeting console, and a surface
 * shared by assignments and feedback. A click goes to the controller, whose change signals come
 * back to render(), so the widgets follow the controller's state and do not keep their own. The
 * surface is built on first need, and both render() and renderBusy() must cope with its absence.
 * Card and publish buttons open dialogs whose submitted signals call the controller with the plan
 * id captured at opening. The page stacks are addressed by index, so the order in which their
 * pages are added matters.
 */
#include "features/subject_planning/subject_planning_classroom_page.h"

#include "features/subject_planning/assignment_dialog.h"
#include "features/subject_planning/classroom_lists.h"
#include "features/subject_planning/feedback_dialog.h"
#include "features/subject_planning/review_dialog.h"
#include "features/subject_planning/submission_dialog.h"
#include "ui/accessibility.h"
#include "ui/button_kind.h"
#include "ui/choice_list_view.h"
#include "ui/dialog_dismissal.h"
#include "ui/glyph_icons.h"
#include "ui/theme/theme.h"
#include "ui/toast.h"

#include "ui/upload_progress_view.h"

#include <QButtonGroup>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace taliro::subject_planning {

namespace {

// sheet() runs first and leaves the %1 in place for arg(), which then fills in the muted text
// colour.
QLabel* emptyState(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setMinimumHeight(96);
    label->setStyleSheet(
        ui::theme::sheet(
            QStringLiteral(
                "QLabel { border: 1px solid @softOutline; border-radius: 14px; color: %1; "
                "background: white; padding: 24px; }"))
            .arg(QLatin1String(ui::theme::kMutedText)));
    return label;
}

QFrame* divider(QFrame::Shape shape, QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(shape);
    line->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(ui::theme::kOutline)));
    return line;
}

}  // namespace

// Everything render() touches has to exist before the call at the end: the switcher, the tab stack
// and the two holder layouts. The surface members stay null at this point unless that first render
// needs the second tab.
SubjectPlanningClassroomPage::SubjectPlanningClassroomPage(ui::ToastHost* toast, QWidget* parent)
    : QWidget(parent), m_toast(toast), m_controller(new ClassroomController(this))
{
    setObjectName(QStringLiteral("subject-planning-classroom"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 18, 18, 0);
    layout->setSpacing(12);

    auto* header = new QHBoxLayout;
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* title = new QLabel(QStringLiteral("在线课堂"), this);
    title->setStyleSheet(ui::theme::sheet(
        QStringLiteral("font-size: @size.headline; font-weight: @weight.extraBold;")));
    texts->addWidget(title);
    auto* subtitle
        = new QLabel(QStringLiteral("会议、作业和课后反馈使用同一份学生与课程数据。"), this);
    subtitle->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(ui::theme::kMutedText)));
    texts->addWidget(subtitle);
    header->addLayout(texts, 1);

    m_switcher = new QButtonGroup(this);
    // Exclusive, so checking one button unchecks the others; render() relies on this and only ever
    // checks the current one.
    m_switcher->setExclusive(true);
    auto* segments = new QFrame(this);
    segments->setObjectName(QStringLiteral("classroom-switcher"));
    segments->setStyleSheet(ui::theme::sheet(QStringLiteral(
        "QFrame#classroom-switcher { border: 1px solid @strongOutline; border-radius: 18px; "
        "background: white; }"
        // The keyboard focus is a ring around the whole segment (a border kept transparent
        // otherwise, so the segment does not move), never the style's box around the label.
        "QPushButton { border: 2px solid transparent; border-radius: 16px; padding: 4px 14px; "
        "background: transparent;"
        " color: @strongText; outline: none; }"
        "QPushButton:checked { background: @accentTintStrong; color: @accentInk; font-weight: "
        "@weight.bold; }"
        "QPushButton:focus { border-color: @accentFocusLight; }")));
    auto* segmentRow = new QHBoxLayout(segments);
    segmentRow->setContentsMargins(2, 2, 2, 2);
    segmentRow->setSpacing(2);
    const std::array<std::pair<QString, ui::Glyph>, 3> tabs{
        {{QStringLiteral("课堂会议"), ui::Glyph::video},
         {QStringLiteral("作业"), ui::Glyph::task},
         {QStringLiteral("课后反馈"), ui::Glyph::approval}}};
    // The index serves as the button id, which idClicked passes to setTab() and render() uses to
    // find the button of the controller's tab. The order of the entries must therefore match the
    // controller's tab numbers.
    for (int i = 0; i < 3; ++i) {
        auto* button = new QPushButton(tabs[size_t(i)].first, segments);
        button->setCheckable(true);
        button->setIcon(ui::glyphIcon(tabs[size_t(i)].second,
                                      ui::theme::color(ui::theme::kStrongText),
                                      ui::theme::color(ui::theme::kAccentInk)));
        button->setObjectName(QStringLiteral("classroom-tab-%1").arg(i));
        ui::setArrowKeyGroup(button, QStringLiteral("classroom-tabs"), Qt::Horizontal);
        m_switcher->addButton(button, i);
        segmentRow->addWidget(button);
    }
    // setChecked() does not emit idClicked, which answers to clicks, so neither this line nor the
    // one in render() calls setTab() back.
    m_switcher->button(0)->setChecked(true);
    header->addWidget(segments, 0, Qt::AlignVCenter);
    layout->addLayout(header);
    // The files of an assignment or a submission going up.
    auto* upload = new ui::UploadProgressView(this);
    upload->setObjectName(QStringLiteral("classroom-upload-progress"));
    // The view gets the controller's own progress object once; the render methods do not touch it
    // again.
    upload->setProgress(m_controller->uploadProgress());
    layout->addWidget(upload);
    layout->addWidget(divider(QFrame::HLine, this));

    m_tabs = new QStackedWidget(this);
    // Page 0 of the stack, empty until setMeetingConsole() fills it. The holder exists from the
    // start so that meetingConsoleParent() can offer it as a parent.
    auto* consoleHolder = new QWidget(m_tabs);
    m_consoleLayout = new QVBoxLayout(consoleHolder);
    m_consoleLayout->setContentsMargins(0, 0, 0, 0);
    m_tabs->addWidget(consoleHolder);
    // Page 1, an empty holder until buildSurface() puts the surface into its layout. Assignments
    // and feedback share it.
    auto* surfaceHolder = new QWidget(m_tabs);
    m_surfaceLayout = new QVBoxLayout(surfaceHolder);
    m_surfaceLayout->setContentsMargins(0, 0, 0, 0);
    m_tabs->addWidget(surfaceHolder);
    layout->addWidget(m_tabs, 1);

    // A click changes only the button and the controller; the visible page follows when the
    // controller reports tabChanged. Tab, snapshot and selection changes lead to a full render, a
    // busy change only to enabling or disabling.
    connect(m_switcher, &QButtonGroup::idClicked, m_controller, &ClassroomController::setTab);
    connect(m_controller, &ClassroomController::tabChanged, this,
            &SubjectPlanningClassroomPage::render);
    connect(m_controller, &ClassroomController::snapshotChanged, this,
            &SubjectPlanningClassroomPage::render);
    connect(m_controller, &ClassroomController::selectionChanged, this,
            &SubjectPlanningClassroomPage::render);
    connect(m_controller, &ClassroomController::busyChanged, this,
            &SubjectPlanningClassroomPage::renderBusy);
    connect(m_controller, &ClassroomController::notice, this, [this](const QString& text) {
        // A notice is dropped while the page is hidden, and also when no toast host was given.
        if (m_toast && isVisible())
            m_toast->showToast(text);
    });
    // Shows the controller's initial state, since no signal has arrived yet.
    render();
}

// Const because the header's accessors call it before returning their member, so asking for a part
// such as planList() builds the tab if needed. The first call also fills the surface with current
// data; later calls just return the pointer.
QStackedWidget* SubjectPlanningClassroomPage::surface() const
{
    if (!m_surface) {
        auto* self = const_cast<SubjectPlanningClassroomPage*>(this);
        self->buildSurface();
        self->renderSurface();
    }
    return m_surface;
}

// Must run once only: it creates models and connections without checking for earlier ones.
// surface() guards it with the null test on m_surface, which is set here right at the start.
void SubjectPlanningClassroomPage::buildSurface()
{
    // Made in its tab: built elsewhere and moved in, Qt would style each of its widgets again.
    QWidget* holder = m_surfaceLayout->parentWidget();
    m_surface = new QStackedWidget(holder);
    m_surfaceLayout->addWidget(m_surface);
    auto* noPlans = new QLabel(QStringLiteral("暂无可访问的学生课程"), m_surface);
    noPlans->setAlignment(Qt::AlignCenter);
    noPlans->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(ui::theme::kMutedText)));
    // Page 0 of the surface, shown when the snapshot has no plans. The split with the plan list
    // and the content follows as page 1.
    m_surface->addWidget(noPlans);

    auto* split = new QWidget(m_surface);
    auto* row = new QHBoxLayout(split);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_planModel = new ClassroomPlanModel(this);
    m_planList = new ui::ChoiceListView(split);
    m_planList->setObjectName(QStringLiteral("classroom-plan-list"));
    m_planList->setAccessibleName(QStringLiteral("学生列表"));
    m_planList->showCardColumn(m_planModel, kPlanListWidth);
    // The row is turned into a plan id at once, by the model that is on screen, so the controller
    // never deals in row numbers.
    connect(m_planList, &ui::ChoiceListView::rowChosen, this,
            [this](int row) { m_controller->select(m_planModel->planIdAt(row)); });
    row->addWidget(m_planList);
    row->addWidget(divider(QFrame::VLine, split));

    // The page order is fixed by renderSurface(): 0 is blank, 1 the assignments, 2 the feedback. A
    // page added in between would shift those numbers.
    m_content = new QStackedWidget(split);
    m_content->addWidget(new QWidget(m_content));  // no plan shown
    QVBoxLayout* assignmentLayout = nullptr;
    m_assignmentArea = buildContent(&m_assignmentTitle, &m_assignmentEmpty, &m_assignmentList,
                                    QStringLiteral("暂无作业"), &assignmentLayout);
    m_publish = new QPushButton(QStringLiteral("布置新作业"), m_assignmentArea->widget());
    m_publish->setObjectName(QStringLiteral("classroom-publish"));
    m_publish->setIcon(ui::glyphIcon(ui::Glyph::task, Qt::white));
    ui::setButtonKind(m_publish, ui::ButtonKind::filled);
    connect(m_publish, &QPushButton::clicked, this, &SubjectPlanningClassroomPage::openPublish);
    // Item 0 of the column is the title row made by buildContent(). The title there has stretch 1,
    // so the button added after it ends up at the right edge.
    if (auto* titleRow = qobject_cast<QHBoxLayout*>(assignmentLayout->itemAt(0)->layout()))
        titleRow->addWidget(m_publish);
    m_content->addWidget(m_assignmentArea);

    QVBoxLayout* feedbackLayout = nullptr;
    m_feedbackArea
        = buildContent(&m_feedbackTitle, &m_feedbackEmpty, &m_lessonList,
                       QStringLiteral("暂无具体课程，排课后才能填写反馈"), &feedbackLayout);
    auto* note = new QLabel(QStringLiteral("这里与成长档案读取、修改同一条 lessonId 反馈记录。"),
                            m_feedbackArea->widget());
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(ui::theme::kMutedText)));
    // Position 1 is directly below the title row, which is item 0, and above the empty text and
    // the cards.
    feedbackLayout->insertWidget(1, note);
    m_content->addWidget(m_feedbackArea);
    row->addWidget(m_content, 1);
    m_surface->addWidget(split);

    // Each list passes the tab it belongs to instead of the one currently selected, so
    // openCardAction() looks the id up among the right cards even if the selection has moved on.
    connect(m_assignmentList, &ClassroomCardView::actionTriggered, this,
            [this](const QString& cardId, CardAction action) {
                openCardAction(ClassroomController::assignmentsTab, cardId, action);
            });
    connect(m_lessonList, &ClassroomCardView::actionTriggered, this,
            [this](const QString& cardId, CardAction action) {
                openCardAction(ClassroomController::feedbackTab, cardId, action);
            });
}

// Makes one scrolling column and returns its parts through the pointers. The column holds, in this
// order, the title row, the empty text, the card list and a stretch; the callers rely on the title
// row being item 0. m_content must exist already, as it becomes the parent. The empty text also
// decides the list's accessible name: exactly "暂无作业" gives "作业列表", any other text gives "课程反馈列表",
// so rewording it affects assistive technology too.
QScrollArea* SubjectPlanningClassroomPage::buildContent(QLabel** title, QLabel** empty,
                                                        ClassroomCardView** list,
                                                        const QString& emptyText,
                                                        QVBoxLayout** layout)
{
    auto* area = new QScrollArea(m_content);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget(area);
    // Sends the column's resize events through eventFilter(), which keeps its layout at the full
    // size.
    body->installEventFilter(this);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(12);
    auto* titleRow = new QHBoxLayout;
    *title = new QLabel(body);
    (*title)->setStyleSheet(ui::theme::sheet(
        QStringLiteral("font-size: @size.sectionTitle; font-weight: @weight.extraBold;")));
    titleRow->addWidget(*title, 1);
    column->addLayout(titleRow);
    *empty = emptyState(emptyText, body);
    column->addWidget(*empty);
    *list = new ClassroomCardView(body);
    (*list)->setAccessibleName(emptyText == QStringLiteral("暂无作业")
                                   ? QStringLiteral("作业列表")
                                   : QStringLiteral("课程反馈列表"));
    column->addWidget(*list);
    // Takes up the spare height, so a short list stays at the top.
    column->addStretch(1);
    area->setWidget(body);
    *layout = column;
    return area;
}

bool SubjectPlanningClassroomPage::eventFilter(QObject* watched, QEvent* event)
{
    // A scrolling column whose scroll bar came and went while its layout waited to run can be
    // resized without the layout following (its cards then stop short of the right edge): the
    // layout always takes the column's new size.
    if (event->type() == QEvent::Resize) {
        // A watched object that is not a widget, or a widget without a layout, yields null and is
        // left alone. The geometry is set only where it differs from the column's rect.
        auto* body = qobject_cast<QWidget*>(watched);
        if (QLayout* layout = body ? body->layout() : nullptr;
            layout && layout->geometry() != body->rect())
            layout->setGeometry(body->rect());
    }
    // The event is passed on to the base class and not swallowed, so the column still handles its
    // own resize.
    return QWidget::eventFilter(watched, event);
}

// Null and the console already placed are ignored, so repeating the call is harmless. The pointer
// is a QPointer and turns null by itself if the console is destroyed elsewhere.
void SubjectPlanningClassroomPage::setMeetingConsole(QWidget* console)
{
    if (!console || console == m_console)
        return;
    m_console = console;
    m_consoleLayout->addWidget(m_console);
    // Giving a widget a new parent hides it, so it is shown explicitly.
    m_console->show();
}

void SubjectPlanningClassroomPage::setInputs(SubjectPlanningClassroomInputs inputs)
{
    // The picker belongs to the page's own part of the struct, so it is taken out before the rest
    // moves on to the controller.
    m_picker = std::move(inputs.picker);
    // The controller's part.
    m_controller->setInputs(std::move(inputs));
}

QWidget* SubjectPlanningClassroomPage::meetingConsoleParent() const
{
    return m_consoleLayout->parentWidget();
}

// Null for a number that has no button, because qobject_cast passes null through.
QPushButton* SubjectPlanningClassroomPage::tabButton(int tab) const
{
    return qobject_cast<QPushButton*>(m_switcher->button(tab));
}

// Brings the switcher, the page and the surface in line with the controller. On the first change
// to the assignments, built is false, surface() builds and renders, and the last step is skipped.
// On the next snapshot built is true, surface() does nothing and renderSurface() runs, so each
// pass renders the surface once. While the meeting tab is shown and the surface was never needed,
// it stays unbuilt.
void SubjectPlanningClassroomPage::render()
{
    const int tab = m_controller->tab();
    // After a click the button is checked already; this matters when the controller changed the
    // tab without one.
    if (QAbstractButton* button = m_switcher->button(tab); button && !button->isChecked())
        button->setChecked(true);
    // The second tab waits until it is shown; built, it is rendered at once.
    const bool built = surfaceBuilt();
    if (tab != ClassroomController::meetingTab)
        surface();
    m_tabs->setCurrentIndex(tab == ClassroomController::meetingTab ? 0 : 1);
    if (built)
        renderSurface();
}

// Needs a built surface. Both card lists are refreshed whichever tab is current, so a switch
// between them never shows old cards.
void SubjectPlanningClassroomPage::renderSurface()
{
    const int tab = m_controller->tab();
    const SubjectPlanningSnapshot& snapshot = m_controller->snapshot();
    m_surface->setCurrentIndex(snapshot.plans().empty() ? 0 : 1);
    m_planModel->setPlans(snapshot.plans(), m_controller->selectedPlanId());

    const SubjectPlanningPlan* plan = m_controller->shownPlan();
    // Without a shown plan the blank page covers both areas; their titles keep the previous text,
    // unseen.
    if (!plan) {
        m_content->setCurrentIndex(0);
    } else {
        // Anything but the feedback tab selects the assignments, which includes the meeting tab,
        // where the surface itself is hidden.
        m_content->setCurrentIndex(tab == ClassroomController::feedbackTab ? 2 : 1);
        m_assignmentTitle->setText(plan->studentName + QStringLiteral("的作业"));
        m_feedbackTitle->setText(plan->studentName + QStringLiteral("的课后反馈"));
    }
    m_publish->setVisible(plan && m_controller->decisions().mayPublish);
    m_assignmentList->setCards(m_controller->assignmentCards());
    // The empty text and the list are opposites: exactly one of the two is set visible.
    m_assignmentEmpty->setVisible(m_controller->assignmentCards().empty());
    m_assignmentList->setVisible(!m_controller->assignmentCards().empty());
    m_lessonList->setCards(m_controller->lessonCards());
    m_feedbackEmpty->setVisible(m_controller->lessonCards().empty());
    m_lessonList->setVisible(!m_controller->lessonCards().empty());
    renderBusy();
}

void SubjectPlanningClassroomPage::renderBusy()
{
    // busyChanged can arrive before the second tab exists. Nothing is lost by returning, since
    // renderSurface() ends with this method and applies the state once the tab is built.
    if (!m_surface)
        return;
    const bool busy = m_controller->isBusy();
    m_publish->setEnabled(!busy);
    m_assignmentList->setActionsEnabled(!busy);
    m_lessonList->setActionsEnabled(!busy);
}

// Uses the clock given to setClock(), or the system's when none was set.
QDateTime SubjectPlanningClassroomPage::now() const
{
    return localDateTimeOf(m_now ? m_now() : systemNow());
}

void SubjectPlanningClassroomPage::showDialog(QDialog* dialog)
{
    // The dialog deletes itself after closing, so the callers keep no pointer to it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    ui::openDismissibleDialog(dialog);
    Q_EMIT dialogOpened(dialog);
}

// Checks again what the button's visibility and enabled state already express, because the method
// is public and can be called without the button.
void SubjectPlanningClassroomPage::openPublish()
{
    const SubjectPlanningPlan* plan = m_controller->shownPlan();
    if (!plan || m_controller->isBusy() || !m_controller->decisions().mayPublish)
        return;
    auto* dialog = new AssignmentDialog(m_controller->resources(), now(), m_picker, this);
    // Copied so that the assignment goes to the plan the dialog was opened for, even if another
    // one is selected before it is submitted.
    const QString planId = plan->id;
    connect(dialog, &AssignmentDialog::submitted, this,
            [this, planId](const AssignmentPayload& payload) {
                (void)m_controller->publishAssignment(planId, payload);
            });
    showDialog(dialog);
}

void SubjectPlanningClassroomPage::openCardAction(int tab, const QString& cardId, CardAction action)
{
    const SubjectPlanningPlan* plan = m_controller->shownPlan();
    if (!plan || m_controller->isBusy())
        return;
    // An id is looked up only among the cards of the given tab; null means the card is gone.
    const ClassroomCard* card
        = findByKey(tab == ClassroomController::feedbackTab ? m_controller->lessonCards()
                                                            : m_controller->assignmentCards(),
                    cardId);
    // The card may still exist but have changed since the button was drawn, for instance an
    // assignment that no longer offers a review. The action must be among its present buttons.
    if (!card
        || std::none_of(card->buttons.begin(), card->buttons.end(),
                        [action](const CardButton& button) { return button.action == action; }))
        return;
    // Plan and card ids are captured by value below, as the plan and card pointers are good only
    // for the current state of the controller.
    const QString planId = plan->id;
    switch (action) {
    case CardAction::submit: {
        auto* dialog = new SubmissionDialog(m_picker, this);
        connect(dialog, &SubmissionDialog::submitted, this,
                [this, planId, cardId](const SubmissionPayload& payload) {
                    (void)m_controller->submitAssignment(planId, cardId, payload);
                });
        showDialog(dialog);
        break;
    }
    case CardAction::review: {
        const JsonObject* record = m_controller->assignment(cardId);
        // Without a record the dialog still opens, titled with the plain word "作业" and with an
        // empty text.
        const QString title = record ? text(field(*record, "title"), QStringLiteral("作业"))
                                     : QStringLiteral("作业");
        auto* dialog = new ReviewDialog(
            title, record ? text(field(*record, "teacherFeedback")) : QString(), this);
        connect(dialog, &ReviewDialog::submitted, this,
                [this, planId, cardId](const QString& text) {
                    (void)m_controller->reviewAssignment(planId, cardId, text);
                });
        showDialog(dialog);
        break;
    }
    case CardAction::editFeedback: {
        // Here the card id names a lesson, so the fields are saved by plan and lesson and not by
        // the id of a feedback record.
        auto* dialog = new FeedbackDialog(m_controller->feedbackRecord(cardId), this);
        connect(dialog, &FeedbackDialog::submitted, this,
                [this, planId, cardId](const QHash<QString, QString>& fields) {
                    (void)m_controller->saveFeedback(planId, cardId, fields);
                });
        showDialog(dialog);
        break;
    }
    case CardAction::sendFeedback: {
        // Sends without a dialog, using the id and draft of the stored record. If there is no
        // record for the lesson, nothing is sent.
        if (const JsonObject* record = m_controller->feedbackRecord(cardId))
            (void)m_controller->sendFeedback(text(field(*record, "id")),
                                             text(field(*record, "aiDraft")));
        break;
    }
    case CardAction::none:
        break;
    }
}

}  // namespace taliro::subject_planning
