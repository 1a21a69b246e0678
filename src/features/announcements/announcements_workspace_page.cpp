/*
 * Builds the announcements page and keeps it in step with its controller. Inputs and user actions
 * go into the controller; its changed and busyChanged signals lead back to render(), which
 * refreshes the carousel, the count and the list from the controller's view. Opening a row shows a
 * menu, whose items go through runAction() to the editor, a delete question or a status change.
 * Menus and dialogs stay open without blocking, so their handlers carry an announcement's id
 * rather than a pointer to its record.
 */
#include "features/announcements/announcements_workspace_page.h"

#include "features/announcements/announcement_carousel.h"
#include "features/announcements/announcement_dialog.h"
#include "features/announcements/announcement_list.h"
#include "ui/layout/page_header.h"
#include "ui/button_kind.h"
#include "ui/dialog_dismissal.h"
#include "ui/glyph_icons.h"
#include "ui/question_dialog.h"
#include "ui/row_list_view.h"
#include "ui/theme/theme.h"
#include "core/json/lenient.h"
#include "core/api/page_writer.h"
#include "ui/toast.h"

#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace taliro::announcements {

namespace {

// The style rule selects by object name, so the name set here and the one in the sheet must stay
// the same, or the note loses its border and background.
QLabel* emptyNote(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setMinimumHeight(72);
    label->setObjectName(QStringLiteral("announcement-empty"));
    label->setStyleSheet(
        QStringLiteral("QLabel#announcement-empty { background: white; border: 1px solid %1; "
                       "border-radius: 14px; color: %2; }")
            .arg(QLatin1String(ui::theme::kOutline), QLatin1String(ui::theme::kMutedText)));
    return label;
}

}  // namespace

// The controller is a child of the page and is created before the widgets, so the connections
// below can use it. The closing render() gives the page a first state before setInputs() is
// called.
AnnouncementsWorkspacePage::AnnouncementsWorkspacePage(ui::ToastHost* toast,
                                                       PageTimerFactory timers, QWidget* parent)
    : QWidget(parent), m_toast(toast),
      m_controller(new AnnouncementsController(std::move(timers), this)), m_now(systemNow)
{
    setObjectName(QStringLiteral("announcements-workspace"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_createButton = new QPushButton(QStringLiteral("新建喜报"), this);
    m_createButton->setObjectName(QStringLiteral("announcement-create-button"));
    m_createButton->setIcon(ui::glyphIcon(ui::Glyph::campaign, Qt::white));
    ui::setButtonKind(m_createButton, ui::ButtonKind::filled);
    ui::addPageHeader(layout, QStringLiteral("公告与喜报"),
                      QStringLiteral("已发布内容面向正常用户展示；草稿和撤回内容仅管理人员可见。"),
                      m_createButton);

    auto* content = new QWidget(this);
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(20, 18, 20, 0);
    contentLayout->setSpacing(16);
    m_carouselStack = new QStackedWidget(content);
    m_carousel = new AnnouncementCarousel(m_carouselStack);
    m_carouselEmpty = emptyNote(QStringLiteral("暂无已发布喜报"), m_carouselStack);
    // The order of adding sets the indexes render() switches between: 0 is the carousel, 1 the
    // empty note. The list stack below follows the same order.
    m_carouselStack->addWidget(m_carousel);
    m_carouselStack->addWidget(m_carouselEmpty);
    m_carouselStack->setFixedHeight(AnnouncementCarousel::kHeight);
    contentLayout->addWidget(m_carouselStack);

    m_management = new QWidget(content);
    auto* managementLayout = new QVBoxLayout(m_management);
    managementLayout->setContentsMargins(0, 0, 0, 0);
    managementLayout->setSpacing(10);
    auto* row = new QHBoxLayout;
    auto* managementTitle = new QLabel(QStringLiteral("管理记录"), m_management);
    managementTitle->setStyleSheet(ui::theme::sheet(
        QStringLiteral("font-size: @size.sectionTitle; font-weight: @weight.extraBold;")));
    m_count = new QLabel(m_management);
    m_count->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(ui::theme::kMutedText)));
    row->addWidget(managementTitle);
    row->addStretch(1);
    row->addWidget(m_count);
    managementLayout->addLayout(row);
    m_listStack = new QStackedWidget(m_management);
    m_model = new AnnouncementListModel(this);
    m_list = new ui::RowListView(m_listStack);
    m_list->setObjectName(QStringLiteral("announcement-list"));
    m_list->setAccessibleName(QStringLiteral("管理记录"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new AnnouncementCardDelegate(m_list));
    // The control's rectangle is the one paint() draws the dots in, so the two cannot drift apart.
    m_list->setControlGeometry(
        [](const QRect& row, int) { return AnnouncementCardDelegate::menuRect(row); });
    m_list->setContextMenuOpensRow(true);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // A card's height follows how many lines its description takes at the list's width.
    m_list->setResizeMode(QListView::Adjust);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    m_listEmpty = emptyNote(QStringLiteral("暂无喜报记录"), m_listStack);
    // A stack stretches its current page over its whole area; the holder's trailing stretch lets
    // the note keep its own height at the top.
    auto* emptyHolder = new QWidget(m_listStack);
    auto* emptyLayout = new QVBoxLayout(emptyHolder);
    emptyLayout->setContentsMargins(0, 0, 0, 0);
    emptyLayout->addWidget(m_listEmpty);
    emptyLayout->addStretch(1);
    m_listStack->addWidget(m_list);
    m_listStack->addWidget(emptyHolder);
    managementLayout->addWidget(m_listStack, 1);
    contentLayout->addWidget(m_management, 1);
    // The management section takes the spare height through its factor of 1. When it is hidden,
    // this stretch takes the space instead and keeps the carousel at the top.
    contentLayout->addStretch(0);
    layout->addWidget(content, 1);

    m_overlay = new QLabel(QStringLiteral("🎆  🏆  🎉"), this);
    m_overlay->setObjectName(QStringLiteral("announcement-celebration"));
    m_overlay->setAlignment(Qt::AlignCenter);
    m_overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_overlay->setStyleSheet(
        ui::theme::sheet(QStringLiteral("font-size: @size.emblem; background: transparent;")));
    m_overlayEffect = new QGraphicsOpacityEffect(m_overlay);
    m_overlayEffect->setOpacity(0);
    m_overlay->setGraphicsEffect(m_overlayEffect);
    m_overlayFade = new QPropertyAnimation(m_overlayEffect, "opacity", this);
    m_overlayFade->setDuration(kOverlayFade);
    m_overlay->hide();

    connect(m_createButton, &QPushButton::clicked, this, [this] { openEditor(); });
    connect(m_list, &ui::RowListView::rowOpened, this,
            [this](const QModelIndex& index) { openActions(index.row()); });
    // The page index travels both ways: a page chosen in the carousel is passed to the controller,
    // and a move reported by the controller is shown in the carousel.
    connect(m_carousel, &AnnouncementCarousel::pageChosen, m_controller,
            &AnnouncementsController::setCarouselIndex);
    connect(m_controller, &AnnouncementsController::carouselMoved, this,
            [this](int index) { m_carousel->showPage(index, true); });
    connect(m_controller, &AnnouncementsController::changed, this,
            &AnnouncementsWorkspacePage::render);
    connect(m_controller, &AnnouncementsController::busyChanged, this,
            &AnnouncementsWorkspacePage::render);
    connect(m_controller, &AnnouncementsController::celebratingChanged, this,
            &AnnouncementsWorkspacePage::showCelebration);
    connect(m_controller, &AnnouncementsController::notice, this, [this](const QString& text) {
        if (m_toast)
            m_toast->showToast(text);
    });
    // The fade-in ends here too, so the overlay is hidden only if the celebration is over by then.
    connect(m_overlayFade, &QPropertyAnimation::finished, this, [this] {
        if (!m_controller->celebrating())
            m_overlay->hide();
    });
    render();
}

AnnouncementsWorkspacePage::~AnnouncementsWorkspacePage()
{
    // As a child, the controller is deleted only in the base class destructor, when this class's
    // part of the page is already gone, so it is stopped here while the page is still whole.
    m_controller->stop();
}

void AnnouncementsWorkspacePage::setInputs(AnnouncementsInputs inputs)
{
    m_controller->setInputs(std::move(inputs));
}

void AnnouncementsWorkspacePage::render()
{
    const AnnouncementsView& view = m_controller->view();
    m_createButton->setVisible(view.canCreate());
    m_createButton->setEnabled(!m_controller->busy());
    m_carousel->setCards(view.published);
    m_carouselStack->setCurrentIndex(view.published.empty() ? 1 : 0);
    // A shorter list can leave the carousel past its end: on index 4 when 3 cards remain, 4 >= 3
    // moves it to index 2.
    if (!view.published.empty() && m_carousel->page() >= int(view.published.size()))
        m_carousel->showPage(int(view.published.size()) - 1, false);
    // Counts as shown only with the page visible and a card to show. Showing or hiding the page
    // does not pass through here, so showEvent() and hideEvent() report that themselves.
    m_controller->setCarouselShown(isVisible() && !view.published.empty());
    m_management->setVisible(view.canManage);
    m_count->setText(QString::number(view.cards.size()) + QStringLiteral(" 条"));
    m_model->setCards(view.cards);
    m_listStack->setCurrentIndex(view.cards.empty() ? 1 : 0);
}

// Starts from the opacity reached so far, so a celebration that ends in mid-fade, say at 0.4, goes
// from 0.4 back to 0 without a jump. Stopping an animation before its end does not emit finished,
// so the interrupted fade cannot hide the overlay.
void AnnouncementsWorkspacePage::showCelebration(bool celebrating)
{
    m_overlay->setGeometry(rect());
    m_overlay->raise();
    m_overlay->show();
    m_overlayFade->stop();
    m_overlayFade->setStartValue(m_overlayEffect->opacity());
    m_overlayFade->setEndValue(celebrating ? 1.0 : 0.0);
    m_overlayFade->start();
}

double AnnouncementsWorkspacePage::overlayOpacity() const
{
    return m_overlay->isVisible() ? m_overlayEffect->opacity() : 0.0;
}

void AnnouncementsWorkspacePage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The overlay is in no layout, so its size has to follow the page by hand.
    m_overlay->setGeometry(rect());
}

void AnnouncementsWorkspacePage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_controller->setCarouselShown(!m_controller->view().published.empty());
}

void AnnouncementsWorkspacePage::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_controller->setCarouselShown(false);
}

QMenu* AnnouncementsWorkspacePage::openActions(int row)
{
    const ManagementCard* card = m_model->cardAt(row);
    if (!card)
        return nullptr;
    // The menu belongs to the record, not to the row: a refresh while it is open may move it.
    const QString id = card->id;
    // popup() returns at once, so the menu lives on the heap and deletes itself on closing;
    // callers must not use the returned pointer after that.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(QStringLiteral("announcement-actions-") + id);
    menu->setAccessibleName(QStringLiteral("喜报操作"));
    for (AnnouncementAction action : card->actions) {
        QAction* item = menu->addAction(actionText(action));
        item->setData(actionValue(action));
        // The handler gets copies of id and action, since card points into the model's rows, which
        // the next setCards() may replace.
        connect(item, &QAction::triggered, this, [this, id, action] { runAction(id, action); });
    }
    const QRect rect = m_list->visualRect(m_model->index(row));
    menu->popup(m_list->viewport()->mapToGlobal(QPoint(rect.right() - 40, rect.top() + 30)));
    return menu;
}

void AnnouncementsWorkspacePage::runAction(const QString& id, AnnouncementAction action)
{
    // Looked up afresh by id, because the document may have changed while the menu was open.
    const JsonObject* announcement = m_controller->announcement(id);
    if (!announcement) {
        if (m_toast)
            m_toast->showToast(QString::fromUtf16(kRecordGoneText));
        return;
    }
    switch (action) {
    case AnnouncementAction::edit:
        openEditor(id);
        return;
    case AnnouncementAction::publish:
    case AnnouncementAction::retract:
        m_controller->changeStatus(id, actionValue(action));
        return;
    case AnnouncementAction::remove: {
        const QString title = textValue(field(*announcement, "title"));
        ui::QuestionDialog* box
            = ui::askQuestion(this, QStringLiteral("announcement-delete-confirm"),
                              {.title = QStringLiteral("删除喜报"),
                               .text = QStringLiteral("确认删除“") + title + QStringLiteral("”？"),
                               .yesText = QStringLiteral("确认删除")});
        // The answer comes later, so the removal waits for accepted, and the guarded pointer makes
        // a late answer do nothing if the controller is gone.
        QPointer<AnnouncementsController> controller(m_controller);
        connect(box, &QDialog::accepted, this, [controller, id] {
            if (controller)
                controller->remove(id);
        });
        Q_EMIT dialogOpened(box);
        return;
    }
    }
}

// Opens nothing when there are no subjects to choose from, when the id is gone, or when a new
// announcement is asked for while creating is not allowed or the controller is busy.
void AnnouncementsWorkspacePage::openEditor(const QString& id)
{
    const AnnouncementsView& view = m_controller->view();
    if (view.subjects.empty())
        return;
    const bool creating = id.isEmpty();
    if (creating && (!view.canCreate() || m_controller->busy()))
        return;
    const JsonObject* announcement = creating ? nullptr : m_controller->announcement(id);
    if (!creating && !announcement)
        return;
    auto* dialog = new AnnouncementDialog(view.subjects, announcement, m_now, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<AnnouncementsController> controller(m_controller);
    // body() is read while accepted is being handled, when the dialog still exists;
    // WA_DeleteOnClose removes it afterwards. The copied creating flag and id decide between
    // create() and update().
    connect(dialog, &QDialog::accepted, this, [dialog, controller, creating, id] {
        if (!controller)
            return;
        if (creating)
            controller->create(dialog->body());
        else
            controller->update(id, dialog->body());
    });
    ui::openDismissibleDialog(dialog);
    Q_EMIT dialogOpened(dialog);
}

}  // namespace taliro::announcements
