/*
 * Turns the colour, size and weight constants of theme.h into the look of the whole application.
 * applyTheme() brings the parts together in a fixed order: the style, then the palette and font,
 * then the drop-down arrow pictures, and last the style sheet that names those pictures. The
 * sheet's text is made in two steps: styleSheet() fills its numbered places, then sheet() swaps
 * the remaining `@name` words for values from two tables. What lasts between calls sits in
 * function-local statics: the tables, the list of font families, and the folder of arrow pictures
 * with its flag. Font families are read from Qt's font database, so the application object has to
 * exist first.
 */
#include "ui/theme/theme.h"

#include "ui/theme/theme_style.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QPainter>
#include <QPalette>
#include <QTemporaryDir>

#include <algorithm>
#include <iterator>

namespace taliro::ui {

namespace theme {

// Works on its own copy in one pass from left to right, so the caller's text is unchanged. In
// "font-size: @size.body;" the '@' is at 11 and the name ends before 21; those ten characters
// become "14px", and the search goes on from 15, at the semicolon.
QString sheet(QString sheet)
{
    // Both members point at string constants that live as long as the program, so the table copies
    // no text.
    struct Named
    {
        const char* name;
        const char* hex;
    };
    // A constant added to theme.h can be used as `@name` only once it has a row here. Keys may
    // hold letters, digits and dots only: the scan below stops at any other character, so a key
    // with a hyphen or an underscore would never match. Row order matters only for a repeated key,
    // where the first row wins.
    static const Named kNamed[] = {
        {"accent", kSeed},
        {"pageBackground", kPageBackground},
        {"fieldFill", kFieldFill},
        {"card", kCardBackground},
        {"outline", kOutline},
        {"text", kText},
        {"mutedText", kMutedText},
        {"focusRingOnFilled", kFocusRingOnFilled},
        {"accentStrong", kAccentStrong},
        {"accentInk", kAccentInk},
        {"accentTint", kAccentTint},
        {"accentTintStrong", kAccentTintStrong},
        {"accentOutline", kAccentOutline},
        {"accentSoftOutline", kAccentSoftOutline},
        {"accentFocusLight", kAccentFocusLight},
        {"strongText", kStrongText},
        {"secondaryText", kSecondaryText},
        {"faintText", kFaintText},
        {"strongOutline", kStrongOutline},
        {"softOutline", kSoftOutline},
        {"divider", kDivider},
        {"subtleFill", kSubtleFill},
        {"quietFill", kQuietFill},
        {"disabledFill", kDisabledFill},
        {"danger", kDanger},
        {"dangerInk", kDangerInk},
        {"dangerFill", kDangerFill},
        {"dangerSoft", kDangerSoft},
        {"dangerTint", kDangerTint},
        {"successInk", kSuccessInk},
        {"successFill", kSuccessFill},
        {"online", kOnline},
        {"offline", kOffline},
        {"warningFill", kWarningFill},
        {"warningOutline", kWarningOutline},
        {"warningInk", kWarningInk},
        {"room.background", room::kBackground},
        {"room.card", room::kCard},
        {"room.outline", room::kOutline},
        {"room.button", room::kButton},
        {"room.disabledButton", room::kDisabledButton},
        {"room.disabledInk", room::kDisabledInk},
        {"room.focusRing", room::kFocusRing},
        {"canvas.background", canvas::kBackground},
        {"canvas.onAccent", canvas::kOnAccent},
        {"canvas.panel", canvas::kPanel},
        {"canvas.sunken", canvas::kSunken},
        {"canvas.dialog", canvas::kDialog},
        {"canvas.disabledControl", canvas::kDisabledControl},
        {"canvas.inset", canvas::kInset},
        {"canvas.control", canvas::kControl},
        {"canvas.disabledOutline", canvas::kDisabledOutline},
        {"canvas.draftCard", canvas::kDraftCard},
        {"canvas.hover", canvas::kHover},
        {"canvas.divider", canvas::kDivider},
        {"canvas.highlight", canvas::kHighlight},
        {"canvas.outline", canvas::kOutline},
        {"canvas.selection", canvas::kSelection},
        {"canvas.primaryOutline", canvas::kPrimaryOutline},
        {"canvas.primaryDisabled", canvas::kPrimaryDisabled},
        {"canvas.primaryDisabledOutline", canvas::kPrimaryDisabledOutline},
        {"canvas.title", canvas::kTitle},
        {"canvas.heading", canvas::kHeading},
        {"canvas.text", canvas::kText},
        {"canvas.softText", canvas::kSoftText},
        {"canvas.disabledPrimaryText", canvas::kDisabledPrimaryText},
        {"canvas.mutedText", canvas::kMutedText},
        {"canvas.faintText", canvas::kFaintText},
        {"canvas.disabledText", canvas::kDisabledText},
        {"canvas.onHighlight", canvas::kOnHighlight},
        {"canvas.accent", canvas::kAccent},
        {"canvas.accentHover", canvas::kAccentHover},
        {"canvas.accentLight", canvas::kAccentLight},
        {"canvas.danger", canvas::kDanger},
        {"canvas.dangerOutline", canvas::kDangerOutline},
        {"assistant.page", assistant::kPage},
        {"assistant.tile", assistant::kTile},
        {"assistant.idleFill", assistant::kIdleFill},
        {"assistant.chip", assistant::kChip},
        {"assistant.selected", assistant::kSelected},
        {"assistant.selectedOutline", assistant::kSelectedOutline},
        {"assistant.selectedInk", assistant::kSelectedInk},
        {"assistant.userBubble", assistant::kUserBubble},
        {"assistant.userBubbleOutline", assistant::kUserBubbleOutline},
        {"assistant.bubbleOutline", assistant::kBubbleOutline},
        {"assistant.attachmentOutline", assistant::kAttachmentOutline},
        {"assistant.composerOutline", assistant::kComposerOutline},
        {"assistant.outline", assistant::kOutline},
        {"assistant.tileOutline", assistant::kTileOutline},
        {"assistant.ink", assistant::kInk},
        {"assistant.tileText", assistant::kTileText},
        {"assistant.label", assistant::kLabel},
        {"assistant.bodyText", assistant::kBodyText},
        {"assistant.icon", assistant::kIcon},
        {"assistant.mutedText", assistant::kMutedText},
        {"assistant.caption", assistant::kCaption},
        {"assistant.placeholder", assistant::kPlaceholder},
        {"assistant.chevron", assistant::kChevron},
        {"assistant.brand", assistant::kBrand},
        {"assistant.success", assistant::kSuccess},
        {"assistant.danger", assistant::kDanger},
        {"assistant.bannerFill", assistant::kBannerFill},
        {"assistant.bannerOutline", assistant::kBannerOutline},
        {"assistant.bannerText", assistant::kBannerText},
        {"assistant.errorFill", assistant::kErrorFill},
        {"assistant.errorOutline", assistant::kErrorOutline},
        {"onAccent", kOnAccent},
        {"accentDisabled", kAccentDisabled},
        {"onDisabled", kOnDisabled},
        {"deepText", kDeepText},
        {"hoverTint", kHoverTint},
        {"iconBadge", kIconBadge},
        {"idleFill", kIdleFill},
        {"dangerHover", kDangerHover},
        {"successDeepInk", kSuccessDeepInk},
        {"successIcon", kSuccessIcon},
        {"pendingFill", kPendingFill},
        {"cautionInk", kCautionInk},
        {"noticeInk", kNoticeInk},
        {"favorite", kFavorite},
        {"foundHighlight", kFoundHighlight},
        {"alertDetail", kAlertDetail},
        {"toastFill", kToastFill},
        {"shadow", kShadow},
        {"notPassed", kNotPassed},
        {"urgentAlertFill", kUrgentAlertFill},
        {"urgentAlertInk", kUrgentAlertInk},
        {"alertFill", kAlertFill},
        {"alertInk", kAlertInk},
        {"signInBackdropTop", kSignInBackdropTop},
        {"signInBackdropBottom", kSignInBackdropBottom},
        {"signInWarmGlow", kSignInWarmGlow},
        {"room.videoBackdrop", room::kVideoBackdrop},
        {"room.videoPlate", room::kVideoPlate},
        {"room.videoGlyph", room::kVideoGlyph},
        {"room.videoLabel", room::kVideoLabel},
        {"canvas.onPrimary", canvas::kOnPrimary},
        {"canvas.card", canvas::kCard},
        {"canvas.selectedCard", canvas::kSelectedCard},
        {"canvas.cardOutline", canvas::kCardOutline},
        {"canvas.cardFaceTop", canvas::kCardFaceTop},
        {"canvas.cardFaceBottom", canvas::kCardFaceBottom},
        {"canvas.positionFaceTop", canvas::kPositionFaceTop},
        {"canvas.positionFaceBottom", canvas::kPositionFaceBottom},
        {"canvas.treeBadgeStart", canvas::kTreeBadgeStart},
        {"canvas.treeBadgeEnd", canvas::kTreeBadgeEnd},
        {"canvas.avatarStart", canvas::kAvatarStart},
        {"canvas.avatarEnd", canvas::kAvatarEnd},
        {"canvas.logoEnd", canvas::kLogoEnd},
        {"canvas.assigned", canvas::kAssigned},
        {"canvas.assignedText", canvas::kAssignedText},
        {"canvas.unassignedText", canvas::kUnassignedText},
        {"canvas.previewSubtitle", canvas::kPreviewSubtitle},
        {"canvas.channelBox", canvas::kChannelBox},
        {"canvas.handle", canvas::kHandle},
        {"canvas.badgeFill", canvas::kBadgeFill},
        {"canvas.glassEdge", canvas::kGlassEdge},
        {"canvas.shadow", canvas::kShadow},
        {"attentionInk", kAttentionInk},
        {"unreadBadge", kUnreadBadge},
        {"waitingInk", kWaitingInk},
        {"voiceInk", kVoiceInk},
        {"voiceFill", kVoiceFill},
        {"voiceOutline", kVoiceOutline},
        {"connected", kConnected},
        {"disconnected", kDisconnected},
        {"canvas.checkBox", canvas::kCheckBox},
        {"canvas.rowHover", canvas::kRowHover},
        {"canvas.pendingPort", canvas::kPendingPort},
        {"canvas.floatingPanel", canvas::kFloatingPanel},
        {"canvas.grid", canvas::kGrid},
        {"room.tileBar", room::kTileBar},
        {"signInBadgeFill", kSignInBadgeFill},
        {"assistant.managementIcon", assistant::kManagementIcon},
        {"assistant.codeGround", assistant::kCodeGround},
        {"assistant.codeInk", assistant::kCodeInk},
    };
    // Sizes and weights are numbers, so the unit is kept beside the value: 14 with "px" gives
    // "14px", while 700 with an empty unit gives "700", the bare number a font-weight takes.
    struct Measure
    {
        const char* name;
        int value;
        const char* unit;
    };
    // Searched only after the colours. The "size." and "weight." prefixes keep these keys apart
    // from the colour names, so neither table hides an entry of the other.
    static const Measure kMeasures[] = {
        {"size.tiny", type::kTiny, "px"},
        {"size.micro", type::kMicro, "px"},
        {"size.caption", type::kCaption, "px"},
        {"size.small", type::kSmall, "px"},
        {"size.body", type::kBody, "px"},
        {"size.large", type::kLarge, "px"},
        {"size.subtitle", type::kSubtitle, "px"},
        {"size.cardTitle", type::kCardTitle, "px"},
        {"size.sectionTitle", type::kSectionTitle, "px"},
        {"size.figure", type::kFigure, "px"},
        {"size.headline", type::kHeadline, "px"},
        {"size.pageTitle", type::kPageTitle, "px"},
        {"size.headerTitle", type::kHeaderTitle, "px"},
        {"size.monogram", type::kMonogram, "px"},
        {"size.display", type::kDisplay, "px"},
        {"size.emblem", type::kEmblem, "px"},
        {"size.brand", type::kBrand, "px"},
        {"size.fieldLabel", type::kFieldLabel, "px"},
        {"weight.regular", type::kRegular, ""},
        {"weight.medium", type::kMedium, ""},
        {"weight.semiBold", type::kSemiBold, ""},
        {"weight.bold", type::kBold, ""},
        {"weight.extraBold", type::kExtraBold, ""},
        {"weight.black", type::kBlack, ""},
    };
    // `at` is where the next search starts. Each turn of the loop moves it past the name it has
    // handled, known or not, which is what makes the loop end.
    qsizetype at = 0;
    while ((at = sheet.indexOf(QLatin1Char('@'), at)) >= 0) {
        // Takes the longest run of name characters before looking anything up. So "@accentStrong"
        // is looked up whole and is never read as "@accent" followed by "Strong".
        qsizetype end = at + 1;
        while (end < sheet.size()
               && (sheet.at(end).isLetterOrNumber() || sheet.at(end) == QLatin1Char('.')))
            ++end;
        // A name never ends in a dot: "@accent." is the name "accent" and a dot.
        while (end > at + 1 && sheet.at(end - 1) == QLatin1Char('.'))
            --end;
        // A view into `sheet` itself, not a copy: it must not be used after the replace() below,
        // which changes the text under it. A lone '@' gives an empty name, which matches no row.
        const QStringView name = QStringView(sheet).mid(at + 1, end - at - 1);
        QString value;
        const auto found
            = std::find_if(std::begin(kNamed), std::end(kNamed), [&](const Named& named) {
                  // The comparison is case-sensitive: "@mutedText" is found, "@mutedtext" is not.
                  return name == QLatin1StringView(named.name);
              });
        if (found != std::end(kNamed)) {
            // The constant goes in exactly as written, so an eight-digit colour such as
            // "#6E000000" keeps its leading alpha digits.
            value = QString::fromLatin1(found->hex);
        } else {
            const auto measure
                = std::find_if(std::begin(kMeasures), std::end(kMeasures),
                               [&](const Measure& m) { return name == QLatin1StringView(m.name); });
            if (measure == std::end(kMeasures)) {
                // The unknown word is left in the text and the search resumes behind it. Without
                // this step, indexOf() would find the same '@' again and the loop would not end.
                at = end;
                continue;
            }
            value = QString::number(measure->value) + QLatin1String(measure->unit);
        }
        sheet.replace(at, end - at, value);
        // Steps over the inserted value by its own length, which may differ from the name's.
        // Inserted text is therefore not searched for names again.
        at += value.size();
    }
    return sheet;
}

// The list is never empty, because the generic family is added whatever is installed; applyTheme()
// relies on this when it takes the first entry. On a machine with only "Noto Sans CJK SC" of the
// three, the result is that name followed by "sans-serif".
QStringList fontFamilies()
{
    // The lambda runs on the first call only, and later calls return the same list. A font
    // installed while the program runs is not noticed until the next start.
    static const QStringList families = [] {
        const QStringList installed = QFontDatabase::families();
        QStringList found;
        // The order here is the order of preference. The match ignores case, and the spelling
        // written here is the one that goes into the list.
        for (const char* name : {"Microsoft YaHei", "Noto Sans CJK SC", "WenQuanYi Micro Hei"}) {
            const QString family = QString::fromLatin1(name);
            if (installed.contains(family, Qt::CaseInsensitive))
                found.append(family);
        }
        found.append(QStringLiteral("sans-serif"));
        return found;
    }();
    return families;
}

}  // namespace theme

QString styleSheet()
{
    using namespace theme;
    // Each arg() call fills the lowest-numbered places still left, so the order of the calls
    // decides which value goes where, not the position in the text. The first call fills %1 to %3,
    // the next %4, and so on up to %10. The numbers 11 and 12 do not occur, so the two colours
    // after that land in %13 and %14, and the label property in %15. A new place needs its
    // argument at the matching point of this chain.
    const QString style = QStringLiteral(R"(
QMainWindow, QStackedWidget#page { background: %1; color: %8; }
QDialog { background: @card; color: %8; }
QDialog QScrollArea, QDialog QScrollArea > #qt_scrollarea_viewport,
QDialog QScrollArea > #qt_scrollarea_viewport > QWidget { background: transparent; }
QScrollBar:vertical { background: transparent; width: 10px; margin: 0; }
QScrollBar:horizontal { background: transparent; height: 10px; margin: 0; }
QScrollBar::handle:vertical { background: %13; border-radius: 3px; min-height: 32px; margin: 2px; }
QScrollBar::handle:horizontal { background: %13; border-radius: 3px; min-width: 32px; margin: 2px; }
QScrollBar::handle:hover { background: %14; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }
QLineEdit, QTextEdit, QPlainTextEdit, QComboBox, QSpinBox, QDateEdit, QTimeEdit, QDateTimeEdit {
    background: %2; border: 1px solid %3; border-radius: %4px; padding: 6px 10px;
    selection-background-color: %5;
}
QComboBox { padding-right: 30px; }
QComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: center right; width: 28px;
    border: none; background: transparent; }
QComboBox::down-arrow { image: url(theme:drop-down-arrow.png); width: 10px; height: 6px; }
QComboBox::down-arrow:disabled { image: url(theme:drop-down-arrow-disabled.png); }
QLineEdit:focus, QTextEdit:focus, QPlainTextEdit:focus, QComboBox:focus, QSpinBox:focus,
QDateEdit:focus, QTimeEdit:focus, QDateTimeEdit:focus {
    border: %6px solid %5;
}
QFrame[%7="true"] { background: white; border: 1px solid %3; border-radius: %9px; }
QPushButton { background: %5; color: white; border: none; border-radius: %4px; padding: 8px 16px; }
QPushButton:disabled { background: %3; color: %10; }
QPushButton[flat="true"] { background: transparent; color: %5; }
/* The outline of a button the keyboard is on is the style's (ui/theme/theme_style.h). */
QLabel { background: transparent; }
QLabel[%15="true"] { color: @secondaryText; font-size: @size.fieldLabel; }
)")
                              .arg(QLatin1String(kPageBackground), QLatin1String(kFieldFill),
                                   QLatin1String(kOutline))
                              .arg(kFieldRadius)
                              .arg(QLatin1String(kSeed))
                              .arg(kFocusOutlineWidth)
                              .arg(QLatin1String(kCardProperty), QLatin1String(kText))
                              .arg(kCardRadius)
                              .arg(QLatin1String(kMutedText))
                              .arg(QLatin1String(kStrongOutline), QLatin1String(kFaintText))
                              .arg(QLatin1String(kFieldLabelProperty));
    // Runs after the numbered places are filled, so an '@' inside one of those arguments would be
    // looked up as well. Here "@size.fieldLabel" becomes "13px", since kFieldLabel is kSmall.
    return sheet(style);
}

namespace {

// The drop-down's arrow, a small chevron in `colour`: a style sheet takes a picture only by its
// name, so it is drawn once per run into a folder of this process ("theme:" names it), at 1x
// and 2x.
void drawDropDownArrows()
{
    // The X's are replaced to make a name unique to this process. Being static, the folder stays
    // until the process exits normally, when its destructor removes it with the pictures; a local
    // one would delete them as this function returned.
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/taliro-theme-XXXXXX"));
    // The folder and the search path are the process's: a second application object finds them.
    static bool drawn = false;
    // If the folder could not be made, nothing is drawn and the "theme:" prefix is not registered.
    if (drawn || !folder.isValid())
        return;
    drawn = true;
    // The names must match the url(theme:...) entries in styleSheet(), less the ".png". The
    // enabled arrow takes the muted text colour, the disabled one the paler faint text colour.
    const struct
    {
        const char* name;
        const char* colour;
    } arrows[]
        = {{"drop-down-arrow", theme::kMutedText}, {"drop-down-arrow-disabled", theme::kFaintText}};
    for (const auto& arrow : arrows) {
        for (const int scale : {1, 2}) {
            // The picture is 10 by 6 at 1x and 20 by 12 at 2x; the base size is the width and
            // height the style sheet gives the arrow.
            QImage image(QSize(10, 6) * scale, QImage::Format_ARGB32_Premultiplied);
            // A new QImage holds undefined pixels, so it has to be cleared before an antialiased
            // line is blended onto it.
            image.fill(Qt::transparent);
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            // Lets both sizes share the same coordinates and pen width: at 2x the tip at (5.0,
            // 4.8) falls on pixel position (10, 9.6), and the 1.6 line becomes 3.2 wide.
            painter.scale(scale, scale);
            painter.setPen(
                QPen(theme::color(arrow.colour), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            // The points leave room for half the pen's width, 0.8, on every side: the line spans
            // 0.4 to 9.6 across and ends at 5.6 of the height of 6, so its round caps are not cut
            // off.
            const QPointF chevron[] = {{1.2, 1.2}, {5.0, 4.8}, {8.8, 1.2}};
            painter.drawPolyline(chevron, 3);
            // Ends the painting before the image is written, so the file holds the finished line.
            painter.end();
            const QString file = QString::fromLatin1(arrow.name)
                + (scale == 2 ? QStringLiteral("@2x.png") : QStringLiteral(".png"));
            image.save(folder.filePath(file));
        }
    }
    // From here on "theme:drop-down-arrow.png" resolves to the file in this folder. The flag above
    // also keeps the path from being added a second time.
    QDir::addSearchPath(QStringLiteral("theme"), folder.path());
}

}  // namespace

void applyTheme(QApplication& app)
{
    using namespace theme;
    // The application takes ownership of the style, so it is not deleted here. It is set before
    // the palette is read, so that the colours below are written over whatever palette is in force
    // with this style.
    app.setStyle(new ThemeStyle());

    // A light scheme around the seed colour.
    QPalette palette = app.palette();
    // setColor() without a colour group sets the active, inactive and disabled colours alike.
    // Roles not named here keep the value they had in the application's palette.
    palette.setColor(QPalette::Window, color(kPageBackground));
    palette.setColor(QPalette::WindowText, color(kText));
    palette.setColor(QPalette::Base, color(kFieldFill));
    palette.setColor(QPalette::AlternateBase, color(kPageBackground));
    palette.setColor(QPalette::Text, color(kText));
    palette.setColor(QPalette::Button, color(kCardBackground));
    // Dark text for controls that take their button colours from the palette. The style sheet
    // gives QPushButton its own fill and text colour, so this pair does not show there.
    palette.setColor(QPalette::ButtonText, color(kText));
    palette.setColor(QPalette::Highlight, color(kSeed));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, color(kSeed));
    palette.setColor(QPalette::PlaceholderText, color(kMutedText));
    app.setPalette(palette);

    const QStringList families = fontFamilies();
    QFont font(families.first());
    // The whole list is set, not just the first family, so characters the first font lacks are
    // looked for in the next ones. No size is set here; texts that need a certain size set it
    // themselves, as the field label rule in the style sheet does.
    font.setFamilies(families);
    app.setFont(font);
    drawDropDownArrows();
    // Comes last because the sheet refers to the arrow pictures by their "theme:" names, which
    // need the files and the search path from the call above.
    app.setStyleSheet(styleSheet());
}

}  // namespace taliro::ui
