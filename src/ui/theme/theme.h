#pragma once

// The application's look: one stylesheet, a palette from the seed colour, and the font family.

#include <QColor>
#include <QFont>
#include <QString>

class QApplication;

namespace taliro::ui {

namespace theme {
inline constexpr char kSeed[] = "#2563EB";  // primary blue
inline constexpr char kPageBackground[] = "#F6F4EF";  // the one page colour, under every page
inline constexpr char kFieldFill[] = "#FCFDFF";
inline constexpr char kCardBackground[] = "#FFFFFF";
inline constexpr char kOutline[] = "#E2E8F0";  // card and idle field outline
inline constexpr char kText[] = "#0F172A";
inline constexpr char kMutedText[] = "#64748B";
inline constexpr int kFieldRadius = 12;
inline constexpr int kCardRadius = 18;
inline constexpr double kFocusOutlineWidth = 1.2;
// The outline of a focused button or painted control (2 wide, in the seed colour; dark on a
// filled button).
inline constexpr int kFocusRingWidth = 2;
inline constexpr char kFocusRingOnFilled[] = "#0F172A";
inline constexpr int kCardOutlineWidth = 1;
// Set this dynamic property to true on a QFrame to draw it as a card.
inline constexpr char kCardProperty[] = "card";
// Set to true on the label above (or beside) a form field: it takes the one look of field labels
// (ui::labelField sets it).
inline constexpr char kFieldLabelProperty[] = "fieldLabel";

// The light pages' palette beyond the base above, by meaning.
inline constexpr char kAccentStrong[] = "#1D4ED8";  // pressed accent, accent ink on a tint
inline constexpr char kAccentInk[] = "#1E3A8A";  // text on an accent tint
inline constexpr char kAccentTint[]
    = "#EFF6FF";  // soft accent fill (banners, tiles, hovered menu rows)
inline constexpr char kAccentTintStrong[] = "#DBEAFE";  // accent chips, avatars, checked segments
inline constexpr char kAccentOutline[] = "#BFDBFE";  // outline of an accent chip
inline constexpr char kAccentSoftOutline[] = "#93C5FD";  // outline of an accent bar, hovered tile
inline constexpr char kAccentFocusLight[] = "#60A5FA";  // focus outline inside a segmented switch
inline constexpr char kStrongText[] = "#334155";  // emphasised body text
inline constexpr char kSecondaryText[] = "#475569";  // captions above fields, chip text
inline constexpr char kFaintText[] = "#94A3B8";  // disabled and empty-state text
inline constexpr char kStrongOutline[]
    = "#CBD5E1";  // control outline, disabled filled button, handle
inline constexpr char kSoftOutline[] = "#D7E0EC";  // outline of a status pill
inline constexpr char kDivider[] = "#E5E7EB";  // list row separators
inline constexpr char kSubtleFill[] = "#F8FAFC";  // hovered rows, quiet boxes
inline constexpr char kQuietFill[] = "#F1F5F9";  // neutral chips, hovered menu rows
inline constexpr char kDisabledFill[] = "#98A2B3";  // a control that cannot act now
inline constexpr char kDanger[] = "#DC2626";  // errors, destructive buttons
inline constexpr char kDangerInk[] = "#B91C1C";  // text of a failure or a reject action
inline constexpr char kDangerFill[] = "#FEE2E2";  // background of a failure pill
inline constexpr char kDangerSoft[] = "#FCA5A5";  // disabled destructive button, recording outline
inline constexpr char kDangerTint[] = "#FFF1F2";  // a recording control's fill
inline constexpr char kSuccessInk[] = "#15803D";
inline constexpr char kSuccessFill[] = "#DCFCE7";
inline constexpr char kOnline[] = "#22C55E";
inline constexpr char kOffline[] = "#B8C0CC";
inline constexpr char kWarningFill[] = "#FFFBEB";
inline constexpr char kWarningOutline[] = "#FDE68A";
inline constexpr char kWarningInk[] = "#92400E";  // text of a pending or warning chip
inline constexpr char kOnAccent[] = "#FFFFFF";  // text and icons on the accent or a dark plate
inline constexpr char kAccentDisabled[] = "#93B4F5";  // a filled accent button that cannot act now
inline constexpr char kOnDisabled[] = "#F8FAFC";  // text on a disabled filled button
inline constexpr char kDeepText[] = "#1E293B";  // text of an outlined button on a card
inline constexpr char kHoverTint[] = "#F8FAFF";  // a hovered tile or list row
inline constexpr char kIconBadge[] = "#E8F0FE";  // the round plate behind a list row's icon
inline constexpr char kIdleFill[] = "#E2E8F0";  // a chip or button that cannot act, a neutral badge
inline constexpr char kDangerHover[] = "#FEF2F2";  // a hovered destructive outlined button
inline constexpr char kSuccessDeepInk[] = "#166534";  // text of a done or published chip
inline constexpr char kSuccessIcon[] = "#16A34A";  // a check mark, a passed result
inline constexpr char kPendingFill[] = "#FEF3C7";  // background of a pending or draft chip
inline constexpr char kCautionInk[] = "#B45309";  // a caution icon (a review lock)
inline constexpr char kNoticeInk[] = "#EA580C";  // a row's warning text
inline constexpr char kFavorite[] = "#D97706";  // a favourite's star
inline constexpr char kAttentionInk[]
    = "#D97706";  // amber text of a notice: an unpaid order, a reminder
inline constexpr char kUnreadBadge[] = "#EF4444";  // a conversation's unread count
inline constexpr char kWaitingInk[] = "#667085";  // a control that is starting up
inline constexpr char kVoiceInk[] = "#0F766E";  // a voice message's transcript: text, fill, outline
inline constexpr char kVoiceFill[] = "#F0FDFA";
inline constexpr char kVoiceOutline[] = "#99F6E4";
inline constexpr char kConnected[] = "#16A34A";  // the top bar's sync state
inline constexpr char kDisconnected[] = "#EA580C";
inline constexpr char kFoundHighlight[] = "#F59E0B";  // the outline and wash of a found message
inline constexpr char kAlertDetail[] = "#546E7A";  // an alert card's next-step line
inline constexpr char kToastFill[] = "#1F2937";  // the toast's plate
inline constexpr char kShadow[] = "#000000";  // drop shadows (given an alpha)
inline constexpr char kNotPassed[] = "#EA580C";  // a result below the pass mark
inline constexpr char kUrgentAlertFill[]
    = "#FFEBEE";  // an alert card of high level: plate and text
inline constexpr char kUrgentAlertInk[] = "#D32F2F";
inline constexpr char kAlertFill[] = "#FFF3E0";  // any other alert card: plate and text
inline constexpr char kAlertInk[] = "#EF6C00";
// The celebration cards' gradients, start and end, one pair a card in turn.
inline constexpr const char* kCelebrationGradients[4][2] = {
    {"#B91C1C", "#F97316"}, {"#7C3AED", "#DB2777"}, {"#0369A1", "#0891B2"}, {"#047857", "#65A30D"}};
// The sign-in screen's backdrop: a gradient from a cool top through the page colour to a warm
// bottom, and two soft glows (the accent's and a warm one).
inline constexpr char kSignInBackdropTop[] = "#EEF3FF";
inline constexpr char kSignInBackdropBottom[] = "#FDF4E7";
inline constexpr char kSignInWarmGlow[] = "#F59E0B";
inline constexpr char kSignInBadgeFill[] = "#192563EB";  // the sign-in badge: the accent at 10 %

// The meeting room: a dark stage.
namespace room {
inline constexpr char kBackground[] = "#0F172A";
inline constexpr char kCard[] = "#111827";
inline constexpr char kOutline[] = "#334155";
inline constexpr char kButton[] = "#334155";
inline constexpr char kDisabledButton[] = "#1F2937";
inline constexpr char kDisabledInk[] = "#9CA3AF";
inline constexpr char kFocusRing[] = "#BFDBFE";
inline constexpr char kVideoBackdrop[] = "#0B0F17";  // a video tile with no picture
inline constexpr char kVideoPlate[]
    = "#FFFFFF";  // the round plate behind a tile's glyph (given an alpha)
inline constexpr char kVideoGlyph[] = "#9CA3AF";  // the person glyph of a tile with no picture
inline constexpr char kVideoLabel[] = "#C9D1DC";  // a tile's name
inline constexpr char kTileBar[] = "#6E000000";  // the translucent bar of a tile's buttons
}  // namespace room

// The architecture canvas and its panels and dialogs: dark navy with a cyan accent.
namespace canvas {
inline constexpr char kBackground[] = "#071321";  // the canvas itself, inputs sunk into a panel
inline constexpr char kOnAccent[] = "#071321";  // text on the cyan accent
inline constexpr char kPanel[] = "#0A1828";  // top bar, side panels
inline constexpr char kSunken[] = "#0B1B2C";  // a read-only log inside a panel
inline constexpr char kDialog[] = "#0C1D2E";  // dialog background
inline constexpr char kDisabledControl[] = "#0C1D2E";
inline constexpr char kInset[] = "#0E2133";  // segmented switch, notes, run cards, lists
inline constexpr char kControl[] = "#10263B";  // buttons and fields
inline constexpr char kDisabledOutline[] = "#142B40";
inline constexpr char kDraftCard[] = "#15304C";
inline constexpr char kHover[] = "#15314B";
inline constexpr char kDivider[] = "#163047";
inline constexpr char kHighlight[] = "#173D5B";  // chips, the pending hint, selection
inline constexpr char kOutline[] = "#1E3A55";
inline constexpr char kSelection[] = "#1E4F73";  // selected text in an input
inline constexpr char kPrimaryOutline[] = "#3B82F6";  // outline of the blue save/send button
inline constexpr char kPrimaryDisabled[] = "#12304F";
inline constexpr char kPrimaryDisabledOutline[] = "#17385A";
inline constexpr char kTitle[] = "#F1F6FB";
inline constexpr char kHeading[] = "#E6EEF6";
inline constexpr char kText[] = "#D6E4F0";
inline constexpr char kSoftText[] = "#B8CCDE";
inline constexpr char kDisabledPrimaryText[] = "#9FB4C8";
inline constexpr char kMutedText[] = "#8FA6BD";
inline constexpr char kFaintText[] = "#7F93A8";
inline constexpr char kDisabledText[] = "#4D6479";
inline constexpr char kOnHighlight[] = "#CFF6FF";
inline constexpr char kAccent[] = "#52DDFF";
inline constexpr char kAccentHover[] = "#7BE6FF";
inline constexpr char kAccentLight[] = "#9BEAFF";  // focus inside the accent, a checked chip
inline constexpr char kDanger[] = "#FF829B";
inline constexpr char kDangerOutline[] = "#5A2A3A";
inline constexpr char kOnPrimary[] = "#E6F0FA";  // icons on the blue save and send buttons
inline constexpr char kCard[] = "#10263B";  // a card on the canvas
inline constexpr char kSelectedCard[] = "#1B4A66";
inline constexpr char kCardOutline[] = "#29445D";  // an unselected card's border
inline constexpr char kCardFaceTop[] = "#15304C";  // a tree card's face, top to bottom
inline constexpr char kCardFaceBottom[] = "#0A192A";
inline constexpr char kPositionFaceTop[] = "#132C46";  // a position card's face, top to bottom
inline constexpr char kPositionFaceBottom[] = "#0A1A2C";
inline constexpr char kTreeBadgeStart[] = "#6D5BF5";  // a tree card's badge gradient
inline constexpr char kTreeBadgeEnd[] = "#2B8CE6";
inline constexpr char kAvatarStart[] = "#2B8CE6";  // a position's avatar gradient
inline constexpr char kAvatarEnd[] = "#1DC9C0";
inline constexpr char kLogoEnd[] = "#2563EB";  // the canvas logo's gradient, from the accent
inline constexpr char kAssigned[] = "#3FE2A7";  // the dot of a staffed position
inline constexpr char kAssignedText[] = "#8FE8C6";
inline constexpr char kUnassignedText[] = "#FFB45F";
inline constexpr char kPreviewSubtitle[] = "#A9C4DA";  // the subtitle of a proposed card
inline constexpr char kChannelBox[] = "#122A41";  // the label box of a channel
inline constexpr char kHandle[]
    = "#0B1A2B";  // a department's move and resize handles (given an alpha)
inline constexpr char kBadgeFill[] = "#050F1B";  // an idle bundle badge (given an alpha)
inline constexpr char kGlassEdge[] = "#FFFFFF";  // faint white outlines and marks (given an alpha)
inline constexpr char kShadow[] = "#000000";  // drop shadows (given an alpha)
inline constexpr char kCheckBox[] = "#0C1D2E";  // an unchecked box in a picker row
inline constexpr char kRowHover[] = "#122A40";  // a hovered picker row
inline constexpr char kGrid[] = "#163047";  // the canvas's grid lines
inline constexpr char kFloatingPanel[]
    = "#EB081625";  // the translucent toolbar and tree note over the canvas
inline constexpr char kPendingPort[]
    = "#FFFFFF";  // a position's connection port while a channel is drawn from it
}  // namespace canvas

// The assistant's pages: neutral greys with their own blue.
namespace assistant {
inline constexpr char kPage[] = "#F5F6F8";  // page backdrop, the assistant's bubble
inline constexpr char kTile[] = "#F7F8FA";  // management cards and tiles
inline constexpr char kIdleFill[] = "#F1F3F7";  // an unselected row's badge
inline constexpr char kChip[] = "#EEF1F6";
inline constexpr char kSelected[] = "#E6F0FF";  // a selected row or agent card
inline constexpr char kSelectedOutline[] = "#9DBDF5";
inline constexpr char kSelectedInk[] = "#1D5BD8";
inline constexpr char kUserBubble[] = "#EAF2FF";
inline constexpr char kUserBubbleOutline[] = "#B8D0FB";
inline constexpr char kBubbleOutline[] = "#E1E4EA";
inline constexpr char kAttachmentOutline[] = "#DFE3EA";
inline constexpr char kComposerOutline[] = "#D7DCE5";
inline constexpr char kOutline[] = "#E3E6EC";  // cards and separators of the chat page
inline constexpr char kTileOutline[] = "#E5E7EB";  // management cards and dividers
inline constexpr char kInk[] = "#1F2430";  // titles, the stop button, the logo plate
inline constexpr char kTileText[] = "#111827";
inline constexpr char kLabel[] = "#374151";  // field captions of the management forms
inline constexpr char kBodyText[] = "#3B4556";  // chips, capability text
inline constexpr char kIcon[] = "#5B6474";  // icons and secondary labels
inline constexpr char kMutedText[] = "#6B7280";
inline constexpr char kCaption[] = "#8A93A3";
inline constexpr char kPlaceholder[] = "#9AA2B1";
inline constexpr char kChevron[] = "#9CA3AF";
inline constexpr char kBrand[] = "#2F6FED";  // the sparkle and management glyphs
inline constexpr char kSuccess[] = "#1F7A3A";
inline constexpr char kDanger[] = "#D92D20";
inline constexpr char kBannerFill[] = "#FDECEC";
inline constexpr char kBannerOutline[] = "#F5C2C2";
inline constexpr char kBannerText[] = "#B42318";
inline constexpr char kErrorFill[] = "#FEF2F2";
inline constexpr char kErrorOutline[] = "#FECACA";
inline constexpr char kManagementIcon[] = "#4B5563";  // icons of the management panel
inline constexpr char kCodeGround[] = "#1F2430";  // a code block: its plate and its text
inline constexpr char kCodeInk[] = "#FFFFFF";
}  // namespace assistant

inline QColor color(const char* hex)
{
    return QColor(QString::fromLatin1(hex));
}
// The colour of that name with the given alpha (0..255).
inline QColor color(const char* hex, int alpha)
{
    QColor c = color(hex);
    c.setAlpha(alpha);
    return c;
}

// The type scale: every text's pixel size and weight by its role. In a style sheet passed through
// sheet() they read "@size.body" ("14px") and "@weight.bold" ("700").
namespace type {
inline constexpr int kTiny = 10;  // a count on a small badge
inline constexpr int kMicro = 11;  // the smallest captions: under a figure, a row's subtitle
inline constexpr int kCaption = 12;  // captions, hints, chips, times
inline constexpr int kSmall = 13;  // secondary text, labels above fields, small buttons
inline constexpr int kBody = 14;  // body text
inline constexpr int kLarge = 15;  // a row's or card's title, a large field
inline constexpr int kSubtitle = 16;  // a panel's heading, a large button
inline constexpr int kCardTitle = 17;  // a card's or panel's title
inline constexpr int kSectionTitle = 18;  // a section's or dialog's title
inline constexpr int kFigure = 20;  // figures, the top bar's title
inline constexpr int kHeadline = 22;  // a page's headline
inline constexpr int kPageTitle = 24;  // a page's title
inline constexpr int kHeaderTitle = 25;  // the title of a page header
inline constexpr int kMonogram = 26;  // the letter of a large avatar
inline constexpr int kDisplay = 30;  // the sign-in card's title
inline constexpr int kEmblem = 64;  // a large glyph over a picture
inline constexpr int kBrand = 86;  // the application's name on the sign-in screen
inline constexpr int kFieldLabel = kSmall;  // the label of a form field, in every form and dialog

inline constexpr QFont::Weight kRegular = QFont::Normal;  // 400
inline constexpr QFont::Weight kMedium = QFont::Medium;  // 500
inline constexpr QFont::Weight kSemiBold = QFont::DemiBold;  // 600
inline constexpr QFont::Weight kBold = QFont::Bold;  // 700
inline constexpr QFont::Weight kExtraBold = QFont::ExtraBold;  // 800
inline constexpr QFont::Weight kBlack = QFont::Black;  // 900
}  // namespace type

// `font` at a pixel size and weight (type::k...), for text a delegate paints.
inline QFont pixelFont(QFont font, int pixels, int weight = QFont::Normal)
{
    font.setPixelSize(pixels);
    font.setWeight(QFont::Weight(weight));
    return font;
}
// `sheet` with every `@name` replaced by the colour of that name: "@accent" is kSeed,
// "@mutedText" kMutedText, "@canvas.accent" canvas::kAccent, "@assistant.ink" assistant::kInk ...
// (the names are the constants' without the leading k); "@size.body" is type::kBody in pixels
// ("14px"), "@weight.bold" type::kBold ("700"). An unknown name stays as it is.
QString sheet(QString sheet);

// The interface's font families in order of preference ("Microsoft YaHei", then the CJK fonts a
// Linux desktop has), less those this machine lacks, and the generic "sans-serif" last: so each
// font a widget asks for is found at once instead of after a fallback search for a family that is
// not there. Resolved once, on the first call (after the application object is made).
QStringList fontFamilies();
}  // namespace theme

// The application's stylesheet.
QString styleSheet();

// Installs the palette, the stylesheet, the font (theme::fontFamilies()), the accessibility
// rules (ui/accessibility.h) and the wheel rule of form fields (ui/wheel_guard.h).
void applyTheme(QApplication& app);

}  // namespace taliro::ui
