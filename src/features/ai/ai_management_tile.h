#pragma once

// A collapsed expandable card of the AI management dialog: a header line (title, subtitle,
// optional trailing controls) that opens and closes its body. The body is made by the owner
// when the tile first opens.

#include <QFrame>

#include <functional>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace taliro::ai {

class AiManagementTile : public QFrame
{
public:
    AiManagementTile(const QString& key, const QString& title, const QString& subtitle,
                     QWidget* parent = nullptr);

    void setTexts(const QString& title, const QString& subtitle);
    // Room at the end of the header for buttons.
    QHBoxLayout* trailing() const { return m_trailing; }
    // Called once, when the tile first opens, to fill body().
    void setOnFirstOpen(std::function<void(AiManagementTile*)> fill) { m_fill = std::move(fill); }
    QVBoxLayout* body() const { return m_bodyLayout; }
    bool isOpen() const;
    bool isFilled() const { return m_filled; }
    void setOpen(bool open);
    QPushButton* toggle() const { return m_toggle; }

private:
    QPushButton* m_toggle = nullptr;
    QHBoxLayout* m_trailing = nullptr;
    QWidget* m_body = nullptr;
    QVBoxLayout* m_bodyLayout = nullptr;
    std::function<void(AiManagementTile*)> m_fill;
    bool m_filled = false;
};

}  // namespace taliro::ai
