/*
 * Turns a document's text summary into a column of labels and a Markdown view. Parsing comes first
 * and touches no widget: it tidies the lines, takes a heading off the front, then a long bold line
 * if one comes next, and leaves the remainder as Markdown. The widget's constructor then shows the
 * parts that are there, once; a changed summary needs a new widget.
 */
#include "documentpage/DocumentText.h"

#include "appearance/AppStyle.h"
#include "helpers/MarkdownText.h"

#include <QDate>
#include <QLabel>
#include <QLocale>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

namespace qor {
namespace {

// Counted in graphemes: a bold line of 80 stays in the rest, one of 81 becomes the lead.
constexpr int leadMinimum = 81;

// The space category takes in the no-break space; a carriage return is a control character and
// stays.
bool isBlank(QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; }

QString trimmed(const QString& line) {
    qsizetype start = 0;
    qsizetype end = line.size();
    while (start < end && isBlank(line[start])) ++start;
    while (end > start && isBlank(line[end - 1])) --end;
    return line.mid(start, end - start);
}

void dropLeadingEmpty(QStringList& lines) {
    while (!lines.isEmpty() && lines.front().isEmpty()) lines.removeFirst();
}

// A letter with a combining accent counts as one here, which size() would not give.
qsizetype graphemes(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1) ++count;
    return count;
}

// The long date of the person's locale without the weekday: "March 31, 2024" in US English.
QString longDate(QDate date) {
    // Long formats spell the weekday as dddd, so "dddd, MMMM d, yyyy" becomes "MMMM d, yyyy"
    // before the date is formatted.
    static const QRegularExpression weekday(QStringLiteral("d{4}[,.]?\\s*"));
    const QLocale locale;
    return locale.toString(date, locale.dateFormat(QLocale::LongFormat).remove(weekday).trimmed());
}

} // namespace

DocumentText::Parts DocumentText::Parts::parse(const QString& summary) {
    // Cuts an ISO date that repeats the year just before it: "March 31, 2024 (2024-03-31)" becomes
    // "March 31, 2024", while "2023 (2024-03-31)" stays.
    static const QRegularExpression repeatedDate(QStringLiteral("(\\d{4}) \\(\\1-\\d\\d-\\d\\d\\)"));
    static const QRegularExpression heading(QStringLiteral("\\A#{1,2}\\s+(.+)\\z"));
    static const QRegularExpression lead(QStringLiteral("\\A\\*\\*(.+)\\*\\*\\z"));
    QString text = summary;
    text.replace(repeatedDate, QStringLiteral("\\1"));
    QStringList lines = text.split(u'\n');
    for (QString& line : lines) line = trimmed(line);

    Parts parts;
    dropLeadingEmpty(lines);
    if (!lines.isEmpty()) {
        if (const auto match = heading.match(lines.front()); match.hasMatch()) {
            auto [title, subtitle] = splitTitle(match.captured(1));
            parts.title = title;
            parts.subtitle = subtitle;
            lines.removeFirst();
        }
    }
    dropLeadingEmpty(lines);
    if (!lines.isEmpty()) {
        const auto match = lead.match(lines.front());
        const QString inner = match.captured(1);
        // The pattern also matches a line that merely starts and ends with bold spans; the marks
        // left inside give it away, and it stays in the rest.
        if (match.hasMatch() && graphemes(inner) >= leadMinimum && !inner.contains(QStringLiteral("**"))) {
            parts.lead = inner;
            lines.removeFirst();
        }
    }
    parts.rest = lines.join(u'\n');
    return parts;
}

std::pair<QString, std::optional<QString>> DocumentText::Parts::splitTitle(const QString& heading) {
    // The first group stops at the earliest spaced dash and the second runs to the last comma:
    // "Acme - Notice, revised, 2024-03-31" gives issuer "Acme", kind "Notice, revised" and the
    // date. Without both, the whole heading is the title.
    static const QRegularExpression issuerKindDate(
        QStringLiteral("\\A(.+?)\\s+[-\u2013\u2014]\\s+(.+),\\s+([^,]+)\\z"));
    const auto match = issuerKindDate.match(heading);
    if (!match.hasMatch()) return {heading, std::nullopt};
    QString date = match.captured(3);
    if (const QDate iso = QDate::fromString(date, Qt::ISODate); iso.isValid()) date = longDate(iso);
    return {match.captured(2), match.captured(1) + QStringLiteral(" \u00B7 ") + date};
}

DocumentText::DocumentText(const Parts& parts, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("document.text"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);
    const auto label = [this](const QString& text, const QFont& font, const char* name) {
        auto* shown = new QLabel(text, this);
        shown->setObjectName(QString::fromLatin1(name));
        shown->setFont(font);
        shown->setWordWrap(true);
        // Text from a document could look like HTML, which a label would otherwise detect and
        // render.
        shown->setTextFormat(Qt::PlainText);
        shown->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        return shown;
    };
    if (parts.title) {
        auto* heading = new QVBoxLayout;
        heading->setSpacing(4);
        auto* title = label(MarkdownText::inlinePlainText(*parts.title), appTitleFont(), "document.text.title");
        title->setAccessibleDescription(QStringLiteral("Heading"));
        heading->addWidget(title);
        if (parts.subtitle) heading->addWidget(label(*parts.subtitle, appBodyFont(), "muted"));
        column->addLayout(heading);
    }
    if (parts.lead)
        column->addWidget(label(MarkdownText::inlinePlainText(*parts.lead), appFont(20), "document.text.lead"));
    if (!parts.rest.isEmpty()) {
        auto* rest = new MarkdownView(parts.rest, this);
        rest->setObjectName(QStringLiteral("document.text.rest"));
        column->addWidget(rest);
    }
    column->addStretch(1);
}

} // namespace qor

#include "moc_DocumentText.cpp"
