#pragma once

// A one-line label that gives way gracefully: when it is narrower than its text it shows the text
// cut at a character boundary with an ellipsis ("…管理关系与…"), never a glyph cut in half. Its
// size hint is the whole text; it may shrink to nothing. Assistive technology and the tooltip
// get the whole text while it is cut.

#include <QLabel>

namespace taliro::ui {

class ElidedLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ElidedLabel(const QString& text = {}, QWidget* parent = nullptr);

    // The whole text (QLabel::text() is what is shown).
    QString fullText() const { return m_fullText; }
    void setFullText(const QString& text);
    bool isElided() const { return text() != m_fullText; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void elide();

    QString m_fullText;
};

}  // namespace taliro::ui
