/*
 * Builds the forms and the category list of the resource library on top of three small helpers for
 * labelled fields, the button row and check boxes. The dialogs store nothing themselves: the
 * caller reads payload() or name() after acceptance, or listens to the category list's signals.
 * Constructors fill the widgets first and connect change handlers afterwards, so initial values
 * are set explicitly and not through signals. The forms treat an index of -1 in a combo box as "no
 * new choice" and keep the earlier value.
 */
#include "features/subject_planning/operations_dialogs.h"

#include "ui/accessibility.h"
#include "ui/button_kind.h"
#include "ui/glyph_icons.h"
#include "ui/labels.h"
#include "ui/theme/theme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace taliro::subject_planning {

namespace {

// Field can be any widget type constructible from a parent alone. The label is created as a widget
// of its own, not by the form layout, so that it can be tied to the field. `key` becomes the
// object name, by which the field can be found from outside.
template<typename Field>
Field* addField(QFormLayout* form, QWidget* parent, const QString& label, const QString& key)
{
    auto* field = new Field(parent);
    field->setObjectName(key);
    auto* name = new QLabel(label, parent);
    ui::labelField(name, field);
    form->addRow(name, field);
    return field;
}

// Cancel is wired to reject here, but the submit button is returned unconnected: each dialog must
// connect it, because some check their input before accepting. Being the default button, it is
// also pressed by Enter in a line edit.
QPushButton* buttonRow(QDialog* dialog, QVBoxLayout* layout, const QString& submitText,
                       const QString& submitKey)
{
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("取消"), dialog);
    ui::setButtonKind(cancel, ui::ButtonKind::outlined);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    auto* submit = new QPushButton(submitText, dialog);
    submit->setObjectName(submitKey);
    submit->setDefault(true);
    ui::setButtonKind(submit, ui::ButtonKind::filled);
    row->addWidget(cancel);
    row->addWidget(submit);
    layout->addLayout(row);
    return submit;
}

QCheckBox* addSwitch(QVBoxLayout* layout, QWidget* parent, const QString& text, const QString& key,
                     bool on)
{
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(key);
    box->setChecked(on);
    layout->addWidget(box);
    return box;
}

}  // namespace

ResourceBatchDialog::ResourceBatchDialog(const std::vector<SubjectChoice>& subjects,
                                         const QList<PickedAttachment>& files,
                                         const QStringList& categories, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("resource-batch-dialog"));
    setFixedWidth(kWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 20, 22, 18);
    layout->setSpacing(12);
    ui::addDialogTitle(this, layout,
                       QStringLiteral("上传 ") + QString::number(files.size())
                           + QStringLiteral(" 份资料"));
    auto* form = new QFormLayout;
    form->setSpacing(10);
    m_subject = addField<QComboBox>(form, this, QStringLiteral("学科"),
                                    QStringLiteral("resource-batch-subject"));
    for (const SubjectChoice& subject : subjects)
        m_subject->addItem(subject.label, subject.id);
    // Adding the first item already selected it, but the handler below is not connected yet, so
    // the value is taken by hand. Without subjects the id stays empty.
    m_subjectId = subjects.empty() ? QString() : subjects.front().id;
    m_category = addField<QComboBox>(form, this, QStringLiteral("资料分类"),
                                     QStringLiteral("resource-batch-category"));
    m_category->addItems(categories);
    // value(0) gives an empty string for an empty list, where first() would be invalid.
    m_categoryValue = categories.value(0);
    m_description = addField<QLineEdit>(form, this, QStringLiteral("统一说明（可选）"),
                                        QStringLiteral("resource-batch-description"));
    layout->addLayout(form);
    m_push = addSwitch(layout, this, QStringLiteral("允许推送给学生/家长"),
                       QStringLiteral("resource-batch-push"), true);
    m_download = addSwitch(layout, this, QStringLiteral("学生/家长可下载"),
                           QStringLiteral("resource-batch-download"), true);
    m_submit = buttonRow(this, layout, QStringLiteral("开始上传"),
                         QStringLiteral("resource-batch-submit"));
    connect(m_subject, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Clearing the selection reports -1. Skipping it lets payload() return the last real
        // choice instead of an empty id.
        if (index >= 0)
            m_subjectId = m_subject->itemData(index).toString();
    });
    connect(m_category, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            m_categoryValue = m_category->itemText(index);
    });
    connect(m_submit, &QPushButton::clicked, this, &QDialog::accept);
}

// The initialiser is positional, so its order must match the fields of ResourceBatchPayload. The
// last two are both booleans; swapping them would compile and exchange push and download. Subject
// and category come from the remembered members, not from the boxes.
ResourceBatchPayload ResourceBatchDialog::payload() const
{
    return ResourceBatchPayload{m_subjectId, m_categoryValue, m_description->text().trimmed(),
                                m_push->isChecked(), m_download->isChecked()};
}

// m_start holds the resource's values as the dialog opened. It fills the fields here and is the
// base that payload() writes the edits onto, so it must stay unchanged while the dialog is open.
ResourceEditDialog::ResourceEditDialog(const JsonObject& resource, const QStringList& categories,
                                       QWidget* parent)
    : QDialog(parent), m_start(editStart(resource))
{
    setObjectName(QStringLiteral("resource-edit-dialog"));
    setFixedWidth(kWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 20, 22, 18);
    layout->setSpacing(12);
    ui::addDialogTitle(this, layout, QStringLiteral("编辑资料"));
    auto* form = new QFormLayout;
    form->setSpacing(10);
    m_title = addField<QLineEdit>(form, this, QStringLiteral("资料名称"),
                                  QStringLiteral("resource-edit-title"));
    m_title->setText(m_start.title);
    m_category = addField<QComboBox>(form, this, QStringLiteral("资料分类"),
                                     QStringLiteral("resource-edit-category"));
    m_category->addItems(editCategories(categories, m_start.category));
    // An empty category selects nothing (and is sent as it is unless one is chosen).
    m_category->setCurrentIndex(
        m_start.category.isEmpty() ? -1 : m_category->findText(m_start.category));
    m_description = addField<QLineEdit>(form, this, QStringLiteral("说明"),
                                        QStringLiteral("resource-edit-description"));
    m_description->setText(m_start.description);
    m_status = addField<QComboBox>(form, this, QStringLiteral("状态"),
                                   QStringLiteral("resource-edit-status"));
    // The label is shown and the value travels as item data, so the stored status has to be looked
    // up with findData and not by text.
    for (const auto& [value, label] : resourceStatuses())
        m_status->addItem(label, value);
    // A stored status that is not offered selects nothing and is sent back unchanged.
    m_status->setCurrentIndex(m_status->findData(m_start.status));
    layout->addLayout(form);
    m_push = addSwitch(layout, this, QStringLiteral("允许推送给学生/家长"),
                       QStringLiteral("resource-edit-push"), m_start.canPushToParent);
    m_download = addSwitch(layout, this, QStringLiteral("学生/家长可下载"),
                           QStringLiteral("resource-edit-download"), m_start.clientCanDownload);
    m_submit
        = buttonRow(this, layout, QStringLiteral("保存"), QStringLiteral("resource-edit-submit"));
    const auto updateSubmit
        = [this] { m_submit->setEnabled(!m_title->text().trimmed().isEmpty()); };
    // The title was set before textChanged is connected, so the button's first state needs this
    // call. A title of only spaces trims to nothing and leaves the button disabled.
    updateSubmit();
    connect(m_title, &QLineEdit::textChanged, this, updateSubmit);
    connect(m_submit, &QPushButton::clicked, this, [this] {
        // Repeats the condition at the moment of acceptance, so a blank title cannot be accepted
        // even if the enabled state were handled differently.
        if (!m_title->text().trimmed().isEmpty())
            accept();
    });
}

// Starts from a copy of m_start, so a field without a control here goes back as it came. The index
// checks matter: at -1 currentText() is empty and currentData() is invalid, and either would
// overwrite the stored value with an empty string.
ResourceEditPayload ResourceEditDialog::payload() const
{
    ResourceEditPayload payload = m_start;
    payload.title = m_title->text().trimmed();
    if (m_category->currentIndex() >= 0)
        payload.category = m_category->currentText();
    payload.description = m_description->text().trimmed();
    if (m_status->currentIndex() >= 0)
        payload.status = m_status->currentData().toString();
    payload.canPushToParent = m_push->isChecked();
    payload.clientCanDownload = m_download->isChecked();
    return payload;
}

// The rows are built once from the given list and not updated afterwards; a changed list needs a
// new dialog. Object names carry the row's position, while the signals carry the category's name.
CategoryListDialog::CategoryListDialog(const QStringList& categories, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("resource-category-dialog"));
    setFixedWidth(kWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 20, 22, 18);
    layout->setSpacing(10);
    ui::addDialogTitle(this, layout, QStringLiteral("资料分类"));

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* rows = new QWidget(scroll);
    auto* rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    rowsLayout->setSpacing(0);
    const QColor primary = ui::theme::color(ui::theme::kSeed);
    for (int i = 0; i < categories.size(); ++i) {
        const QString name = categories[i];
        if (i > 0) {
            auto* divider = new QFrame(rows);
            divider->setFixedHeight(1);
            divider->setStyleSheet(
                QStringLiteral("background: %1;").arg(QLatin1String(ui::theme::kOutline)));
            ui::markDecorative(divider);
            rowsLayout->addWidget(divider);
        }
        auto* row = new QWidget(rows);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(4, 6, 0, 6);
        rowLayout->addWidget(new QLabel(name, row), 1);
        // Captures by reference and is therefore usable only within this pass of the loop. The
        // click handlers below outlive the constructor, so they hold their own copy of the name.
        const auto iconButton = [&](ui::Glyph glyph, const QColor& colour, const QString& tip) {
            auto* button = new QToolButton(row);
            button->setIcon(ui::glyphIcon(glyph, colour));
            button->setIconSize(QSize(18, 18));
            button->setAutoRaise(true);
            // The accessible name includes the category, as in "重命名分类：" followed by its name, so
            // that the same button in different rows can be told apart. The tooltip leaves it out.
            ui::nameIconControl(button, tip + QStringLiteral("：") + name);
            button->setToolTip(tip);
            rowLayout->addWidget(button);
            return button;
        };
        QToolButton* rename = iconButton(ui::Glyph::edit, primary, QStringLiteral("重命名分类"));
        rename->setObjectName(QStringLiteral("resource-category-rename-") + QString::number(i));
        QToolButton* remove = iconButton(ui::Glyph::trash, ui::theme::color(ui::theme::kDanger),
                                         QStringLiteral("删除分类"));
        remove->setObjectName(QStringLiteral("resource-category-delete-") + QString::number(i));
        connect(rename, &QToolButton::clicked, this, [this, name] {
            // Closing first means that a dialog opened by the receiver does not stack on this one.
            // The signal still needs a living object, so nothing connected to `accepted` may
            // delete the dialog directly; deleteLater is fine.
            accept();
            Q_EMIT renameRequested(name);
        });
        connect(remove, &QToolButton::clicked, this, [this, name] {
            accept();
            Q_EMIT deleteRequested(name);
        });
        rowsLayout->addWidget(row);
    }
    // The scroll area stretches its content to the viewport; this takes up the spare height and
    // keeps the rows together at the top.
    rowsLayout->addStretch(1);
    scroll->setWidget(rows);
    // Allows about 46 px per category plus 8, up to 360. Three categories ask for 146 px and seven
    // for 330; eight would need 376 and get 360, and the rest scrolls.
    scroll->setMinimumHeight(std::min<int>(360, int(categories.size()) * 46 + 8));
    layout->addWidget(scroll, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    ui::setButtonKind(close, ui::ButtonKind::outlined);
    // Closing rejects, so `accepted` means that one of the actions was chosen.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    m_add = new QPushButton(ui::glyphIcon(ui::Glyph::plus, Qt::white), QStringLiteral("新增分类"),
                            this);
    m_add->setObjectName(QStringLiteral("resource-category-add"));
    ui::setButtonKind(m_add, ui::ButtonKind::filled);
    connect(m_add, &QPushButton::clicked, this, [this] {
        accept();
        Q_EMIT addRequested();
    });
    buttons->addWidget(close);
    buttons->addWidget(m_add);
    layout->addLayout(buttons);
}

CategoryNameDialog::CategoryNameDialog(const QString& title, const QString& initialValue,
                                       QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("resource-category-name-dialog"));
    setFixedWidth(420);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 20, 22, 18);
    layout->setSpacing(12);
    ui::addDialogTitle(this, layout, title);
    auto* form = new QFormLayout;
    m_name = addField<QLineEdit>(form, this, QStringLiteral("分类名称"),
                                 QStringLiteral("resource-category-name"));
    m_name->setText(initialValue);
    layout->addLayout(form);
    m_submit = buttonRow(this, layout, QStringLiteral("保存"),
                         QStringLiteral("resource-category-name-submit"));
    // Enter in the field presses the default button, "保存".
    connect(m_submit, &QPushButton::clicked, this, &CategoryNameDialog::submit);
    // Focus given to the dialog itself is passed on to the name field.
    setFocusProxy(m_name);
    m_name->setFocus();
}

// The one place where the text is trimmed: submit() tests the same value that the caller reads, so
// an accepted name is never blank.
QString CategoryNameDialog::name() const
{
    return m_name->text().trimmed();
}

// The button stays enabled with a blank name, unlike in ResourceEditDialog; pressing it then does
// nothing and the dialog remains open.
void CategoryNameDialog::submit()
{
    if (!name().isEmpty())
        accept();
}

}  // namespace taliro::subject_planning
