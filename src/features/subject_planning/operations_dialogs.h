#pragma once

// The dialogs of the resource library: the batch upload form, the resource editor, the list of
// categories and the category name. Each is opened with ui::openDismissibleDialog and read after
// `accepted`.

#include "core/attachments/picked_attachment.h"
#include "core/subject_planning/operations_rules.h"

#include <QDialog>
#include <QList>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace taliro::subject_planning {

// "上传 N 份资料": subject, category, a shared description and the two switches.
class ResourceBatchDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kWidth = 520;
    ResourceBatchDialog(const std::vector<SubjectChoice>& subjects,
                        const QList<PickedAttachment>& files, const QStringList& categories,
                        QWidget* parent = nullptr);
    ResourceBatchPayload payload() const;

    QComboBox* subjectBox() const { return m_subject; }
    QComboBox* categoryBox() const { return m_category; }
    QLineEdit* descriptionField() const { return m_description; }
    QPushButton* submitButton() const { return m_submit; }

private:
    QComboBox* m_subject;
    QComboBox* m_category;
    QLineEdit* m_description;
    QCheckBox* m_push;
    QCheckBox* m_download;
    QPushButton* m_submit = nullptr;
    QString m_subjectId;  // a cleared choice keeps the previous value
    QString m_categoryValue;
};

// "编辑资料": title, category, description, status and the two switches. "保存" needs a title.
class ResourceEditDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kWidth = 520;
    ResourceEditDialog(const JsonObject& resource, const QStringList& categories,
                       QWidget* parent = nullptr);
    ResourceEditPayload payload() const;

    QLineEdit* titleField() const { return m_title; }
    QComboBox* categoryBox() const { return m_category; }
    QComboBox* statusBox() const { return m_status; }
    QCheckBox* pushSwitch() const { return m_push; }
    QPushButton* submitButton() const { return m_submit; }

private:
    QLineEdit* m_title;
    QComboBox* m_category;
    QLineEdit* m_description;
    QComboBox* m_status;
    QCheckBox* m_push;
    QCheckBox* m_download;
    QPushButton* m_submit = nullptr;
    ResourceEditPayload m_start;
};

// "资料分类": every category with "重命名分类" and "删除分类", and "新增分类". Each action closes
// the dialog first and then asks for it.
class CategoryListDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kWidth = 460;
    CategoryListDialog(const QStringList& categories, QWidget* parent = nullptr);

    QPushButton* addButton() const { return m_add; }

Q_SIGNALS:
    void addRequested();
    void renameRequested(const QString& name);
    void deleteRequested(const QString& name);

private:
    QPushButton* m_add = nullptr;
};

// A name: "分类名称" with the focus; "保存" (and Enter) close only with a non-empty trimmed text.
class CategoryNameDialog : public QDialog
{
    Q_OBJECT
public:
    CategoryNameDialog(const QString& title, const QString& initialValue,
                       QWidget* parent = nullptr);
    QString name() const;
    QLineEdit* nameField() const { return m_name; }
    QPushButton* submitButton() const { return m_submit; }

private:
    void submit();
    QLineEdit* m_name;
    QPushButton* m_submit = nullptr;
};

}  // namespace taliro::subject_planning
