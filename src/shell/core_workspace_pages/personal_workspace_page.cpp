/*
 * Shows the user's card (avatar, name, details) and a sign-out button inside a scrollable page
 * frame. The constructor builds all widgets once; setInputs afterwards only swaps texts and the
 * sign-out callback, so it can run as often as needed. The texts come from personalCard, and the
 * labels are their only store, which the text getters read back. Widgets are created without a
 * parent and get one when they are added to a layout that is already in place.
 */
#include "shell/core_workspace_pages/personal_workspace_page.h"

#include "core/workspace_pages/module_centre_tiles.h"
#include "shell/core_workspace_pages/page_frame.h"
#include "ui/accessibility.h"
#include "ui/glyph_icons.h"
#include "ui/theme/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace taliro::shell {

namespace {

// Draws the glyph at 40x40, larger than the 18x18 at which the button shows it, so it is scaled
// down and stays sharp; even at double pixel density only 36 pixels are needed.
QIcon logoutIcon()
{
    QPixmap pixmap(40, 40);
    // A new pixmap has undefined contents, so it is cleared before the glyph is drawn.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    ui::paintGlyph(painter, QRectF(0, 0, 40, 40), ui::Glyph::logout,
                   ui::theme::color(ui::theme::kDanger));
    return QIcon(pixmap);
}

}  // namespace

PersonalWorkspacePage::PersonalWorkspacePage(QWidget* parent)
    : QWidget(parent), m_frame(new PageFrame(this))
{
    setObjectName(QStringLiteral("personal-page"));

    // In place before anything is built into it (moving built widgets in would make Qt style each
    // of them again).
    auto* content = new QWidget;
    layOutFramePage(this, m_frame, makeTransparentScrollArea(content));
    content->setObjectName(QStringLiteral("personal-content"));
    // QScrollArea makes the widget it is given fill its background; this rule lets the frame's
    // background show through. The id selector keeps it off the children.
    content->setStyleSheet(QStringLiteral("#personal-content { background: transparent; }"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);

    auto* card = new QWidget;
    card->setObjectName(QStringLiteral("personal-card"));
    card->setAttribute(Qt::WA_StyledBackground, true);
    // The id selector matters here: a bare rule would put the border and rounded corners on every
    // label in the card too.
    card->setStyleSheet(ui::theme::sheet(QStringLiteral(
        "#personal-card { background: white; border: 1px solid @outline; border-radius: 16px; }")));
    auto* cardRow = new QHBoxLayout(card);
    cardRow->setContentsMargins(20, 20, 20, 20);
    cardRow->setSpacing(16);
    m_avatar = new QLabel;
    m_avatar->setObjectName(QStringLiteral("personal-avatar"));
    // The fixed 64 px side and the 32 px corner radius below belong together: the radius is half
    // the side, which makes the square a circle. Change both or neither.
    m_avatar->setFixedSize(64, 64);
    m_avatar->setAlignment(Qt::AlignCenter);
    m_avatar->setStyleSheet(ui::theme::sheet(
        QStringLiteral("background: @accent; color: white; border-radius: 32px; font-size: "
                       "@size.monogram; font-weight: @weight.extraBold;")));
    // Reads the initial it shows, as a sighted user sees it.
    auto* texts = new QVBoxLayout;
    texts->setSpacing(6);
    m_name = new QLabel;
    m_name->setObjectName(QStringLiteral("personal-name"));
    m_name->setStyleSheet(ui::theme::sheet(QStringLiteral(
        "font-size: @size.headline; font-weight: @weight.extraBold; color: @text;")));
    m_details = new QLabel;
    m_details->setObjectName(QStringLiteral("personal-details"));
    m_details->setStyleSheet(
        ui::theme::sheet(QStringLiteral("font-size: @size.body; color: @mutedText;")));
    // Reserves a line of text, so the card does not shrink when the details are empty.
    m_details->setMinimumHeight(m_details->fontMetrics().height());
    // Equal stretches above and below keep the two lines centred beside the avatar.
    texts->addStretch(1);
    texts->addWidget(m_name);
    texts->addWidget(m_details);
    texts->addStretch(1);
    cardRow->addWidget(m_avatar, 0, Qt::AlignVCenter);
    // The texts take all the width the avatar leaves.
    cardRow->addLayout(texts, 1);

    m_logout = new QPushButton(logoutIcon(), QStringLiteral("退出登录"));
    m_logout->setObjectName(QStringLiteral("personal-logout"));
    m_logout->setCursor(Qt::PointingHandCursor);
    m_logout->setIconSize(QSize(18, 18));
    m_logout->setStyleSheet(
        ui::theme::sheet(QStringLiteral(
            "QPushButton { background: transparent; color: @danger; border: 1px solid @dangerSoft; "
            "border-radius: 10px;"
            " padding: 10px 18px; font-size: @size.body; font-weight: @weight.bold; }"
            "QPushButton:hover { background: @dangerHover; }"))
        + ui::focusOutlineRule(QStringLiteral("QPushButton"))
        // One pixel less padding for the wider border: the button keeps its size.
        + QStringLiteral("QPushButton[keyboardFocus=\"true\"]:focus { padding: 9px 17px; }"));
    // Connected once; the callback is looked up at the time of the click, so a later setInputs
    // takes effect without reconnecting. With an empty callback the click does nothing.
    connect(m_logout, &QPushButton::clicked, this, [this] {
        if (m_onLogout)
            m_onLogout();
    });

    column->addWidget(card);
    column->addWidget(m_logout, 0, Qt::AlignLeft);
    // Takes the spare height, so the card and the button stay at the top.
    column->addStretch(1);
    // Sets the fixed title and empty values until real inputs arrive. The labels must all exist by
    // now, because setInputs writes to each of them.
    setInputs({}, {}, {});
}

// Replaces everything shown as well as the callback; nothing of the earlier inputs is kept.
void PersonalWorkspacePage::setInputs(const JsonObject& user, const QString& appName,
                                      std::function<void()> onLogout)
{
    m_onLogout = std::move(onLogout);
    const auto card = workspace_pages::personalCard(user);
    m_frame->setTitle(QStringLiteral("个人中心"));
    m_frame->setSubtitle(appName);
    m_avatar->setText(card.avatar);
    m_name->setText(card.name);
    m_details->setText(card.details);
}

QString PersonalWorkspacePage::avatarText() const
{
    return m_avatar->text();
}

QString PersonalWorkspacePage::nameText() const
{
    return m_name->text();
}

QString PersonalWorkspacePage::detailsText() const
{
    return m_details->text();
}

}  // namespace taliro::shell
