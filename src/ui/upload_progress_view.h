#pragma once

// The one view of an upload in progress, used wherever files are sent: the names of the files,
// how far the request's body went up as a percentage, and a thin bar. Once every byte is handed
// over it says that the answer is awaited (the percentage stays below 100 until it is in). Shown
// while its UploadProgress is active, hidden otherwise. Assistive technology reads the same line.

#include <QFrame>
#include <QPointer>

class QLabel;
class QProgressBar;

namespace taliro {
class UploadProgress;
}

namespace taliro::ui {

class ElidedLabel;

class UploadProgressView : public QFrame
{
    Q_OBJECT
public:
    explicit UploadProgressView(QWidget* parent = nullptr);

    // Follows `progress` from now on (not owned; null: nothing is shown).
    void setProgress(UploadProgress* progress);

    // "正在上传 " + the file names + " · " + percent + "%" while an upload runs, followed by
    // " · " + waitingText() once it waits for the answer; empty otherwise.
    QString text() const;
    // "等待服务器确认": every byte is handed over, the server has not answered yet.
    static QString waitingText();
    // The names as shown: up to three joined by "、", else the first two + " 等 " + count + "
    // 个文件".
    static QString namesText(const QStringList& names);

private:
    void render();

    QPointer<UploadProgress> m_progress;
    ElidedLabel* m_names;
    QLabel* m_percent;
    QProgressBar* m_bar;
};

}  // namespace taliro::ui
