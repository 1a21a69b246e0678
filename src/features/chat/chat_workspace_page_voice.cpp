// The chat page's voice composer: the microphone button starts a recording and sends it, the
// voice bar stands in for the text field while a voice message is under way, and the primary
// button turns into "取消".

#include "core/chat/chat_controller.h"
#include "features/chat/chat_workspace_page.h"
#include "features/chat/composer_voice_bar.h"
#include "ui/button_kind.h"
#include "ui/button_spinner.h"
#include "ui/glyph_icons.h"
#include "ui/theme/theme.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>

namespace taliro::chat {

namespace {

// Dynamic property in which a button carries the Look it was last given, as an int, so setLook can
// compare without parsing a style sheet.
const char kLookProperty[] = "taliroVoiceLook";

// normal has to stay the first value: a button without the property yields 0 from toInt(), so
// setLook takes it as already normal and leaves the style it was built with.
enum class Look { normal, recording, cancel };

// The first arg call fills %1 to %3 in one go, then %4 takes the radius; %5 serves as both fill
// and border of the disabled state, so a disabled button shows no separate outline.
QString lookSheet(const char* background, const char* color, const char* border)
{
    return ui::theme::sheet(
               QStringLiteral(
                   "QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: "
                   "%4px;"
                   " padding: 8px 16px; font-weight: @weight.semiBold; }"
                   "QPushButton:focus { border: 2px solid @accentStrong; }"
                   "QPushButton:disabled { background: %5; color: %6; border: 1px solid %5; }"))
        .arg(QLatin1String(background), QLatin1String(color), QLatin1String(border))
        .arg(ui::theme::kFieldRadius)
        .arg(QLatin1String(ui::theme::kOutline), QLatin1String(ui::theme::kMutedText));
}

// Restyles only when the look changes (a style sheet is costly to apply).
void setLook(QPushButton* button, Look look, ui::ButtonKind normalKind)
{
    if (button->property(kLookProperty).toInt() == int(look))
        return;
    button->setProperty(kLookProperty, int(look));
    switch (look) {
    // normalKind matters only in this case; the other two looks bring a complete sheet of their
    // own.
    case Look::normal:
        ui::setButtonKind(button, normalKind);
        break;
    case Look::recording:
        button->setStyleSheet(
            lookSheet(ui::theme::kDangerTint, ui::theme::kDanger, ui::theme::kDangerSoft));
        break;
    case Look::cancel:
        button->setStyleSheet(
            lookSheet(ui::theme::kDisabledFill, "white", ui::theme::kDisabledFill));
        break;
    }
}

}  // namespace

// Needs m_composer to be in the row already, since the bar's place is counted from it, and
// m_microphone and m_chat to exist.
void ChatWorkspacePage::installVoiceComposer(QHBoxLayout* row)
{
    m_voiceBar = new ComposerVoiceBar();
    m_voiceBar->hide();
    // The bar sits directly after the text field with stretch 1, so whichever of the two is
    // visible takes the free width. It is made without a parent; the layout gives it one.
    row->insertWidget(row->indexOf(m_composer) + 1, m_voiceBar, 1, Qt::AlignBottom);
    m_microphoneSpinner
        = new ui::ButtonSpinner(m_microphone, 18, ui::theme::color(ui::theme::kSeed));
    connect(m_microphone, &QPushButton::clicked, &m_chat->voiceMessages(),
            &ChatVoiceMessages::send);
    connect(m_chat, &ChatController::voiceChanged, this, &ChatWorkspacePage::rebuildComposer);
    connect(m_chat, &ChatController::composerTextCleared, m_composer, &QPlainTextEdit::clear);
}

// The state is asked at the click, not taken from the label, using the same isActive() that
// rebuildVoiceComposer uses to choose the label.
void ChatWorkspacePage::primaryClicked()
{
    if (m_chat->voiceMessages().isActive())
        m_chat->voiceMessages().cancel();
    else
        sendComposerText();
}

// Derives everything from the current voice state, so it can be run again at any time and in any
// state.
void ChatWorkspacePage::rebuildVoiceComposer()
{
    const bool voiceMode = m_chat->voiceMessages().isActive();
    const bool recording = m_chat->voiceMessages().isRecording();
    const bool busy = m_chat->voiceMessages().isStarting() || m_chat->voiceMessages().isFinishing();
    m_voiceBar->setState(m_chat->voiceMessages().isStarting(), recording,
                         m_chat->voiceMessages().isFinishing(), m_chat->voiceMessages().seconds());
    // Must be read before the field is hidden, because hiding a focused widget moves the focus
    // away. Keyboard users then land on the microphone, the button that sends the recording.
    const bool focusWasInField = m_composer->hasFocus();
    m_voiceBar->setVisible(voiceMode);
    m_composer->setVisible(!voiceMode);
    if (focusWasInField && voiceMode)
        m_microphone->setFocus();

    // The spinner keeps the icon it replaced; the icon of the new state is set after it.
    m_microphoneSpinner->setRunning(busy);
    if (!busy) {
        m_microphone->setIcon(
            recording ? ui::glyphIcon(ui::Glyph::send, ui::theme::color(ui::theme::kDanger))
                      : ui::glyphIcon(ui::Glyph::microphone, ui::theme::color(ui::theme::kSeed)));
    }
    setLook(m_microphone, recording ? Look::recording : Look::normal, ui::ButtonKind::outlined);

    const QString primary = voiceMode ? QStringLiteral("取消") : QStringLiteral("发送");
    // A running spinner owns the button's face, so the label waits for a later rebuild; the
    // accessible name changes at once.
    if (!m_sendSpinner->isRunning())
        m_send->setText(primary);
    m_send->setAccessibleName(primary);
    setLook(m_send, voiceMode ? Look::cancel : Look::normal, ui::ButtonKind::filled);
}

}  // namespace taliro::chat
