#pragma once

// The frame of every workspace page: a heading with the title (large, heavy) and a grey
// subtitle, and the body filling the rest, on a light background.

#include <QWidget>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace taliro::shell {

class PageFrame : public QWidget
{
    Q_OBJECT
public:
    explicit PageFrame(QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setSubtitle(const QString& subtitle);
    QString title() const;
    QString subtitle() const;
    // Takes ownership; replaces an earlier body.
    void setBody(QWidget* body);
    QWidget* body() const { return m_body; }

private:
    QLabel* m_title;
    QLabel* m_subtitle;
    QVBoxLayout* m_layout;
    QWidget* m_body = nullptr;
};

// A centred grey text, for empty lists and placeholder bodies.
QLabel* makeCentredGreyText(const QString& text, QWidget* parent = nullptr);

// Fills `page` with `frame` (no margins) and makes `body` the frame's body.
void layOutFramePage(QWidget* page, PageFrame* frame, QWidget* body);

// A frameless scroll area with a see-through background around `content`, which it resizes
// to its own size.
QScrollArea* makeTransparentScrollArea(QWidget* content, QWidget* parent = nullptr);

}  // namespace taliro::shell
