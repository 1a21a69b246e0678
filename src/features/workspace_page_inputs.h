#pragma once

// What the module page switch hands to the pages of the canvas and the tutoring workspaces on
// every change of the root. Each page takes its inputs through setInputs(...) and updates in
// place; the values are cheap to copy (the document is shared). Each is made from the root's
// PageContext: a page never gets the session cookie, only the fetcher or the service factory
// that use it.

#include "core/api/page_context.h"
#include "core/api/page_operations.h"
#include "core/json/json.h"
#include "core/subject_planning/subject_planning_view.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace taliro {

// "organization"
struct EnterpriseArchitectureCanvasInputs
{
    WorkspaceDocument document;
    PostOp post;
    PutOp put;
    RefreshOp refresh;
    // Each generation of the AI architect gets a service of its own from it.
    AiServiceFactory aiService;
};

// "announcements"
struct AnnouncementsInputs
{
    WorkspaceDocument document;
    PostOp post;
    PutOp put;
    DeleteOp del;
    RefreshOp refresh;
};

// "subject_planning.classroom": the meeting console is built by the root and shown as the
// page's first tab.
struct SubjectPlanningClassroomInputs
{
    WorkspaceDocument document;
    QPointer<QWidget> meetingConsole;
    PostOp post;
    PutOp put;
    RefreshOp refresh;
    // The files of an assignment and of a submission.
    std::shared_ptr<AttachmentPicker> picker;
    // The POST of assignments and submissions that carry files, with its progress.
    UploadOp upload;
};

// "subject_planning.workbench", ".delivery", ".progress"
struct SubjectPlanningWorkbenchInputs
{
    WorkspaceDocument document;
    SubjectPlanningView view = SubjectPlanningView::workbench;
    PostOp post;
    PutOp put;
    RefreshOp refresh;
    // The plan the delivery view opens on; selected at start and whenever a new id arrives.
    std::optional<QString> focusedPlanId;
    // Loads the payment QR pictures.
    std::shared_ptr<AuthenticatedFetcher> fetcher;
    // The proof file of a payment batch.
    std::shared_ptr<AttachmentPicker> picker;
    // The POST of a payment batch, with its progress.
    UploadOp upload;
};

// "subject_planning.supervision", ".resources"
struct SubjectPlanningOperationsInputs
{
    WorkspaceDocument document;
    SubjectPlanningOperationsView view = SubjectPlanningOperationsView::supervision;
    PostOp post;
    PutOp put;
    DeleteOp del;
    RefreshOp refresh;
    // The files of a resource upload.
    std::shared_ptr<AttachmentPicker> picker;
    // The POST of a resource batch, with its progress.
    UploadOp upload;
};

// "subject_planning.reports", ".finance" (read-only)
struct SubjectPlanningReportsInputs
{
    WorkspaceDocument document;
    SubjectPlanningReportsView view = SubjectPlanningReportsView::reports;
};

// "subject_planning.students", ".goal_decomposition": the page writes without a refresh and hands
// back a document it built (for example with a new plan put first), which the root keeps as it is
// until the next refresh.
struct PlansInputs
{
    WorkspaceDocument document;
    PostOp post;  // new trial plans, archive uploads
    PutOp put;    // saves of the editor
    std::function<void(JsonObject)> onChanged;
    // The file dialog of the archive card.
    std::shared_ptr<AttachmentPicker> picker;
    // The POST of archive uploads, with its progress.
    UploadOp upload;
};

// "subject_planning.training"
struct TrainingInputs
{
    WorkspaceDocument document;
    PostOp post;
    PutOp put;
    RefreshOp refresh;
};

}  // namespace taliro
