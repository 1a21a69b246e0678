#pragma once

// The page of "announcements": the organisation's score announcements. Everyone sees the
// published ones in a carousel that turns every 5 seconds; managers also see the list of all of
// them with their status and create, edit, publish, retract and delete them. A publish plays a
// short celebration overlay. setInputs(...) updates everything in place; the state and the
// writes live in AnnouncementsController.

#include "core/announcements/announcements_controller.h"
#include "core/api/page_operations.h"
#include "core/json/json.h"
#include "core/clock.h"
#include "ui/ui_forward.h"

#include <QWidget>

class QGraphicsOpacityEffect;
class QMenu;
class QPropertyAnimation;

namespace taliro {

// "announcements": the controller takes them as they come.
using AnnouncementsInputs = announcements::AnnouncementsController::Inputs;

}  // namespace taliro

namespace taliro::announcements {

class AnnouncementCarousel;
class AnnouncementListModel;

class AnnouncementsWorkspacePage : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kOverlayFade = 180;

    AnnouncementsWorkspacePage(ui::ToastHost* toast, PageTimerFactory timers = {},
                               QWidget* parent = nullptr);
    ~AnnouncementsWorkspacePage() override;

    void setInputs(AnnouncementsInputs inputs);
    void setClock(Clock now) { m_now = std::move(now); }

    AnnouncementsController* controller() const { return m_controller; }
    QPushButton* createButton() const { return m_createButton; }
    AnnouncementCarousel* carousel() const { return m_carousel; }
    QLabel* carouselEmpty() const { return m_carouselEmpty; }
    QWidget* managementSection() const { return m_management; }
    QLabel* countLabel() const { return m_count; }
    ui::RowListView* list() const { return m_list; }
    AnnouncementListModel* model() const { return m_model; }
    QLabel* overlay() const { return m_overlay; }
    double overlayOpacity() const;

    // The card menu of the announcement shown at `row`: "编辑", "发布"/"撤回", "删除". Its items
    // act on that announcement (runAction with its id) wherever a refresh moves it meanwhile.
    QMenu* openActions(int row);
    // Runs a menu action on the announcement `id` of the current document; one that is gone
    // sends nothing and shows "该记录已不存在".
    void runAction(const QString& id, AnnouncementAction action);
    // The dialog of the announcement `id`; no id: a new announcement.
    void openEditor(const QString& id = {});

Q_SIGNALS:
    void dialogOpened(QDialog* dialog);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void render();
    void showCelebration(bool celebrating);

    ui::ToastHost* m_toast;
    AnnouncementsController* m_controller;
    Clock m_now;
    QPushButton* m_createButton = nullptr;
    QStackedWidget* m_carouselStack = nullptr;
    AnnouncementCarousel* m_carousel = nullptr;
    QLabel* m_carouselEmpty = nullptr;
    QWidget* m_management = nullptr;
    QLabel* m_count = nullptr;
    QStackedWidget* m_listStack = nullptr;
    ui::RowListView* m_list = nullptr;
    AnnouncementListModel* m_model = nullptr;
    QLabel* m_listEmpty = nullptr;
    QLabel* m_overlay = nullptr;
    QGraphicsOpacityEffect* m_overlayEffect = nullptr;
    QPropertyAnimation* m_overlayFade = nullptr;
};

}  // namespace taliro::announcements
