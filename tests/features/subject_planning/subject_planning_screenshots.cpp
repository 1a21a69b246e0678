// Renders the three workbench views and the three form dialogs from the demo workspace, served by
// the platform simulator in-process (so the payment QR pictures load with the session cookie):
//   QT_QPA_PLATFORM=offscreen subject_planning_screenshots <folder>

#include "core/api/api_client.h"
#include "core/api/authenticated_fetcher.h"
#include "core/contracts/workspace_bootstrap_contract.h"
#include "features/subject_planning/line_list_view.h"
#include "features/subject_planning/order_schedule_dialog.h"
#include "features/subject_planning/payment_batch_dialog.h"
#include "features/subject_planning/subject_planning_workbench_page.h"
#include "demo_loader.h"
#include "ui/interface_locale.h"
#include "support/client_application.h"
#include "ui/theme/theme.h"
#include "recording_toasts.h"
#include "screenshot_harness.h"
#include "wait_for.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>

using namespace taliro;
using namespace taliro::subject_planning;

// Signs in to an in-process demo server, then shows each view in turn on the same document, waits
// for its pictures and saves it. The delivery view is also saved narrow and used to open the three
// dialogs. Declaration order matters: the server, client, toasts and fetcher are created before
// the pages that use them and so outlive them.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ui::installInterfaceLocale();
    taliro::testing::setUpAsTheClient(app);
    const testing::ScreenshotHarness shots = testing::ScreenshotHarness::forProgram(
        argc, argv, QStringLiteral("subject-planning-screenshots"));

    const testing::DemoServer demo = testing::serveDemo(QStringLiteral(TALIRO_SIM_DEMO_DIR));
    // Only a reference is taken; demo has to stay in scope for as long as requests are made.
    platformsim::PlatformSimulator& simulator = *demo.simulator;
    ApiClient api(simulator.baseUrl());
    // Signing in goes through the same client that the fetcher is later built on, so picture
    // requests run within this session.
    JsonObject normalized = testing::signInToDemo(api, demo.accounts.front());
    // Beside the demo's two pictures by path: one by its full address, and one whose path would
    // name another host (the broken picture, nothing fetched).
    if (JsonArray* methods = normalized["paymentMethods"].if_array()) {
        // The port belongs to this run's simulator, so the full address has to be put together
        // here and cannot sit in the demo data.
        const QString full = simulator.baseUrl() + QStringLiteral("/uploads/qr-wechat.png");
        methods->push_back(JsonObject{{"id", "pm-link"},
                                      {"name", "微信收款码（完整地址）"},
                                      {"merchantLabel", "星河教育科技（微信商户）"},
                                      {"imagePath", fromQString(full)}});
        // Joined directly to a base address, the leading @ would turn everything before it into
        // user info and make what follows the host.
        methods->push_back(JsonObject{{"id", "pm-foreign"},
                                      {"name", "来历不明的收款码"},
                                      {"merchantLabel", "图片地址指向其他主机"},
                                      {"imagePath", "@127.0.0.1:9/steal.png"}});
    }
    // The extra payment methods have to be added before this point: normalized is moved from here,
    // and the document is const afterwards.
    const auto document = std::make_shared<const SectionedDocument>(std::move(normalized));

    testing::RecordingToasts toasts{testing::RecordingToasts::Echo::Yes};
    const auto fetcher = std::make_shared<AuthenticatedFetcher>(&api);
    // Builds a fresh input set for each view around the one shared document and fetcher. Only the
    // view and the focused plan vary.
    const auto inputs = [&](SubjectPlanningView view, std::optional<QString> focused) {
        // The callbacks copy this pointer because they are kept in the returned inputs and run
        // after this local is gone; api itself lives until main ends.
        ApiClient* client = &api;
        return SubjectPlanningWorkbenchInputs{
            {document,
             [client](QString path, JsonObject body) { return client->post(path, body); },
             [client](QString path, JsonObject body) { return client->put(path, body); },
             {},
             std::move(focused)},
            view,
            fetcher};
    };
    const QSize size(1280, 820);
    // The second member becomes the name the picture is saved under, so it has to be unique.
    const std::pair<SubjectPlanningView, const char*> views[] = {
        {SubjectPlanningView::workbench, "page_subject_planning_workbench"},
        {SubjectPlanningView::delivery, "page_subject_planning_delivery"},
        {SubjectPlanningView::progress, "page_subject_planning_progress"},
    };
    for (const auto& [view, name] : views) {
        SubjectPlanningWorkbenchPage page(view, &toasts);
        page.resize(size);
        // Only the delivery view is given a focused plan; the other two start without one.
        page.setInputs(inputs(view,
                              view == SubjectPlanningView::delivery
                                  ? std::optional<QString>("plan-3002")
                                  : std::nullopt));
        page.show();
        // The delivery view's payment QR pictures come from the simulator through the one
        // fetcher: the page asks for them once it is laid out, then the fetcher's replies run.
        testing::ScreenshotHarness::settle(&page);
        // Saving before the fetcher is idle could capture the page without its QR pictures.
        testing::ScreenshotHarness::waitFor([&] { return !testing::networkBusy(fetcher.get()); },
                                            "payment QR pictures");
        shots.save(&page, QString::fromLatin1(name));
        if (view != SubjectPlanningView::delivery)
            continue;
        // The same page is resized rather than rebuilt, so the narrow picture shows the same
        // loaded data in a smaller layout.
        page.resize(860, 600);
        shots.save(&page, QString::fromLatin1(name) + QStringLiteral("_narrow"));

        QDialog* opened = nullptr;
        // The open calls below return no dialog, so this signal is how the dialog is obtained, and
        // it must be connected before the first of them. The dialogs have to be still open when
        // those calls return, since the next steps fill them in.
        QObject::connect(&page, &SubjectPlanningWorkbenchPage::dialogOpened,
                         [&](QDialog* dialog) { opened = dialog; });
        page.openPaymentBatch();
        if (auto* batch = qobject_cast<PaymentBatchDialog*>(opened)) {
            // Adds a second row that is left blank, while row 0 is filled in completely.
            // Submitting then stops at the blank row, and the dialog stays open with its message
            // for the picture.
            batch->addRow();
            batch->subjectBox(0)->setCurrentIndex(2);
            batch->lessonCountEdit(0)->setText(QStringLiteral("30"));
            batch->amountEdit(0)->setText(QStringLiteral("9000"));
            batch->setProof(QStringLiteral("/tmp/收款截图.png"), QStringLiteral("收款截图.png"));
            batch->submit();  // the second row has no subject: the first check's message
            shots.save(batch, QStringLiteral("dialog_subject_planning_payment_batch"));
            // Closes this dialog before the next one is opened, so that each picture is taken with
            // its own dialog.
            batch->reject();
        }
        // Dialogs are opened by row key, not by position. This takes the first order, so the
        // focused plan must have at least one.
        page.openOrderAction(page.orderList()->lineModel()->rows()[0].key);
        if (auto* schedule = qobject_cast<OrderScheduleDialog*>(opened)) {
            schedule->teacherBox()->setCurrentIndex(2);
            schedule->timeField()->setText(QStringLiteral("2026-12-20T10:00"));
            shots.save(schedule, QStringLiteral("dialog_subject_planning_order_schedule"));
            schedule->reject();
        }
        // Uses the second lesson row, so the demo plan needs at least two lines in its lesson
        // list.
        page.openLessonSchedule(page.lessonList()->lineModel()->rows()[1].key);
        // No cast is needed here, because the dialog is only saved and closed and none of its
        // fields are filled in.
        if (opened) {
            shots.save(opened, QStringLiteral("dialog_subject_planning_lesson_schedule"));
            opened->reject();
        }
    }
    return 0;
}
