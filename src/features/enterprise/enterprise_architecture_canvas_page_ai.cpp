// The canvas page's AI architect: the top bar's toggle, the panel that takes the inspector's
// place in the right column, the agent client of each generation and the fitting of previews.

#include "features/enterprise/enterprise_architecture_canvas_page.h"

#include "core/enterprise_canvas/architecture_ai_controller.h"
#include "core/enterprise_canvas/enterprise_canvas_controller.h"
#include "features/enterprise/architecture_ai_panel.h"
#include "ui/toast.h"
#include "ui/theme/theme.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>

namespace taliro::enterprise {

namespace {

const char* kAiButtonStyle = R"(
QPushButton#architecture-ai-button[aiOpen="true"] { color: @canvas.onAccent; background: @canvas.accent; border: 1px solid @canvas.accentLight; }
QPushButton#architecture-ai-button[aiOpen="true"]:hover { background: @canvas.accentHover; }
)";

}  // namespace

QPushButton* EnterpriseArchitectureCanvasPage::makeAiButton(QWidget* bar)
{
    m_aiButton = new QPushButton(QStringLiteral("AI 架构师"), bar);
    m_aiButton->setObjectName(QStringLiteral("architecture-ai-button"));
    m_aiButton->setProperty("aiOpen", false);
    m_aiButton->setStyleSheet(ui::theme::sheet(QString::fromLatin1(kAiButtonStyle)));
    connect(m_aiButton, &QPushButton::clicked, this, [this] { setAiOpen(!m_aiOpen); });
    return m_aiButton;
}

void EnterpriseArchitectureCanvasPage::buildAiArchitect(QHBoxLayout* row)
{
    m_ai = new ArchitectureAiController(m_controller, this);
    QPointer<EnterpriseArchitectureCanvasPage> self(this);
    m_ai->setNotifier([self](const QString& text) {
        if (self)
            self->showNotice(text);
    });
    connect(m_ai, &ArchitectureAiController::focusRequested, this,
            [this](const canvas::Records& records) {
                if (const auto bounds = canvas::recordsBounds(records))
                    focusSceneRect(*bounds);
            });

    // The panel, hidden until the architect is opened, is built then from the controller's state.
    m_columns = row;
}

ArchitectureAiPanel* EnterpriseArchitectureCanvasPage::aiPanel() const
{
    if (!m_aiPanel) {
        auto* self = const_cast<EnterpriseArchitectureCanvasPage*>(this);
        self->m_aiPanel = new ArchitectureAiPanel(m_ai, m_controller, self);
        self->m_aiPanel->hide();
        connect(m_aiPanel, &ArchitectureAiPanel::closeRequested, self,
                [self] { self->setAiOpen(false); });
        m_columns->addWidget(m_aiPanel);
        self->orderTabStops();
    }
    return m_aiPanel;
}

void EnterpriseArchitectureCanvasPage::setAiOpen(bool open)
{
    if (open == m_aiOpen)
        return;
    m_aiOpen = open;
    m_aiButton->setText(open ? QStringLiteral("关闭 AI") : QStringLiteral("AI 架构师"));
    m_aiButton->setProperty("aiOpen", open);
    m_aiButton->style()->unpolish(m_aiButton);
    m_aiButton->style()->polish(m_aiButton);
    // The panel takes the inspector's place while it is open. The column that goes is hidden
    // before the other shows, so the page never holds both (and never asks for both widths).
    QWidget* inspector = m_inspectorColumn;
    QWidget* panel = open || m_aiPanel ? aiPanel() : nullptr;
    QWidget* leaving = open ? inspector : panel;
    QWidget* coming = open ? panel : inspector;
    if (leaving)
        leaving->hide();
    if (coming)
        coming->show();
    if (open)
        m_aiPanel->focusPrompt();
    else
        m_aiButton->setFocus(Qt::OtherFocusReason);
}

void EnterpriseArchitectureCanvasPage::setAiInputs(const EnterpriseArchitectureCanvasInputs& inputs)
{
    m_aiInputs = inputs;
    QPointer<EnterpriseArchitectureCanvasPage> self(this);
    // A new client for every generation, made from the inputs current at its start.
    m_ai->setOperations(inputs.post, inputs.refresh, [self]() -> std::shared_ptr<AiService> {
        if (!self)
            return nullptr;
        const EnterpriseArchitectureCanvasInputs& current = self->m_aiInputs;
        return current.aiService ? current.aiService(current.document) : nullptr;
    });
}

}  // namespace taliro::enterprise
