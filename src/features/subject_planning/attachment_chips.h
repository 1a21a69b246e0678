#pragma once

#include "core/attachments/picked_attachment.h"
#include "ui/ui_forward.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>

#include <memory>

namespace taliro {
class AttachmentPicker;
}

namespace taliro::subject_planning {

// The chosen files as removable chips, and the button that appends more (through `picker`; the
// button does nothing without one).
class AttachmentChips : public QWidget
{
    Q_OBJECT
public:
    AttachmentChips(const QString& buttonText, const QString& pickerTitle,
                    std::shared_ptr<AttachmentPicker> picker, QWidget* parent = nullptr);
    const QList<PickedAttachment>& files() const { return m_files; }
    void append(const QList<PickedAttachment>& files);
    void remove(int index);
    QPushButton* pickButton() const { return m_pick; }
    QList<QToolButton*> removeButtons() const;

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> pick();
    void render();
    QString m_pickerTitle;
    std::shared_ptr<AttachmentPicker> m_picker;
    QPushButton* m_pick;
    QVBoxLayout* m_chips;
    QList<PickedAttachment> m_files;
};

}  // namespace taliro::subject_planning
