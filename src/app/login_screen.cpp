/*
 * Builds and paints the sign-in page and turns a submit into the loginRequested signal. The
 * constructor applies one style sheet, has three build functions create the widgets and store the
 * changeable ones in members, then fills them through setBrand, setBusy and setErrorText. The
 * owner calls the same three setters later, so state comes in through them and leaves through the
 * signal. A click on the button and Return in the password field both end in submit, which m_busy
 * gates. The resize and show handlers adapt the finished page to its width and place the keyboard
 * focus.
 */
#include "app/login_screen.h"

#include "ui/accessibility.h"
#include "ui/theme/theme.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace taliro {

namespace {

// The @ names are theme tokens, so this text has to go through ui::theme::sheet before Qt can use
// it. Rules match widgets by object name or by the loginField and loginFieldLabel properties.
// Renaming an object in a build function without changing it here drops its styling with no error.
const char* const kStyle = R"(
QLabel#login-logo { background: @text; color: @onAccent; border-radius: 14px;
    font-size: @size.headline; font-weight: @weight.extraBold; }
QLabel#login-brand-mark { color: @text; font-size: @size.caption; font-weight: @weight.extraBold; }
QLabel#login-brand-line { color: @secondaryText; font-size: @size.small; }
QLabel#login-badge { background: @signInBadgeFill; color: @accentStrong; border-radius: 15px;
    padding: 6px 14px; font-size: @size.small; font-weight: @weight.bold; }
QLabel#login-app-name { color: @text; font-size: @size.brand; font-weight: @weight.black; }
QLabel#login-subtitle { color: @secondaryText; font-size: @size.sectionTitle; }
QFrame#login-hero-rule { background: @strongOutline; border: none; }
QLabel#login-powered-text { color: @faintText; font-size: @size.small; }
QFrame#login-card { background: @card; border: 1px solid @outline; border-radius: 18px; }
QLabel#login-card-heading { color: @accent; font-size: @size.small; font-weight: @weight.bold; }
QLabel#login-card-title { color: @text; font-size: @size.display; font-weight: @weight.extraBold; }
QLabel[loginFieldLabel="true"] { color: @strongText; font-size: @size.small; font-weight: @weight.bold; }
QLineEdit[loginField="true"] { background: @fieldFill; border: 1px solid @strongOutline; border-radius: 12px;
    padding: 0 14px; font-size: @size.large; color: @text; min-height: 44px; }
QLineEdit[loginField="true"]:focus { border: 1.2px solid @accent; }
QLineEdit#login-password-field { lineedit-password-character: 8226; }
QCheckBox#login-remember-check { color: @strongText; font-size: @size.small; }
QPushButton#login-forgot-button { border: none; background: transparent; color: @accent; font-size: @size.small;
    padding: 4px 6px; }
QPushButton#login-forgot-button:hover { text-decoration: underline; }
QLabel#login-error-text { color: @danger; font-size: @size.small; }
QPushButton#login-submit-button { background: @accent; color: @onAccent; border: none; border-radius: 12px;
    font-size: @size.subtitle; font-weight: @weight.bold; }
QPushButton#login-submit-button:hover { background: @accentStrong; }
QPushButton#login-submit-button:disabled { background: @accentDisabled; color: @onDisabled; }
QFrame#login-divider { background: @outline; border: none; }
QPushButton#login-register-button { background: transparent; color: @deepText; border: 1px solid @strongOutline;
    border-radius: 12px; padding: 8px 16px; font-size: @size.small; font-weight: @weight.semiBold; }
QPushButton#login-register-button:hover { border-color: @accent; color: @accent; }
QLabel#login-register-hint { color: @mutedText; font-size: @size.caption; }
QLabel#login-powered-by { color: @mutedText; font-size: @size.small; }
)";

// Plain text is forced because a QLabel otherwise guesses the format. A brand text holding
// something like "<b>" is then shown as those characters and not read as markup.
QLabel* plainLabel(const QString& text, const QString& objectName, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Surrounding spaces are trimmed first, so they can't become the logo. When no glyph is left, as
// with a text of spaces only, 塔 stands in and the 48 x 48 logo box is not blank.
QString logoGlyph(const QString& logoText)
{
    const QString glyph = firstGrapheme(logoText.trimmed());
    return glyph.isEmpty() ? QStringLiteral("塔") : glyph;
}

}  // namespace

// The order matters: the build functions create the labels, the button and the layout, and the
// setters at the end use those pointers without a null check. Calling a setter before the build
// functions would dereference null.
LoginScreen::LoginScreen(const AppBrand& brand, QWidget* parent) : QWidget(parent), m_brand(brand)
{
    setObjectName(QStringLiteral("login-screen"));
    // The .arg calls bind to the last literal only, before the + joins the parts, so a percent
    // sign in the other two parts is not touched. The submit button has its own focus rule because
    // it is filled: its ring uses the colour meant for filled controls.
    setStyleSheet(ui::theme::sheet(QString::fromUtf8(kStyle))
                  + ui::focusOutlineRule(QStringLiteral(
                      "QPushButton#login-forgot-button, QPushButton#login-register-button"))
                  + QStringLiteral("QPushButton#login-submit-button[keyboardFocus=\"true\"]:focus "
                                   "{ border: %1px solid %2; outline: none; }")
                        .arg(ui::theme::kFocusRingWidth)
                        .arg(QLatin1String(ui::theme::kFocusRingOnFilled)));

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(40, 32, 40, 28);
    page->setSpacing(0);
    page->addWidget(buildBrandRow());
    // This stretch and the equal one after the centre share the spare height, which keeps the
    // centre midway between the brand row and the footer.
    page->addStretch(1);

    // The centre, at most 1120 wide: the hero takes what the card leaves.
    auto* centreRow = new QHBoxLayout;
    centreRow->setContentsMargins(0, 0, 0, 0);
    auto* centre = new QWidget(this);
    centre->setObjectName(QStringLiteral("login-centre"));
    // The limit covers hero, gap and card together. At the full 1120 the hero gets 1120 - 86 - 410
    // = 624.
    centre->setMaximumWidth(kContentMaxWidth);
    auto* centreLayout = new QHBoxLayout(centre);
    centreLayout->setContentsMargins(0, 0, 0, 0);
    centreLayout->setSpacing(0);
    m_hero = buildHero();
    centreLayout->addWidget(m_hero, 1);
    centreLayout->addSpacing(kHeroCardGap);
    centreLayout->addWidget(buildCard(), 0, Qt::AlignVCenter);
    centreRow->addStretch(0);
    centreRow->addWidget(centre, 1);
    centreRow->addStretch(0);
    page->addLayout(centreRow);
    page->addStretch(1);

    auto* footer = new QHBoxLayout;
    footer->addStretch(1);
    auto* poweredBy = new QLabel(QStringLiteral("Powered by <b>Taliro</b>"), this);
    poweredBy->setObjectName(QStringLiteral("login-powered-by"));
    // Rich text is needed for the bold tag. The string is fixed here, unlike the brand texts,
    // which go through plainLabel.
    poweredBy->setTextFormat(Qt::RichText);
    footer->addWidget(poweredBy);
    page->addLayout(footer);

    // These calls give the first texts: until now the logo, hero labels, card heading and submit
    // button are empty. setErrorText with an empty string also hides the error label.
    setBrand(brand);
    setBusy(false);
    setErrorText({});
}

// Only the logo follows the brand, through setBrand. The two lines beside it are fixed texts, so
// no member keeps them.
QWidget* LoginScreen::buildBrandRow()
{
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    m_logo = plainLabel({}, QStringLiteral("login-logo"), row);
    m_logo->setFixedSize(48, 48);
    m_logo->setAlignment(Qt::AlignCenter);
    // The brand's initial: the brand itself is read from the hero.
    ui::markDecorative(m_logo);
    layout->addWidget(m_logo);

    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    QLabel* mark = plainLabel(QStringLiteral("TALIRO"), QStringLiteral("login-brand-mark"), row);
    // font() gives a read-only reference, so a copy is changed and set back. The spacing adds 4
    // pixels after each letter; size, weight and colour come from the style sheet.
    QFont markFont = mark->font();
    markFont.setLetterSpacing(QFont::AbsoluteSpacing, 4);
    mark->setFont(markFont);
    lines->addWidget(mark);
    lines->addWidget(
        plainLabel(QStringLiteral("统一账号与组织能力"), QStringLiteral("login-brand-line"), row));
    layout->addLayout(lines);
    layout->addStretch(1);
    return row;
}

// Creates the brand texts empty and leaves setBrand to fill them. The name, subtitle and powered
// text wrap, so a long brand text grows downwards and not past the hero's edge.
QWidget* LoginScreen::buildHero()
{
    auto* hero = new QWidget(this);
    hero->setObjectName(QStringLiteral("login-hero"));
    auto* layout = new QVBoxLayout(hero);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Paired with the stretch at the end, this centres the texts vertically when the hero is
    // taller than they are.
    layout->addStretch(1);
    m_badge = plainLabel({}, QStringLiteral("login-badge"), hero);
    layout->addWidget(m_badge, 0, Qt::AlignLeft);
    layout->addSpacing(22);

    m_appName = plainLabel({}, QStringLiteral("login-app-name"), hero);
    QFont nameFont = m_appName->font();
    nameFont.setLetterSpacing(QFont::AbsoluteSpacing, -2);
    m_appName->setFont(nameFont);
    m_appName->setWordWrap(true);
    layout->addWidget(m_appName);
    layout->addSpacing(14);

    m_subtitle = plainLabel({}, QStringLiteral("login-subtitle"), hero);
    m_subtitle->setWordWrap(true);
    m_subtitle->setMaximumWidth(520);
    layout->addWidget(m_subtitle);
    layout->addSpacing(28);

    auto* rule = new QFrame(hero);
    rule->setObjectName(QStringLiteral("login-hero-rule"));
    rule->setFixedHeight(1);
    rule->setMaximumWidth(420);
    ui::markDecorative(rule);
    layout->addWidget(rule);
    layout->addSpacing(18);

    m_poweredText = plainLabel({}, QStringLiteral("login-powered-text"), hero);
    m_poweredText->setWordWrap(true);
    layout->addWidget(m_poweredText);
    layout->addStretch(1);
    // It takes what the card leaves, asks for no width of its own and gives way on a narrow
    // screen (resizeEvent), so the card is always on the screen.
    hero->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return hero;
}

// With the side margins of 40 each, room is width - 80 - 410 - 86, or width - 576. The hero
// therefore shows from a width of 936 (room 360) and is hidden at 935 (room 359). The margins are
// read from the layout, so changing them in the constructor moves this limit too.
void LoginScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const QMargins margins = layout()->contentsMargins();
    const int room = width() - margins.left() - margins.right() - kCardWidth - kHeroCardGap;
    m_hero->setVisible(room >= kHeroMinWidth);
}

void LoginScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Typing goes to the card whenever it shows: at start, and after sign-out or an expired
    // session, when the page that had the focus is gone.
    const QWidget* focus = window()->focusWidget();
    // Focus moves only when the window has no focus widget, or it is hidden or outside this
    // screen. If the user was already in the password field when the page is shown again, the
    // cursor stays there.
    if (!focus || !focus->isVisible() || !isAncestorOf(focus))
        m_account->setFocus(Qt::OtherFocusReason);
}

// Builds the card from top to bottom and returns it for the constructor to place. Layout spacing
// is 0, so every vertical gap is an explicit addSpacing, and a new row needs its own.
QWidget* LoginScreen::buildCard()
{
    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("login-card"));
    card->setFixedWidth(kCardWidth);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(32, 32, 32, 28);
    layout->setSpacing(0);

    m_cardHeading = plainLabel({}, QStringLiteral("login-card-heading"), card);
    layout->addWidget(m_cardHeading);
    layout->addSpacing(6);
    layout->addWidget(
        plainLabel(QStringLiteral("欢迎回来"), QStringLiteral("login-card-title"), card));
    layout->addSpacing(24);

    // Adds a caption and its field and returns the field. The caption's object name is derived:
    // "login-account-field" gives "login-account-field-label". The placeholder is 请输入 plus the
    // label, so 账号 gives 请输入账号. The two properties are what the style sheet selects on. Capturing
    // by reference is fine because the lambda is used only while buildCard runs.
    const auto addInput = [&](const QString& label, const QString& objectName) {
        QLabel* caption = plainLabel(label, objectName + QStringLiteral("-label"), card);
        caption->setProperty("loginFieldLabel", true);
        layout->addWidget(caption);
        layout->addSpacing(8);
        auto* field = new QLineEdit(card);
        field->setObjectName(objectName);
        field->setProperty("loginField", true);
        field->setPlaceholderText(QStringLiteral("请输入") + label);
        field->setMinimumHeight(44);
        ui::labelField(caption, field);
        layout->addWidget(field);
        layout->addSpacing(16);
        return field;
    };
    m_account = addInput(QStringLiteral("账号"), QStringLiteral("login-account-field"));
    m_account->setText(QStringLiteral("admin"));
    m_password = addInput(QStringLiteral("密码"), QStringLiteral("login-password-field"));
    m_password->setEchoMode(QLineEdit::Password);
    // Return reaches submit directly, without the button, so disabling the button does not stop
    // this path; the m_busy check in submit does.
    connect(m_password, &QLineEdit::returnPressed, this, &LoginScreen::submit);

    auto* options = new QHBoxLayout;
    options->setContentsMargins(0, 0, 0, 0);
    m_remember = new QCheckBox(QStringLiteral("记住登录状态"), card);
    m_remember->setObjectName(QStringLiteral("login-remember-check"));
    m_remember->setChecked(true);
    // Always ticked: the session is always kept.
    connect(m_remember, &QCheckBox::toggled, m_remember, [box = m_remember](bool on) {
        // setChecked(true) emits toggled again from inside this handler, this time with on true,
        // so the nested call does nothing and the loop ends there.
        if (!on)
            box->setChecked(true);
    });
    options->addWidget(m_remember);
    options->addStretch(1);
    auto* forgot = new QPushButton(QStringLiteral("忘记密码"), card);
    forgot->setObjectName(QStringLiteral("login-forgot-button"));
    forgot->setAutoDefault(false);
    forgot->setCursor(Qt::PointingHandCursor);
    options->addWidget(forgot);
    layout->addLayout(options);
    layout->addSpacing(14);

    m_error = plainLabel({}, QStringLiteral("login-error-text"), card);
    m_error->setWordWrap(true);
    layout->addWidget(m_error);
    layout->addSpacing(10);

    // Created without a text: setBusy owns the caption and switches it together with the enabled
    // state.
    m_submit = new QPushButton(card);
    m_submit->setObjectName(QStringLiteral("login-submit-button"));
    m_submit->setFixedHeight(kSubmitHeight);
    m_submit->setAutoDefault(false);
    m_submit->setCursor(Qt::PointingHandCursor);
    m_submit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_submit, &QPushButton::clicked, this, &LoginScreen::submit);
    layout->addWidget(m_submit);
    layout->addSpacing(22);

    auto* divider = new QFrame(card);
    divider->setObjectName(QStringLiteral("login-divider"));
    divider->setFixedHeight(1);
    ui::markDecorative(divider);
    layout->addWidget(divider);
    layout->addSpacing(18);

    auto* registerRow = new QHBoxLayout;
    registerRow->setContentsMargins(0, 0, 0, 0);
    registerRow->setSpacing(12);
    auto* registerButton = new QPushButton(QStringLiteral("注册账号"), card);
    registerButton->setObjectName(QStringLiteral("login-register-button"));
    registerButton->setAutoDefault(false);
    registerButton->setCursor(Qt::PointingHandCursor);
    registerRow->addWidget(registerButton);
    QLabel* hint = plainLabel(QStringLiteral("登录后自动进入对应身份页面。"),
                              QStringLiteral("login-register-hint"), card);
    hint->setWordWrap(true);
    registerRow->addWidget(hint, 1);
    layout->addLayout(registerRow);
    return card;
}

// Can be called at any time after construction. It changes labels only, so what the user has typed
// stays. An empty badge is hidden, since its padding and fill would otherwise still draw an empty
// pill. The card heading is the app name followed by 账号登录.
void LoginScreen::setBrand(const AppBrand& brand)
{
    m_brand = brand;
    m_logo->setText(logoGlyph(brand.logoText));
    m_badge->setText(brand.badge);
    m_badge->setVisible(!brand.badge.isEmpty());
    m_appName->setText(brand.appName);
    m_subtitle->setText(brand.subtitle);
    m_poweredText->setText(brand.poweredText);
    m_cardHeading->setText(brand.appName + QStringLiteral("账号登录"));
}

// Sets all three parts of the busy state together: the flag that submit checks, the caption and
// the button. The text fields stay editable while busy.
void LoginScreen::setBusy(bool busy)
{
    m_busy = busy;
    m_submit->setText(busy ? QStringLiteral("登录中...") : QStringLiteral("登录"));
    m_submit->setEnabled(!busy);
}

// The label is hidden when empty because a visible empty label would still take up height. The
// gaps around it stay, so options and button are then 14 + 10 = 24 pixels apart.
void LoginScreen::setErrorText(const QString& text)
{
    m_error->setText(text);
    m_error->setVisible(!text.isEmpty());
}

QString LoginScreen::accountText() const
{
    return m_account->text();
}

QString LoginScreen::passwordText() const
{
    return m_password->text();
}

// Sends the fields without trimming or checking them, so empty texts are sent too. It does not set
// busy itself: until the owner calls setBusy(true), another submit emits again.
void LoginScreen::submit()
{
    if (m_busy)
        return;
    Q_EMIT loginRequested(m_account->text(), m_password->text());
}

// Paints the whole background on each call, the gradient first and the circles over it. Child
// widgets draw on top, and those without a background of their own let it show through.
void LoginScreen::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
    gradient.setColorAt(0.0, ui::theme::color(ui::theme::kSignInBackdropTop));
    gradient.setColorAt(0.55, ui::theme::color(ui::theme::kPageBackground));
    gradient.setColorAt(1.0, ui::theme::color(ui::theme::kSignInBackdropBottom));
    painter.fillRect(rect(), gradient);

    // Two large, faint circles.
    painter.setPen(Qt::NoPen);
    painter.setBrush(ui::theme::color(ui::theme::kSeed, 20));
    // The centre follows the right edge while the radius stays 300. At a width of 1200 it lies at
    // (1080, 60), so the circle runs off the top and right edges.
    painter.drawEllipse(QPointF(width() - 120.0, 60.0), 300.0, 300.0);
    painter.setBrush(ui::theme::color(ui::theme::kSignInWarmGlow, 18));
    // Tied to the bottom left: at a height of 800 the centre is (80, 760) with radius 220, cut by
    // the left and bottom edges.
    painter.drawEllipse(QPointF(80.0, height() - 40.0), 220.0, 220.0);
}

}  // namespace taliro
