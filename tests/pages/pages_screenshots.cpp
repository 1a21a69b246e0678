// Renders every workspace page from the sample workspace into PNGs, for looking at them:
//   QT_QPA_PLATFORM=offscreen pages_screenshots <folder> [width height]

#include "core/json/json.h"
#include "core/modules/app_module.h"
#include "features/enterprise/approvals_workspace_page.h"
#include "features/enterprise/customers_workspace_page.h"
#include "features/enterprise/files_workspace_page.h"
#include "features/enterprise/schedule_workspace_page.h"
#include "page_fakes.h"
#include "screenshot_harness.h"
#include "shell/core_workspace_pages/capability_workspace_page.h"
#include "shell/core_workspace_pages/contacts_workspace_page.h"
#include "shell/core_workspace_pages/module_center_workspace_page.h"
#include "shell/core_workspace_pages/notifications_workspace_page.h"
#include "shell/core_workspace_pages/personal_workspace_page.h"
#include "shell/core_workspace_pages/tasks_workspace_page.h"
#include "shell/core_workspace_pages/workspace_list_view.h"
#include "shell/core_workspace_pages/workspace_text_dialog.h"
#include "ui/interface_locale.h"
#include "support/client_application.h"
#include "ui/theme/theme.h"

#include <QApplication>
#include <QFile>
#include <QListView>

using namespace taliro;

namespace {

// Hides the page again after saving but leaves it alive, so a caller can take the same page at
// another size or with other inputs.
void shoot(QWidget& page, const testing::ScreenshotHarness& shots, const QString& name, QSize size)
{
    page.resize(size);
    page.show();
    shots.save(&page, name);
    page.hide();
}

}  // namespace

int main(int argc, char** argv)
{
    // Has to come before the first widget, since Qt cannot create widgets without an application
    // object.
    QApplication app(argc, argv);
    ui::installInterfaceLocale();
    taliro::testing::setUpAsTheClient(app);
    const testing::ScreenshotHarness shots
        = testing::ScreenshotHarness::forProgram(argc, argv, QStringLiteral("pages-screenshots"));
    // The size counts only when both numbers are given: "out 800" still yields 1100 x 760, while
    // "out 800 600" yields 800 x 600.
    const QSize size(argc > 3 ? atoi(argv[2]) : 1100, argc > 3 ? atoi(argv[3]) : 760);

    QFile file(QStringLiteral(TALIRO_PAGES_SAMPLE));
    file.open(QIODevice::ReadOnly);
    // Text that does not parse, or whose top level is not an object, ends the program here, before
    // any page is drawn.
    const auto parsed = tryParseJson(file.readAll().toStdString());
    if (!parsed || !parsed->is_object())
        qFatal("sample workspace is not a JSON object");
    // One read-only document is shared by the pages below, so they all show the same sample.
    const auto document = std::make_shared<const SectionedDocument>(parsed->get_object());

    // Declared ahead of the pages that take its address, so it is destroyed after them.
    testing::RecordingToasts toasts;
    auto opener = std::make_shared<testing::RecordingOpener>();

    shell::NotificationsWorkspacePage notifications;
    // The operation and the refresh callback stay empty, because the page is only drawn.
    notifications.setInputs(document, {}, {});
    shoot(notifications, shots, "notifications", size);

    shell::TasksWorkspacePage tasks(&toasts);
    tasks.setInputs(document, {}, {});
    shoot(tasks, shots, "tasks", size);
    // shoot() has hidden the page, so it is shown once more for its first row to open a dialog
    // over it.
    tasks.resize(size);
    tasks.show();
    tasks.openRow(0);
    testing::ScreenshotHarness::settle(&tasks);
    // The dialog is looked up among the page's children; if the first sample task opens none, this
    // picture is skipped.
    if (auto* dialog = tasks.findChild<shell::WorkspaceTextDialog*>()) {
        shots.save(dialog, QStringLiteral("tasks-channel-dialog.png"));
        dialog->close();
    }
    tasks.hide();

    shell::ContactsWorkspacePage contacts;
    contacts.setDocument(document);
    shoot(contacts, shots, "contacts", size);

    std::vector<ResolvedAppModule> modules;
    // The whole module table; two locked tiles show the lock.
    for (const auto& definition : appModuleDefinitions())
        modules.push_back(
            {&definition,
             definition.id == "organization" || definition.id == "subject_planning.reports"
                 ? ModuleAccessState::locked
                 : ModuleAccessState::enabled});
    shell::ModuleCenterWorkspacePage centre(&toasts);
    centre.setInputs(modules, {});
    shoot(centre, shots, "module-center", size);
    shoot(centre, shots, "module-center-narrow", QSize(700, 760));
    // Changing the local list does not replace setInputs: the page is given the list again before
    // the unlocked picture is taken.
    for (auto& module : modules)
        module.state = ModuleAccessState::enabled;
    centre.setInputs(modules, {});
    shoot(centre, shots, "module-center-all", QSize(1400, 1300));

    shell::PersonalWorkspacePage personal;
    personal.setInputs(field(*document, "currentUser").as_object(), QStringLiteral("Taliro 工作台"),
                       {});
    shoot(personal, shots, "personal", size);

    shell::CapabilityWorkspacePage capability;
    // A made-up module that needs no entry in the module table.
    AppModuleDefinition future{.id = "future", .label = "智能排课", .category = "ai"};
    capability.setModule({&future, ModuleAccessState::enabled});
    shoot(capability, shots, "capability", size);

    enterprise::CustomersWorkspacePage customers;
    customers.setDocument(document);
    shoot(customers, shots, "customers", size);
    enterprise::ApprovalsWorkspacePage approvals;
    approvals.setDocument(document);
    shoot(approvals, shots, "approvals", size);
    enterprise::ScheduleWorkspacePage schedule;
    schedule.setDocument(document);
    shoot(schedule, shots, "schedule", size);
    enterprise::ScheduleWorkspacePage emptySchedule;
    // A document without any sections brings out the page's empty state.
    emptySchedule.setDocument(std::make_shared<const SectionedDocument>());
    shoot(emptySchedule, shots, "schedule-empty", size);
    enterprise::FilesWorkspacePage files(&toasts);
    // No fetcher is set, since the listing is drawn and no entry is opened.
    FilesPageInputs filesInputs;
    filesInputs.document = document;
    filesInputs.opener = opener;
    files.setInputs(filesInputs);
    shoot(files, shots, "files", size);
    return 0;
}
