/*
 * Shows the meeting console: a card for entering a room, a card with the server's records, and a
 * card of fixed notes on audio and video. The widgets are built once in the constructor and from
 * then on only refilled. User actions go to MeetingConsoleController, whose changed signal runs
 * render, which reads the whole state back into the widgets. Since render also writes to the input
 * widgets, it compares values first or blocks signals, so that its own updates are not taken for
 * user input.
 */
#include "features/meetings/meeting_page.h"

#include "core/meetings/meeting_console_controller.h"
#include "shell/core_workspace_pages/page_frame.h"
#include "ui/button_kind.h"
#include "ui/glyph_icons.h"
#include "ui/labels.h"
#include "ui/layout/check_line.h"
#include "ui/layout/flow_row.h"
#include "ui/layout/info_row.h"
#include "ui/layout/layout_grid.h"
#include "ui/layout/page_pad.h"
#include "ui/layout/section_title.h"
#include "ui/theme/theme.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <functional>
#include <map>

namespace taliro::meetings {

using ui::ButtonKind;
using ui::Glyph;

// One line of text that ends in an ellipsis when it does not fit.
class ElidedText : public QWidget
{
public:
    explicit ElidedText(QWidget* parent = nullptr) : QWidget(parent)
    {
        // The height is fixed at the one line that sizeHint reports, while the width may shrink or
        // grow with the row.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    void setText(const QString& text)
    {
        // Rows are refilled on every render, mostly with the same text, so an unchanged one asks
        // for no new layout or repaint.
        if (m_text == text)
            return;
        m_text = text;
        // The painted text may be cut short, so the full text stays reachable through the
        // accessible name and the tooltip.
        setAccessibleName(text);
        setToolTip(text);
        updateGeometry();
        update();
    }
    QString text() const { return m_text; }

    QSize sizeHint() const override
    {
        // Asks for the text's own width up to 220: a text 300 wide asks for 220 and is elided if
        // it gets no more.
        return QSize(std::min(fontMetrics().horizontalAdvance(m_text), 220),
                     fontMetrics().height());
    }
    // A minimum width of 0 lets a narrow page squeeze this text rather than be widened by it.
    QSize minimumSizeHint() const override { return QSize(0, fontMetrics().height()); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(ui::theme::color(ui::theme::kMutedText));
        // Elided at paint time against the current width, so a resize needs no stored short
        // version.
        painter.drawText(rect(), Qt::AlignRight | Qt::AlignVCenter,
                         fontMetrics().elidedText(m_text, Qt::ElideRight, width()));
    }

private:
    QString m_text;
};

// One meeting or recording record: icon, title, subtitle, and the task or meeting id at the right.
class MeetingRecordRow : public QFrame
{
public:
    // The labels are made once here and left empty; showRecord fills them, again and again, as the
    // row is reused for other records.
    explicit MeetingRecordRow(QWidget* parent = nullptr)
        : QFrame(parent), m_icon(new QLabel(this)), m_title(new QLabel(this)),
          m_subtitle(new QLabel(this)), m_trailing(new ElidedText(this))
    {
        setObjectName(QStringLiteral("meeting-record-row"));
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 8, 0, 8);
        layout->setSpacing(12);
        // Same size as the pixmap that renderRecords draws, so the icon is neither cut nor padded.
        m_icon->setFixedSize(24, 24);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        // Server texts: plain, and wrapped so a long one cannot widen the page.
        // Their look is the page's (one style sheet for every row).
        m_title->setObjectName(QStringLiteral("meeting-record-title"));
        m_title->setTextFormat(Qt::PlainText);
        m_title->setWordWrap(true);
        m_subtitle->setObjectName(QStringLiteral("meeting-record-subtitle"));
        m_subtitle->setTextFormat(Qt::PlainText);
        m_subtitle->setWordWrap(true);
        texts->addWidget(m_title);
        texts->addWidget(m_subtitle);
        layout->addWidget(m_icon, 0, Qt::AlignVCenter);
        layout->addLayout(texts, 1);
        layout->addWidget(m_trailing, 0, Qt::AlignVCenter);
    }

    // `icon` draws the row's glyph (drawn once for every row that shows it).
    void showRecord(const MeetingConsoleController::RecordRow& row,
                    const std::function<QPixmap(Glyph)>& icon)
    {
        const Glyph glyph = row.recording ? Glyph::videoFile : Glyph::video;
        // m_shown matters for the first record: m_glyph already starts as video, so comparing
        // glyphs alone would leave a first video row without an icon. Later calls set the pixmap
        // only when the kind of record changes.
        if (!m_shown || glyph != m_glyph) {
            m_glyph = glyph;
            m_icon->setPixmap(icon(glyph));
        }
        m_shown = true;
        m_title->setText(row.title);
        m_subtitle->setText(row.subtitle);
        m_trailing->setText(row.trailing);
        // The three texts are joined with spaces into one name for the row. The outer trim removes
        // the blank left over when the title or the trailing text is empty.
        setAccessibleName(QStringList{row.title, row.subtitle.trimmed(), row.trailing}
                              .join(QLatin1Char(' '))
                              .trimmed());
        setVisible(true);
    }

    QString title() const { return m_title->text(); }

private:
    QLabel* m_icon;
    QLabel* m_title;
    QLabel* m_subtitle;
    ElidedText* m_trailing;
    Glyph m_glyph = Glyph::video;
    bool m_shown = false;
};

namespace {

// The card always gets a QVBoxLayout, which the constructor relies on when it casts card->layout()
// with static_cast. Changing the layout type here means changing those casts too.
QFrame* makeCard(QWidget* parent)
{
    auto* card = new QFrame(parent);
    card->setProperty(ui::theme::kCardProperty, true);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(18, 18, 18, 18);
    layout->setSpacing(0);
    return card;
}

// A field with its label above it; the field carries the label's name.
QWidget* labelled(const QString& label, QWidget* field, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* caption = ui::wrappedLabel(
        label, ui::theme::sheet(QStringLiteral("color: @secondaryText; font-size: @size.small;")),
        box);
    caption->setBuddy(field);
    field->setAccessibleName(label);
    // The box takes ownership of the field, which the callers create without a parent.
    field->setParent(box);
    layout->addWidget(caption);
    layout->addWidget(field);
    return box;
}

}  // namespace

// Builds the three cards from top to bottom, connects the controls, and ends with a first render.
// The controller is a child of the page and so is deleted with it.
MeetingPage::MeetingPage(QWidget* parent)
    : QWidget(parent), m_controller(new MeetingConsoleController(this))
{
    setObjectName(QStringLiteral("meeting-page"));
    // A QWidget subclass does not paint a style sheet background by itself; this attribute makes
    // the #meeting-page rule below take effect.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(ui::theme::sheet(QStringLiteral(
        "#meeting-page { background: @pageBackground; }"
        "QLabel#meeting-record-title { font-weight: @weight.bold; }"
        "QLabel#meeting-record-subtitle { color: @mutedText; font-size: @size.caption; }")));

    // The column is put in its place before anything is built into it: moving built widgets into
    // the pad and the scroll area would make Qt style each of them again.
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(shell::makeTransparentScrollArea(new ui::PagePad(column), this));
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(16);

    auto* title = ui::wrappedLabel(
        QStringLiteral("视频会议"),
        ui::theme::sheet(QStringLiteral(
            "font-size: @size.pageTitle; font-weight: @weight.extraBold; color: @text;")),
        column);
    title->setObjectName(QStringLiteral("meeting-title"));
    auto* intro = ui::wrappedLabel(
        QStringLiteral(
            "当前先接入后端 TRTC 房间、会议记录和云端录制接口；打开 Windows 开发者模式后，"
            "再启用原生音视频 SDK。"),
        ui::theme::sheet(QStringLiteral("color: @mutedText;")), column);
    auto* heading = new QVBoxLayout;
    heading->setSpacing(6);
    heading->addWidget(title);
    heading->addWidget(intro);
    columnLayout->addLayout(heading);

    // 1. Entering one meeting room.
    QFrame* entry = makeCard(column);
    // The cast holds because makeCard gives each card a QVBoxLayout.
    auto* entryLayout = static_cast<QVBoxLayout*>(entry->layout());
    entryLayout->addWidget(new ui::SectionTitle(QStringLiteral("进入同一会议房间"), entry));

    auto* fields = new QWidget(entry);
    auto* grid = new ui::LayoutGrid(fields);
    m_planSelector = new QComboBox;
    m_planSelector->setObjectName(QStringLiteral("meeting-plan-selector"));
    m_entryField = new QLineEdit;
    m_entryField->setObjectName(QStringLiteral("meeting-entry-field"));
    m_groupSelector = new QComboBox;
    m_groupSelector->setObjectName(QStringLiteral("meeting-group-selector"));
    for (QComboBox* selector : {m_planSelector, m_groupSelector}) {
        // The width follows a minimum of 8 characters instead of the longest item, so one long
        // plan or group name cannot stretch the grid.
        selector->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        selector->setMinimumContentsLength(8);
    }
    grid->addWidget(labelled(QStringLiteral("学生/课堂档案"), m_planSelector, fields));
    grid->addWidget(
        labelled(QStringLiteral("已有会议入口 ID（仅加入时填写）"), m_entryField, fields));
    grid->addWidget(labelled(QStringLiteral("发布到服务群"), m_groupSelector, fields));
    entryLayout->addWidget(fields);
    entryLayout->addSpacing(14);

    auto* buttons = new QWidget(entry);
    auto* flow = new ui::FlowRow(10, buttons);
    m_create = addButton(buttons, QStringLiteral("meeting-create-button"),
                         QStringLiteral("新建会议"), Glyph::video, ButtonKind::filled);
    m_join = addButton(buttons, QStringLiteral("meeting-join-button"),
                       QStringLiteral("加入已有会议"), Glyph::login, ButtonKind::outlined);
    m_publish = addButton(buttons, QStringLiteral("meeting-publish-button"),
                          QStringLiteral("发布到服务群"), Glyph::campaign, ButtonKind::tonal);
    m_leave = addButton(buttons, QStringLiteral("meeting-leave-button"), QStringLiteral("离开会议"),
                        Glyph::logout, ButtonKind::outlined);
    m_startRecording = addButton(buttons, QStringLiteral("meeting-start-recording-button"),
                                 QStringLiteral("开始录制"), Glyph::record, ButtonKind::outlined);
    m_stopRecording = addButton(buttons, QStringLiteral("meeting-stop-recording-button"),
                                QStringLiteral("停止录制"), Glyph::stop, ButtonKind::outlined);
    for (QPushButton* button :
         {m_create, m_join, m_publish, m_leave, m_startRecording, m_stopRecording})
        flow->addWidget(button);
    entryLayout->addWidget(buttons);
    entryLayout->addSpacing(14);

    m_status = ui::wrappedLabel(QString(), ui::theme::sheet(QStringLiteral("color: @strongText;")),
                                entry);
    m_status->setObjectName(QStringLiteral("meeting-status"));
    // Lets the user select and copy the status text by mouse or keyboard.
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    entryLayout->addWidget(m_status);

    m_meetingInfo = new QWidget(entry);
    m_meetingInfo->setObjectName(QStringLiteral("meeting-info"));
    auto* infoLayout = new QVBoxLayout(m_meetingInfo);
    // The gap above the details belongs to this widget, so it vanishes with them when there is no
    // meeting to describe.
    infoLayout->setContentsMargins(0, 14, 0, 0);
    infoLayout->setSpacing(0);
    // Iterates by reference so that the new pointers land in m_infoRows itself. The rows start
    // blank, and render gives them their labels and values.
    for (ui::InfoRow*& row : m_infoRows) {
        row = new ui::InfoRow(QString(), QString(), m_meetingInfo);
        infoLayout->addWidget(row);
    }
    entryLayout->addWidget(m_meetingInfo);
    columnLayout->addWidget(entry);

    // 2. The server's records.
    QFrame* records = makeCard(column);
    auto* recordsLayout = static_cast<QVBoxLayout*>(records->layout());
    recordsLayout->addWidget(new ui::SectionTitle(QStringLiteral("后台会议/录制记录"), records));
    m_noRecords = ui::wrappedLabel(QStringLiteral("暂无会议记录。"),
                                   ui::theme::sheet(QStringLiteral("color: @faintText;")), records);
    m_noRecords->setObjectName(QStringLiteral("meeting-no-records"));
    recordsLayout->addWidget(m_noRecords);
    // A fixed set of rows is made up front and reused, so new records never add or delete widgets.
    // They start hidden, and their order in m_recordRows is their order on the page.
    for (std::size_t i = 0; i < MeetingConsoleController::kRecordsShown; ++i) {
        auto* row = new MeetingRecordRow(records);
        row->setVisible(false);
        recordsLayout->addWidget(row);
        m_recordRows.push_back(row);
    }
    columnLayout->addWidget(records);

    // 3. What this client offers of audio and video.
    QFrame* sdk = makeCard(column);
    auto* sdkLayout = static_cast<QVBoxLayout*>(sdk->layout());
    sdkLayout->addWidget(new ui::SectionTitle(QStringLiteral("原生音视频 SDK 状态"), sdk));
    sdkLayout->addWidget(
        new ui::CheckLine(QStringLiteral("后端 token 已接：客户端不会暴露 TRTC SecretKey。"), sdk));
    sdkLayout->addWidget(new ui::CheckLine(
        QStringLiteral("云端录制接口已接：开始/停止录制会写入 meetingRecords。"), sdk));
    sdkLayout->addWidget(
        new ui::CheckLine(QStringLiteral("本机摄像头预览已接：会议房间只显示本机摄像头画面，不采集"
                                         "麦克风，也不收发远端音频和视频。"),
                          sdk));
    columnLayout->addWidget(sdk);
    columnLayout->addStretch(1);

    // The one path from the controller back to the page; the button handlers below drop the return
    // values and leave the display to render.
    connect(m_controller, &MeetingConsoleController::changed, this, &MeetingPage::render);
    // activated comes only from a user's choice, not from setCurrentIndex, so the selection render
    // makes is not sent back to the controller. The item's data, not its label, is what identifies
    // the plan.
    connect(m_planSelector, &QComboBox::activated, this, [this](int index) {
        m_controller->selectPlan(m_planSelector->itemData(index).toString());
    });
    connect(m_groupSelector, &QComboBox::activated, this, [this](int index) {
        m_controller->selectGroup(m_groupSelector->itemData(index).toString());
    });
    // Every change counts, also one made by code or through the accessibility interface (what
    // assistive technology sets), not only typing.
    connect(m_entryField, &QLineEdit::textChanged, m_controller,
            &MeetingConsoleController::setEntryIdText);
    connect(m_create, &QPushButton::clicked, this, [this] { (void)m_controller->createMeeting(); });
    connect(m_join, &QPushButton::clicked, this, [this] { (void)m_controller->joinMeeting(); });
    connect(m_publish, &QPushButton::clicked, this,
            [this] { (void)m_controller->publishMeetingToGroup(); });
    connect(m_leave, &QPushButton::clicked, this, [this] { (void)m_controller->leaveMeeting(); });
    connect(m_startRecording, &QPushButton::clicked, this,
            [this] { (void)m_controller->startRecording(); });
    connect(m_stopRecording, &QPushButton::clicked, this,
            [this] { (void)m_controller->stopRecording(); });

    // Shows the controller's starting state; until this runs, the buttons and the status have
    // their default look.
    render();
}

MeetingPage::~MeetingPage() = default;

void MeetingPage::setInputs(MeetingInputs inputs)
{
    // The page keeps no copy of the inputs: they move into the controller, and the page redraws
    // when it emits changed.
    m_controller->setInputs(std::move(inputs));
}

QPushButton* MeetingPage::addButton(QWidget* row, const QString& name, const QString& text,
                                    Glyph glyph, ButtonKind buttonKind)
{
    auto* button = new QPushButton(text, row);
    button->setObjectName(name);
    // The icon is coloured to suit the button's kind: one colour on the filled background, one for
    // tonal, and the seed colour for the rest.
    const QColor color = buttonKind == ButtonKind::filled ? ui::theme::color(ui::theme::kOnAccent)
        : buttonKind == ButtonKind::tonal                 ? ui::theme::color(ui::theme::kAccentInk)
                                                          : ui::theme::color(ui::theme::kSeed);
    button->setIcon(ui::glyphIcon(glyph, color));
    button->setIconSize(QSize(18, 18));
    button->setCursor(Qt::PointingHandCursor);
    ui::setButtonKind(button, buttonKind);
    return button;
}

// Rewrites everything that can change, whatever it was that changed. It has to stay cheap and
// repeatable, since it runs on each changed signal.
void MeetingPage::render()
{
    renderSelectors();

    // Setting the text emits textChanged, which goes back to the controller and may lead to
    // another render. The comparison stops that circle, and it also keeps the cursor in place
    // while the user types, because setText would move it to the end.
    if (m_entryField->text() != m_controller->entryIdText())
        m_entryField->setText(m_controller->entryIdText());

    const auto enabled = m_controller->buttons();
    m_create->setEnabled(enabled.create);
    m_join->setEnabled(enabled.join);
    m_publish->setEnabled(enabled.publish);
    m_leave->setEnabled(enabled.leave);
    m_startRecording->setEnabled(enabled.startRecording);
    m_stopRecording->setEnabled(enabled.stopRecording);

    m_status->setText(m_controller->statusText());

    const auto info = m_controller->meetingInfo();
    // An empty list hides the whole block together with its top gap.
    m_meetingInfo->setVisible(!info.empty());
    // Bounded by both sizes: entries beyond the rows that were built are not shown.
    for (std::size_t i = 0; i < info.size() && i < m_infoRows.size(); ++i) {
        m_infoRows[i]->labelWidget()->setText(info[i].label);
        m_infoRows[i]->setValue(info[i].value);
    }

    renderRecords();
}

void MeetingPage::renderSelectors()
{
    const auto fill
        = [](QComboBox* selector, const std::vector<MeetingConsoleController::Item>& items) {
              // Clearing and refilling changes the current index; blocking the box's signals keeps
              // that from reaching listeners.
              const QSignalBlocker blocker(selector);
              selector->clear();
              // The whole list in one insertion: item by item, the box takes in each row on its
              // own, and a workspace can have hundreds of groups.
              auto* model = qobject_cast<QStandardItemModel*>(selector->model());
              if (!model) {
                  // Fallback for a box whose model is not a QStandardItemModel; the result is the
                  // same list, inserted one item at a time.
                  for (const auto& item : items)
                      selector->addItem(item.label, item.value);
                  return;
              }
              QList<QStandardItem*> rows;
              rows.reserve(qsizetype(items.size()));
              for (const auto& item : items) {
                  auto* row = new QStandardItem(item.label);
                  // Qt::UserRole is where itemData and findData look by default, so both the
                  // choice handlers and choose below depend on this role.
                  row->setData(item.value, Qt::UserRole);
                  rows.push_back(row);
              }
              // The model takes ownership of the items here, so they are not deleted by this code.
              model->invisibleRootItem()->appendRows(rows);
          };
    // The lists are rebuilt only when the controller's item revision has moved on. Other renders,
    // such as one after a status change, leave the boxes' items alone.
    if (m_itemRevision != m_controller->itemRevision()) {
        m_itemRevision = m_controller->itemRevision();
        fill(m_planSelector, m_controller->planItems());
        fill(m_groupSelector, m_controller->groupItems());
    }
    const auto choose = [](QComboBox* selector, const std::optional<QString>& value) {
        // No value, or an id that is not in the list, gives -1, which clears the selection. With
        // the ids "a" and "b" in the box, the value "b" gives index 1.
        const int index = value ? selector->findData(*value) : -1;
        if (selector->currentIndex() != index) {
            const QSignalBlocker blocker(selector);
            selector->setCurrentIndex(index);
        }
    };
    // Has to come after the refill: that resets the current item, and findData can only find ids
    // that are already in the box.
    choose(m_planSelector, m_controller->selectedPlanId());
    choose(m_groupSelector, m_controller->selectedGroupId());
}

void MeetingPage::renderRecords()
{
    const auto rows = m_controller->recordRows();
    // The placeholder line and the record rows exclude each other: it shows only when there are no
    // records.
    m_noRecords->setVisible(rows.empty());
    // Holds the pixmaps for this one call, so several rows changing to the same glyph share one
    // drawing. Rows whose glyph stays the same do not ask for an icon, and then the map stays
    // empty.
    std::map<Glyph, QPixmap> icons;
    const auto icon = [&icons](Glyph glyph) {
        auto found = icons.find(glyph);
        if (found == icons.end())
            found = icons
                        .emplace(
                            glyph,
                            ui::glyphIcon(glyph, ui::theme::color(ui::theme::kSeed)).pixmap(24, 24))
                        .first;
        return found->second;
    };
    // Goes over the rows that were built, not over the records, so surplus rows are hidden and
    // surplus records are left out. With 3 records, rows 0 to 2 are filled and the others
    // disappear, even if they showed something before.
    for (std::size_t i = 0; i < m_recordRows.size(); ++i) {
        if (i < rows.size())
            m_recordRows[i]->showRecord(rows[i], icon);
        else
            m_recordRows[i]->setVisible(false);
    }
}

}  // namespace taliro::meetings
