#pragma once

// The AI architect's panel in the canvas page's right column: header with close, the mode chips,
// the industry pack (once the catalog is loaded), three quick requests, the log that only grows,
// the draft card with "放弃" and "确认应用", the prompt field and the send button. It renders
// ArchitectureAiController and forwards input to it.

#include <QFrame>
#include <QPointer>

class QAbstractButton;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class QToolButton;

namespace taliro {
class ArchitectureAiController;
class EnterpriseCanvasController;
}  // namespace taliro

namespace taliro::enterprise {

class ArchitectureAiPanel : public QFrame
{
    Q_OBJECT
public:
    static constexpr int kWidth = 410;
    static const QString& emptyLogHint();

    ArchitectureAiPanel(ArchitectureAiController* ai, EnterpriseCanvasController* canvas,
                        QWidget* parent = nullptr);
    ~ArchitectureAiPanel() override;

    QToolButton* closeButton() const { return m_close; }
    QAbstractButton* modeChip(const QString& mode) const;
    QComboBox* packBox() const { return m_pack; }
    QList<QPushButton*> quickButtons() const { return m_quick; }
    QPlainTextEdit* logView() const { return m_log; }
    QFrame* draftCard() const { return m_draftCard; }
    QLabel* draftText() const { return m_draftText; }
    QPushButton* discardButton() const { return m_discard; }
    QPushButton* applyButton() const { return m_apply; }
    QPlainTextEdit* promptField() const { return m_prompt; }
    QPushButton* sendButton() const { return m_send; }

Q_SIGNALS:
    void closeRequested();

private:
    void updatePacks();
    void updateMode();
    void updateBusy();
    void updateDraft();
    void updateSpinner();
    void fitPromptHeight();
    void appendLog(const QString& text);

    QPointer<ArchitectureAiController> m_ai;
    QPointer<EnterpriseCanvasController> m_canvas;
    QToolButton* m_close = nullptr;
    QList<QAbstractButton*> m_chips;
    QLabel* m_packLabel = nullptr;
    QComboBox* m_pack = nullptr;
    QList<QPushButton*> m_quick;
    QPlainTextEdit* m_log = nullptr;
    QFrame* m_draftCard = nullptr;
    QLabel* m_draftText = nullptr;
    QPushButton* m_discard = nullptr;
    QPushButton* m_apply = nullptr;
    QPlainTextEdit* m_prompt = nullptr;
    QPushButton* m_send = nullptr;
    QTimer* m_spinner = nullptr;
    int m_spinnerAngle = 0;
};

}  // namespace taliro::enterprise
