/*
 * Shows the state of one UploadProgress at a time. setProgress() moves the signal connection to a
 * new object, and its changed signal then runs render(), which reads the state afresh and sets the
 * labels, the bar, the accessible name and the visibility. render() and text() build their wording
 * from the same helpers, so the line shown and the line read aloud agree.
 */
#include "ui/upload_progress_view.h"

#include "core/net/upload_progress.h"
#include "ui/accessibility.h"
#include "ui/elided_label.h"
#include "ui/theme/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace taliro::ui {

UploadProgressView::UploadProgressView(QWidget* parent)
    : QFrame(parent), m_names(new ElidedLabel()), m_percent(new QLabel()), m_bar(new QProgressBar())
{
    setObjectName(QStringLiteral("upload-progress"));
    // The box by a property of its own: pages give the view names of their own.
    setProperty("uploadProgress", true);
    // QLabel is itself a QFrame, so a plain QFrame selector would also draw this box around the
    // percentage inside.
    setStyleSheet(
        QStringLiteral("QFrame[uploadProgress=\"true\"] { background: %1; border: 1px solid %2; "
                       "border-radius: 10px; }")
            .arg(QLatin1String(theme::kAccentTint), QLatin1String(theme::kAccentOutline)));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(6);
    auto* line = new QHBoxLayout();
    line->setSpacing(10);
    m_names->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(theme::kAccentInk)));
    m_percent->setObjectName(QStringLiteral("upload-progress-percent"));
    m_percent->setStyleSheet(
        theme::sheet(QStringLiteral("color: %1; font-weight: @weight.semiBold;"))
            .arg(QLatin1String(theme::kAccentStrong)));
    line->addWidget(m_names, 1);
    line->addWidget(m_percent);
    column->addLayout(line);
    m_bar->setRange(0, 100);
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(4);
    m_bar->setStyleSheet(
        QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 2px; }"
                       "QProgressBar::chunk { background: %2; border-radius: 2px; }")
            .arg(QLatin1String(theme::kAccentTintStrong), QLatin1String(theme::kSeed)));
    // The line above says it all; the bar is decoration.
    markDecorative(m_bar);
    column->addWidget(m_bar);
    // Hidden explicitly, so showing the page does not show the view before render() finds an
    // active upload.
    setVisible(false);
}

void UploadProgressView::setProgress(UploadProgress* progress)
{
    // Connecting the same object again would make each change render twice.
    if (m_progress == progress)
        return;
    if (m_progress)
        disconnect(m_progress, nullptr, this, nullptr);
    m_progress = progress;
    if (progress)
        connect(progress, &UploadProgress::changed, this, &UploadProgressView::render);
    // The new object may already be active, so its state is drawn without waiting for a signal;
    // null hides the view here.
    render();
}

QString UploadProgressView::namesText(const QStringList& names)
{
    // Three names are joined in full. Five names a to e give "a、b 等 5 个文件": the count is the
    // total, not the remainder.
    if (names.size() <= 3)
        return names.join(QStringLiteral("、"));
    return names.mid(0, 2).join(QStringLiteral("、")) + QStringLiteral(" 等 ")
        + QString::number(names.size()) + QStringLiteral(" 个文件");
}

QString UploadProgressView::waitingText()
{
    return QStringLiteral("等待服务器确认");
}

namespace {

// The percentage, and the wait for the answer once every byte is handed over.
QString stateText(const UploadProgress& progress)
{
    QString text = QString::number(progress.percent()) + u'%';
    if (progress.isWaiting())
        text += QStringLiteral(" · ") + UploadProgressView::waitingText();
    return text;
}

}  // namespace

QString UploadProgressView::text() const
{
    // The QPointer turns null when the progress object is destroyed, so this also covers one that
    // has gone.
    if (!m_progress || !m_progress->isActive())
        return {};
    return QStringLiteral("正在上传 ") + namesText(m_progress->names()) + QStringLiteral(" · ")
        + stateText(*m_progress);
}

void UploadProgressView::render()
{
    const bool active = m_progress && m_progress->isActive();
    // An inactive upload leaves the old texts in place; they are hidden, and the next active
    // render replaces them before the view appears.
    if (active) {
        m_names->setFullText(QStringLiteral("正在上传 ") + namesText(m_progress->names()));
        m_percent->setText(stateText(*m_progress));
        m_bar->setValue(m_progress->percent());
        setAccessibleName(text());
    }
    setVisible(active);
}

}  // namespace taliro::ui
