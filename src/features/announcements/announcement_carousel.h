#pragma once

// The turning carousel of published announcements: one gradient card per page, pages 0.88 of the
// width wide, 158 high. Only a window of pages around the one in view has a card widget (the page
// in view, its neighbours and those a one-page scroll passes), so a long list costs no more
// widgets than a short one. Cards are reused by id: a refresh updates them in place, a turn only
// animates and moves the window. A horizontal drag, the wheel or the arrow keys turn it by hand.

#include "core/announcements/announcement_rules.h"

#include <QWidget>

#include <vector>

class QVariantAnimation;

namespace taliro::announcements {

class CelebrationCardWidget : public QWidget
{
    Q_OBJECT
public:
    explicit CelebrationCardWidget(QWidget* parent);
    void setCard(const CelebrationCard& card);
    const CelebrationCard& card() const { return m_card; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CelebrationCard m_card;
};

class AnnouncementCarousel : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 158;
    static constexpr double kPageFraction = 0.88;
    static constexpr int kAnimation = 450;
    // Pages on either side of the one nearest the view that keep a card widget: a page 0.88 wide
    // leaves its neighbours in view, and a scroll by one page reaches one further.
    static constexpr int kWindowReach = 2;
    static constexpr int kWindowSize = 2 * kWindowReach + 1;

    explicit AnnouncementCarousel(QWidget* parent = nullptr);

    void setCards(const std::vector<CelebrationCard>& cards);
    // Shows page `index` (animated over 450 ms with an ease-out cubic curve, or at once).
    void showPage(int index, bool animate);
    int page() const { return m_page; }
    int count() const { return int(m_cards.size()); }
    const CelebrationCard* cardAt(int index) const;
    // The card widgets of the pages in the window, in page order (at most kWindowSize).
    std::vector<CelebrationCardWidget*> cardWidgets() const;
    // The widget of page `index`, or null when that page is outside the window.
    CelebrationCardWidget* cardWidget(int index) const;
    // The first page of the window.
    int windowStart() const { return m_windowStart; }
    // How many card widgets were ever made (a turn or an unchanged refresh makes none).
    qint64 widgetsCreated() const { return m_created; }
    QVariantAnimation* animation() const { return m_animation; }

Q_SIGNALS:
    // The user turned the carousel.
    void pageChosen(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void layoutCards();
    // Gives each page of the window around the current offset its card widget: a page keeps the
    // widget already showing its id; widgets of pages that left the window take the new ones.
    void placeWindow();
    void choose(int index);
    double pageWidth() const;

    std::vector<CelebrationCard> m_cards;
    std::vector<CelebrationCardWidget*> m_window;  // m_window[i] shows page m_windowStart + i
    int m_windowStart = 0;
    QVariantAnimation* m_animation;
    double m_offset = 0;  // in pages
    int m_page = 0;
    int m_pressX = 0;
    qint64 m_created = 0;
};

}  // namespace taliro::announcements
