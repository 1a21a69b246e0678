#pragma once

#include <QPlainTextEdit>

namespace taliro::plans {

// A multi-line text field between `minLines` and `maxLines` lines high, scrolling beyond.
class LinesEdit : public QPlainTextEdit
{
    Q_OBJECT
public:
    LinesEdit(int minLines, int maxLines, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Takes the height of the text's lines, between the two counts.
    void fit();

private:
    int m_minLines;
    int m_maxLines;
    qreal m_lineHeight = 0;  // of the current font; 0 until measured
};

}  // namespace taliro::plans
