#pragma once

// The turning carousel of published announcements: one gradient card per announcement, pages
// 0.88 of the width wide, 158 high. Cards are reused by id: a refresh updates them in place, a
// turn only animates. A horizontal drag, the wheel or the arrow keys turn it by hand.

#include "core/announcements/announcement_rules.h"

#include <QHash>
#include <QWidget>

class QVariantAnimation;

namespace taliro::announcements {

class CelebrationCardWidget : public QWidget
{
    Q_OBJECT
public:
    static constexpr QRgb kPalettes[4][2] = {
        {0xFFB91C1C, 0xFFF97316}, {0xFF7C3AED, 0xFFDB2777}, {0xFF0369A1, 0xFF0891B2}, {0xFF047857, 0xFF65A30D}};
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

    explicit AnnouncementCarousel(QWidget* parent = nullptr);

    void setCards(const std::vector<CelebrationCard>& cards);
    // Shows page `index` (animated over 450 ms with an ease-out cubic curve, or at once).
    void showPage(int index, bool animate);
    int page() const { return m_page; }
    int count() const { return int(m_order.size()); }
    std::vector<CelebrationCardWidget*> cardWidgets() const;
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
    void choose(int index);
    double pageWidth() const;

    QMultiHash<QString, CelebrationCardWidget*> m_cards;
    std::vector<CelebrationCardWidget*> m_order;
    QVariantAnimation* m_animation;
    double m_offset = 0;  // in pages
    int m_page = 0;
    int m_pressX = 0;
    qint64 m_created = 0;
};

}  // namespace taliro::announcements
