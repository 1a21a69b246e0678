#pragma once

// A section heading: the text at 18 logical pixels, extra bold, with 14 below it.

#include <QLabel>

namespace taliro::ui {

class SectionTitle : public QLabel
{
    Q_OBJECT

public:
    static constexpr int kGapBelow = 14;

    explicit SectionTitle(const QString& text, QWidget* parent = nullptr);
};

}  // namespace taliro::ui
