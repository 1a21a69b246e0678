/*
 * Builds two modal-style forms from labelled combo boxes and a shared button row, and keeps what
 * was chosen readable after they close. The create form accepts at once and exposes the two
 * selected ids. The edit form is generated from trainingFields(), one box per field, preset from
 * the record, and accepts only after the hours text has parsed. Neither form saves anything
 * itself: the opener reads the getters when accepted fires, so every result must be in place
 * before accept() is called.
 */
#include "features/training/training_dialogs.h"

#include "ui/accessibility.h"
#include "ui/button_kind.h"
#include "ui/labels.h"
#include "ui/theme/theme.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace taliro::training {

namespace {

// Adds one labelled row and returns its still empty box. The key becomes the object name by which
// the box can be found, and labelField ties the label to the box.
QComboBox* addChoice(QFormLayout* form, QWidget* parent, const QString& label, const QString& key)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(key);
    auto* name = new QLabel(label, parent);
    ui::labelField(name, box);
    form->addRow(name, box);
    return box;
}

// Returns the row for the caller to add to its layout and hands the confirming button back through
// submit, which must not be null. Cancel is connected here; the confirming button is not, because
// one dialog accepts directly and the other validates first.
QHBoxLayout* buttonRow(QDialog* dialog, const QString& submitText, const QString& submitKey,
                       QPushButton** submit)
{
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("取消"), dialog);
    ui::setButtonKind(cancel, ui::ButtonKind::outlined);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    *submit = new QPushButton(submitText, dialog);
    (*submit)->setObjectName(submitKey);
    (*submit)->setDefault(true);
    ui::setButtonKind(*submit, ui::ButtonKind::filled);
    row->addWidget(cancel);
    row->addWidget(*submit);
    return row;
}

}  // namespace

TrainingCreateDialog::TrainingCreateDialog(const std::vector<TrainingChoice>& users,
                                           const std::vector<TrainingChoice>& subjects,
                                           QWidget* parent)
    : QDialog(parent)
{
    setFixedWidth(kWidth);
    auto* layout = new QVBoxLayout(this);
    ui::addDialogTitle(this, layout, QStringLiteral("开始老师培训"));
    auto* form = new QFormLayout;
    m_user = addChoice(form, this, QStringLiteral("老师"), QStringLiteral("training-user"));
    // The label is what the user sees and the value travels as item data, which userId() reads
    // back. The first item added becomes the current one, so a filled box has a selection from the
    // start.
    for (const TrainingChoice& user : users)
        m_user->addItem(user.label, user.value);
    m_subject
        = addChoice(form, this, QStringLiteral("意向学科"), QStringLiteral("training-subject"));
    for (const TrainingChoice& subject : subjects)
        m_subject->addItem(subject.label, subject.value);
    layout->addLayout(form);
    QPushButton* submit = nullptr;
    layout->addLayout(buttonRow(this, QStringLiteral("开始培训"),
                                QStringLiteral("training-create-submit"), &submit));
    connect(submit, &QPushButton::clicked, this, &QDialog::accept);
}

QString TrainingCreateDialog::userId() const
{
    return m_user->currentData().toString();
}

QString TrainingCreateDialog::subjectId() const
{
    // With no subjects the index is -1 and the id is a null string. userId() needs no such test,
    // since currentData() is then an invalid QVariant that converts to an empty string.
    return m_subject->currentIndex() < 0 ? QString() : m_subject->currentData().toString();
}

TrainingEditDialog::TrainingEditDialog(const JsonObject& record, QWidget* parent) : QDialog(parent)
{
    setFixedWidth(kWidth);
    auto* outer = new QVBoxLayout(this);
    ui::addDialogTitle(this, outer, QStringLiteral("编辑培训考核"));
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    auto* form = new QFormLayout(body);
    const auto stored = editValues(record);
    const auto& fields = trainingFields();
    // Position i links fields, stored and later m_choices, so editValues must return its pairs in
    // the order of trainingFields() and with at least as many entries.
    for (size_t i = 0; i < fields.size(); ++i) {
        QComboBox* box
            = addChoice(form, body, fields[i].dialogLabel,
                        QStringLiteral("training-field-") + QLatin1String(fields[i].key));
        for (const QString& value : fields[i].choices)
            box->addItem(value, value);
        const QString& current = stored[i].second;
        // If the choices are A and B and the record holds C, findData gives -1, C is appended as a
        // third item, and the lookup below selects index 2. Without this the box would lose C and
        // saving would overwrite it.
        if (box->findData(current) < 0)
            box->addItem(current, current);  // a stored value that is not offered stays
        box->setCurrentIndex(box->findData(current));
        m_choices.push_back(box);
    }
    m_hoursField = new QLineEdit(QString::number(recordHours(record)), body);
    m_hoursField->setObjectName(QStringLiteral("training-hours"));
    // This is only a hint to input methods; other characters can still be typed or pasted, which
    // is why submit() parses the text.
    m_hoursField->setInputMethodHints(Qt::ImhDigitsOnly);
    auto* hoursLabel = new QLabel(QStringLiteral("累计课时"), body);
    ui::labelField(hoursLabel, m_hoursField);
    form->addRow(hoursLabel, m_hoursField);
    m_error = new QLabel(body);
    m_error->setObjectName(QStringLiteral("training-edit-error"));
    m_error->setStyleSheet(ui::theme::sheet(QStringLiteral("color: @danger;")));
    m_error->hide();
    form->addRow(m_error);
    // The body is handed over once its layout is set and filled, so the scroll area sizes it from
    // the finished form.
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);
    QPushButton* submit = nullptr;
    outer->addLayout(
        buttonRow(this, QStringLiteral("保存"), QStringLiteral("training-edit-submit"), &submit));
    connect(submit, &QPushButton::clicked, this, &TrainingEditDialog::submit);
    // Rows that do not fit in this height scroll, while the title and buttons lie outside the
    // scroll area and stay in view.
    resize(kWidth, 470);
}

std::vector<std::pair<QString, QString>> TrainingEditDialog::values() const
{
    std::vector<std::pair<QString, QString>> result;
    const auto& fields = trainingFields();
    // Pairs each field key with the data of the box created for it in the constructor; m_choices
    // holds exactly one box per field, in this order.
    for (size_t i = 0; i < fields.size(); ++i)
        result.emplace_back(QString::fromLatin1(fields[i].key),
                            m_choices[i]->currentData().toString());
    return result;
}

void TrainingEditDialog::submit()
{
    const auto hours = parseHoursText(m_hoursField->text());
    if (!hours) {
        m_error->setText(QString::fromUtf16(kHoursError));
        m_error->show();
        return;
    }
    // Stored before accept(), because accepted handlers read hours() while accept() is still
    // running. After a failed parse m_hours keeps its earlier value.
    m_hours = *hours;
    accept();
}

}  // namespace taliro::training
