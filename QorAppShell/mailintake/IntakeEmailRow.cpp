/*
 * Turns one log entry into plain values for a list row and works out where each part of it lies.
 * make() pairs the attachments with library documents, state() chooses icon, tones and button, and
 * IntakeRowLayout::of() computes the rectangles from both. Hit testing, the keyboard's action list
 * and the focus rectangle then use the row's and the layout's vectors by the same index, so a
 * layout belongs only to the row it was made from.
 */
#include "mailintake/IntakeEmailRow.h"

#include "appcore/TimeOfDay.h"
#include "appearance/AppStyle.h"
#include "mailrules/RulePatterns.h"
#include "theme/Theme.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QLocale>
#include <QUrl>

#include <algorithm>

namespace qor {
namespace {

constexpr int rowPadding = 16;
constexpr int rowGap = 12;
constexpr int rowLineGap = 4;
constexpr int rowIconSize = 15;
// 16 + 15 + 12 = 43: the text column starts right of the icon and its gap.
constexpr int rowMainLeft = rowPadding + rowIconSize + rowGap;
constexpr int rowWidestOutcome = 320;
constexpr int rowNarrowestMain = 160;
constexpr int rowFileLineHeight = 18;
constexpr int rowLinkLineHeight = 26;
constexpr int rowLinkButtonHeight = 24;
constexpr int rowHeldButtonHeight = 28;

const QString rowSeparator = QStringLiteral(" \u00B7 ");

// The title is drawn centred, so the extra 24 leaves 12 on either side.
int buttonWidth(const QString& title, const QFont& font) { return QFontMetrics(font).horizontalAdvance(title) + 24; }

} // namespace

QString IntakeFileLine::tooltip() const {
    return document ? QStringLiteral("Open it in the library") : QStringLiteral("Not in the library yet");
}

QString IntakeLinkLine::text() const {
    return QString::fromStdString(link.text) + rowSeparator + QString::fromStdString(link.url.host);
}

QString IntakeLinkLine::accessibleName() const { return QStringLiteral("Open, ") + QString::fromStdString(link.text); }

// documents maps a file's digest to its document id. The entry's pdfs and documents lists are
// matched by position, and the second may be shorter: with three names and two digests, the third
// line gets no document.
IntakeEmailRow IntakeEmailRow::make(IntakeProcessed entry, bool busy,
                                    const std::map<std::string, std::int64_t>& documents) {
    IntakeEmailRow row;
    row.busy = busy;
    for (std::size_t i = 0; i < entry.pdfs.size(); ++i) {
        IntakeFileLine line{QString::fromStdString(entry.pdfs[i]), std::nullopt};
        if (i < entry.documents.size())
            if (const auto found = documents.find(entry.documents[i]); found != documents.end())
                line.document = found->second;
        row.files.push_back(std::move(line));
    }
    // Links of a skipped email are listed but cannot be opened.
    for (const IntakeBillLink& link : entry.links) row.links.push_back({link, !entry.skipped});
    // Comes last because it moves the entry that the loops above read.
    row.email = std::move(entry);
    return row;
}

// The order of the tests is the precedence: skipped wins over failed, and failed over having PDFs.
// The button depends on held alone, so a failed email can still offer "Save as PDF".
IntakeRowState IntakeEmailRow::state() const {
    std::optional<QString> button;
    if (email.held) button = email.skipped ? QStringLiteral("Import Anyway") : QStringLiteral("Save as PDF");
    if (email.skipped) return {QStringLiteral("hand.raised"), IntakeRowTone::warning, IntakeRowTone::warning, button};
    if (email.failed)
        return {QStringLiteral("exclamationmark.triangle"), IntakeRowTone::warning, IntakeRowTone::warning, button};
    if (!email.pdfs.empty()) return {QStringLiteral("envelope"), IntakeRowTone::muted, IntakeRowTone::success, button};
    return {QStringLiteral("envelope"), IntakeRowTone::muted, IntakeRowTone::muted, button};
}

QString intakeDateText(const IntakeEmail::Date& date) {
    // The count is handed on as milliseconds since the Unix epoch, so the date type has to keep
    // that resolution.
    const auto milliseconds = date.time_since_epoch().count();
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(milliseconds).toLocalTime();
    const QLocale locale = QLocale::system();
    return locale.toString(local.date(), QStringLiteral("MMM d, yyyy")) + QStringLiteral(", ") +
           timeOfDayText(local.time());
}

QString IntakeEmailRow::status() const {
    const QString stored = QString::fromStdString(email.status);
    // The screening keeps the rule's part and stored pattern: "Skipped by rule: Subject ^Sale$".
    static const QString skipped = QStringLiteral("Skipped by rule: ");
    if (!stored.startsWith(skipped)) return stored;
    // The space after each kind makes the match end at a whole word. For "Skipped by rule: Subject
    // ^Sale$", 17 characters are the prefix, "Subject " is the part, and "^Sale$" goes to
    // rulePhrase(). A status with another kind is returned as stored.
    for (const char* kind : {"Sender Address", "Sender Domain", "Subject"}) {
        const QString part = QString::fromLatin1(kind) + u' ';
        if (stored.mid(skipped.size()).startsWith(part))
            return skipped + part + rulePhrase(stored.mid(skipped.size() + part.size()));
    }
    return stored;
}

// hasDetail() must test the same conditions: the layout reserves the line by it, and the painter
// fills the line with this text.
QString IntakeEmailRow::detail() const {
    QStringList parts;
    if (email.from && !email.from->empty()) parts << QString::fromStdString(*email.from);
    if (email.date) parts << intakeDateText(*email.date);
    return parts.join(rowSeparator);
}

QString IntakeEmailRow::accessibleLabel() const {
    QStringList parts{subject()};
    if (const QString line = detail(); !line.isEmpty()) parts << line;
    parts << status();
    return parts.join(QStringLiteral(", "));
}

std::optional<QString> IntakeEmailRow::buttonAccessibleName() const {
    const auto button = state().button;
    if (!button) return std::nullopt;
    return *button + QStringLiteral(", ") + subject();
}

// Only a button that is blocked by running work needs explaining; otherwise there is no tooltip.
std::optional<QString> IntakeEmailRow::buttonTooltip() const {
    if (!state().button || !busy) return std::nullopt;
    return QStringLiteral("Emails are being added; wait for them to finish");
}

QColor intakeToneColor(IntakeRowTone tone) {
    switch (tone) {
    case IntakeRowTone::warning:
        return Theme::warning();
    case IntakeRowTone::success:
        return Theme::success();
    case IntakeRowTone::muted:
        break;
    }
    return Theme::mutedForeground();
}

// Measuring here and drawing in the delegate both take these fonts; a different font in one of
// them would make texts miss their boxes.
QFont IntakeRowLayout::subjectFont() { return appFont(14, QFont::Medium); }
QFont IntakeRowLayout::smallFont() { return appCaptionFont(); }

// Lays out two columns, the main one on the left and the outcome on the right, each growing
// downwards on its own; the taller one sets the row's height.
IntakeRowLayout IntakeRowLayout::of(const IntakeEmailRow& row, int width) {
    IntakeRowLayout layout;
    const QFontMetrics small(smallFont());
    const QFontMetrics subject(subjectFont());
    const IntakeRowState state = row.state();

    const int heldWidth = state.button ? buttonWidth(*state.button, smallFont()) : 0;
    // What the outcome column may take while the main column keeps 160. At width 320 without a
    // button that is 320 - 43 - 12 - 16 - 160 = 89, so a status 150 wide wraps within 89 and the
    // main column gets exactly 160. Taking at least heldWidth keeps the button whole and the upper
    // bound from going negative, which std::clamp requires.
    const int available = std::max(heldWidth, width - rowMainLeft - rowGap - rowPadding - rowNarrowestMain);
    const int outcomeWidth = std::clamp(std::max(small.horizontalAdvance(row.status()) + 4, heldWidth), 0,
                                        std::min(rowWidestOutcome, available));
    const int outcomeLeft = width - rowPadding - outcomeWidth;
    const int mainWidth = std::max(0, outcomeLeft - rowGap - rowMainLeft);

    layout.icon = QRect(rowPadding, rowPadding + 1, rowIconSize, rowIconSize);
    int y = rowPadding;
    layout.subject = QRect(rowMainLeft, y, mainWidth, subject.height());
    y += subject.height();
    if (row.hasDetail()) {
        y += rowLineGap;
        layout.detail = QRect(rowMainLeft, y, mainWidth, small.height());
        y += small.height();
    }
    for (std::size_t i = 0; i < row.files.size(); ++i) {
        y += rowLineGap;
        layout.files.emplace_back(rowMainLeft, y, mainWidth, rowFileLineHeight);
        y += rowFileLineHeight;
    }
    const int openWidth = small.horizontalAdvance(QStringLiteral("Open")) + 16;
    for (const IntakeLinkLine& link : row.links) {
        y += rowLineGap;
        const int textWidth = link.openable ? std::max(0, mainWidth - openWidth - 8) : mainWidth;
        layout.linkTexts.emplace_back(rowMainLeft, y, textWidth, rowLinkLineHeight);
        // A link without a button still gets an empty entry, so that linkButtons and linkTexts
        // share their indices.
        if (link.openable)
            layout.linkButtons.emplace_back(QRect(rowMainLeft + textWidth + 8,
                                                  y + (rowLinkLineHeight - rowLinkButtonHeight) / 2, openWidth,
                                                  rowLinkButtonHeight));
        else
            layout.linkButtons.emplace_back(std::nullopt);
        y += rowLinkLineHeight;
    }
    const int mainBottom = y;

    // The box is far taller than needed, so only its width limits the wrapping and the result
    // gives the text's true height.
    const QRect statusBox = small.boundingRect(QRect(outcomeLeft, rowPadding, outcomeWidth, 10000),
                                               Qt::AlignRight | Qt::TextWordWrap, row.status());
    layout.status = QRect(outcomeLeft, rowPadding, outcomeWidth, std::max(statusBox.height(), small.height()));
    // QRect::bottom() is top + height - 1, hence the 1 to reach the first free line.
    int outcomeBottom = layout.status.bottom() + 1;
    if (state.button) {
        layout.button = QRect(width - rowPadding - heldWidth, outcomeBottom + 8, heldWidth, rowHeldButtonHeight);
        outcomeBottom = layout.button->bottom() + 1;
    }
    layout.height = std::max(mainBottom, outcomeBottom) + rowPadding;
    return layout;
}

namespace {

// The file line's label only: the words, not the empty rest of the line.
QRect fileLabel(const IntakeEmailRow& row, const IntakeRowLayout& layout, std::size_t i) {
    const QFontMetrics small(IntakeRowLayout::smallFont());
    QRect label = layout.files[i];
    // 12 for the icon and 6 for the gap, the same 18 by which the painter shifts the name. A name
    // too long for the line is elided, so the line's width is the limit.
    label.setWidth(std::min(label.width(), 12 + 6 + small.horizontalAdvance(row.files[i].name)));
    return label;
}

} // namespace

// Reports parts that cannot act too, such as a file without a document or the button while busy,
// because they have tooltips. Callers that act must filter the result.
IntakeRowHit intakeRowHit(const IntakeEmailRow& row, const IntakeRowLayout& layout, QPoint at) {
    if (layout.button && layout.button->contains(at)) return {IntakeRowHit::Kind::button, 0};
    for (std::size_t i = 0; i < layout.files.size() && i < row.files.size(); ++i)
        if (fileLabel(row, layout, i).contains(at)) return {IntakeRowHit::Kind::file, i};
    for (std::size_t i = 0; i < layout.linkButtons.size(); ++i)
        if (layout.linkButtons[i] && layout.linkButtons[i]->contains(at)) return {IntakeRowHit::Kind::link, i};
    return {};
}

// The conditions mirror those under which a click acts, so keyboard and mouse reach the same
// parts.
std::vector<IntakeRowHit> intakeRowActions(const IntakeEmailRow& row) {
    std::vector<IntakeRowHit> actions;
    for (std::size_t i = 0; i < row.files.size(); ++i)
        if (row.files[i].document) actions.push_back({IntakeRowHit::Kind::file, i});
    for (std::size_t i = 0; i < row.links.size(); ++i)
        if (row.links[i].openable) actions.push_back({IntakeRowHit::Kind::link, i});
    if (row.state().button && !row.busy) actions.push_back({IntakeRowHit::Kind::button, 0});
    return actions;
}

QString intakeActionName(const IntakeEmailRow& row, const IntakeRowHit& action) {
    switch (action.kind) {
    case IntakeRowHit::Kind::file:
        // The index is checked because an action may have been kept from a time when the row had
        // more lines.
        return action.index < row.files.size() ? row.files[action.index].accessibleName() : QString();
    case IntakeRowHit::Kind::link:
        return action.index < row.links.size() ? row.links[action.index].accessibleName() : QString();
    case IntakeRowHit::Kind::button:
        return row.buttonAccessibleName().value_or(QString());
    case IntakeRowHit::Kind::none:
        break;
    }
    return {};
}

std::optional<QRect> intakeActionRect(const IntakeEmailRow& row, const IntakeRowLayout& layout,
                                      const IntakeRowHit& action) {
    switch (action.kind) {
    case IntakeRowHit::Kind::file:
        if (action.index < layout.files.size() && action.index < row.files.size())
            return fileLabel(row, layout, action.index);
        break;
    case IntakeRowHit::Kind::link:
        // This is itself empty for a link that has no button.
        if (action.index < layout.linkButtons.size()) return layout.linkButtons[action.index];
        break;
    case IntakeRowHit::Kind::button:
        return layout.button;
    case IntakeRowHit::Kind::none:
        break;
    }
    return std::nullopt;
}

} // namespace qor
