#pragma once

// The page of "subject_planning.training": each new teacher's induction record (three training
// days, a written exam, a demonstration lesson, a status and the accumulated hours). Managers
// start a training and edit the results; everyone sees the cards. setInputs(...) updates the
// list in place; the writes live in TrainingController.

#include "core/api/page_operations.h"
#include "core/json/json.h"
#include "core/training/training_controller.h"
#include "ui/ui_forward.h"

#include <QWidget>

namespace taliro {

// "subject_planning.training": the controller takes them as they come.
using TrainingInputs = training::TrainingController::Inputs;

}  // namespace taliro

namespace taliro::training {

class TrainingRecordModel;

class TrainingWorkspacePage : public QWidget
{
    Q_OBJECT
public:
    explicit TrainingWorkspacePage(ui::ToastHost* toast, QWidget* parent = nullptr);

    void setInputs(TrainingInputs inputs);

    TrainingController* controller() const { return m_controller; }
    QPushButton* createButton() const { return m_createButton; }
    ui::RowListView* list() const { return m_list; }
    TrainingRecordModel* model() const { return m_model; }
    QLabel* emptyLabel() const { return m_empty; }

    void openCreate();
    void openEdit(int row);
    // Scrolls the card of record `id` into view and makes it current (a training just started).
    void showRecord(const QString& id);

Q_SIGNALS:
    void dialogOpened(QDialog* dialog);

private:
    // `newCards`: the controller read a new document, whose cards the list takes.
    void render(bool newCards);

    ui::ToastHost* m_toast;
    TrainingController* m_controller;
    QPushButton* m_createButton = nullptr;
    QStackedWidget* m_body = nullptr;
    ui::RowListView* m_list = nullptr;
    TrainingRecordModel* m_model = nullptr;
    QLabel* m_empty = nullptr;
};

}  // namespace taliro::training
