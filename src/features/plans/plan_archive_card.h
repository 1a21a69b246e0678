#pragma once

// The archive card of the plan editor: the files archived on the student's plan as tiles, the
// local path (with its preview), name, source and type fields, the picker, and the upload of the
// chosen files one after another. The editor hands it the plan it shows, its subject, the
// client's post and its onSaved (each upload's reply is the updated plan); the card keeps its
// fields until another plan arrives. The chosen files also show as chips, in a widget the editor
// places in its own card (selectionChips()).

#include "core/api/page_operations.h"
#include "core/plans/plan_archive_controller.h"
#include "core/ports/attachment_picker.h"
#include "ui/ui_forward.h"

#include <QFrame>
#include <QListView>

#include <functional>
#include <memory>

namespace taliro::plans {

// What the editor gives the card on every build: the controller takes them as they come.
using PlanArchiveInputs = PlanArchiveController::Inputs;

class ArchiveTileModel;
class ArchiveProgressRing;

// The tiles in a wrapping row (260 wide, 10 apart), as tall as they need.
class ArchiveTileView : public QListView
{
    Q_OBJECT
public:
    static constexpr int kTileWidth = 260;
    static constexpr int kTileHeight = 66;
    static constexpr int kGap = 10;
    explicit ArchiveTileView(QWidget* parent = nullptr);
    ArchiveTileModel* tileModel() const { return m_model; }
    void setTiles(std::vector<ArchiveTile> tiles);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    ArchiveTileModel* m_model;
};

class PlanArchiveCard : public QFrame
{
    Q_OBJECT
public:
    // `picker` shows the file dialog of "选择文件" (none: the button does nothing).
    PlanArchiveCard(ui::ToastHost* toast, std::shared_ptr<AttachmentPicker> picker,
                    QWidget* parent = nullptr);

    void setInputs(PlanArchiveInputs inputs);
    PlanArchiveController* controller() const { return m_controller; }

    // The chips of the chosen files with their delete marks; the editor puts this widget under
    // the note of its card "学生资料与目标分解". One per card, made in `parent` by the first call.
    QWidget* selectionChips(QWidget* parent = nullptr);

    QLabel* countChip() const { return m_count; }
    ArchiveTileView* tileView() const { return m_tiles; }
    QLabel* emptyLabel() const { return m_empty; }
    QLineEdit* pathField() const { return m_path; }
    QToolButton* attachButton() const { return m_attach; }
    QLineEdit* nameField() const { return m_name; }
    QLineEdit* sourceField() const { return m_source; }
    QComboBox* typeBox() const { return m_type; }
    QLabel* statusLabel() const { return m_status; }
    QPushButton* chooseButton() const { return m_choose; }
    QPushButton* uploadButton() const { return m_upload; }

private:
    void renderTiles();
    void renderFields();
    void renderUploading();
    void renderChips();
    void choose();

    ui::ToastHost* m_toast;
    std::shared_ptr<AttachmentPicker> m_picker;
    PlanArchiveController* m_controller;
    QLabel* m_count = nullptr;
    ArchiveTileView* m_tiles = nullptr;
    QLabel* m_empty = nullptr;
    QLineEdit* m_path = nullptr;
    QToolButton* m_attach = nullptr;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_source = nullptr;
    QComboBox* m_type = nullptr;
    QLabel* m_status = nullptr;
    QPushButton* m_choose = nullptr;
    QPushButton* m_upload = nullptr;
    ArchiveProgressRing* m_ring = nullptr;
    QWidget* m_chips = nullptr;
};

}  // namespace taliro::plans
