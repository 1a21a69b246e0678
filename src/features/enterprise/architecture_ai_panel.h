#pragma once

// The AI architect's panel in the canvas page's right column: header with close, the mode chips,
// the industry pack (once the catalog is loaded), three quick requests, the log that only grows,
// the draft card with "放弃" and "确认应用", the prompt field and the send button. Below the
// header it scrolls where the canvas is shorter than its controls, so it never asks the page for
// more height. It renders ArchitectureAiController and forwards input to it.

#include <QFrame>
#include <QPointer>

class QAbstractButton;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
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
    // The log's least height; a canvas shorter than the controls need scrolls the panel.
    static constexpr int kLogMinimumHeight = 96;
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

    // Puts the focus into the prompt field and scrolls it into view once the panel is laid out.
    void focusPrompt();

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
    QScrollArea* m_scroll = nullptr;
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
