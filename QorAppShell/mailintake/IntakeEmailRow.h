#pragma once

// One handled e-mail as the drop page's list shows it: what its icon, status colour and button
// are, its detail line, its file and link lines with their labels, and where each sits in a row
// of a given width, so that the painter and the clicks agree. Plain values over a log entry.

#include <mail/IntakeLog.h>

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace qor {

enum class IntakeRowTone { warning, success, muted };

struct IntakeRowState {
    QString symbol;
    IntakeRowTone icon = IntakeRowTone::muted;
    IntakeRowTone status = IntakeRowTone::muted;
    // "Import Anyway" or "Save as PDF" while the entry holds its e-mail, else none.
    std::optional<QString> button;
};

struct IntakeFileLine {
    QString name;
    std::optional<std::int64_t> document; // none while the library has no such file
    QString tooltip() const;
    QString accessibleName() const { return QStringLiteral("Open ") + name; }
};

struct IntakeLinkLine {
    IntakeBillLink link;
    bool openable = false;
    // The link's words, " · " and the address's host.
    QString text() const;
    QString accessibleName() const;
};

struct IntakeEmailRow {
    IntakeProcessed email;
    bool busy = false;
    std::vector<IntakeFileLine> files;
    std::vector<IntakeLinkLine> links;

    // The entry with each file paired to the document that has its digest, when there is one.
    static IntakeEmailRow make(IntakeProcessed entry, bool busy, const std::map<std::string, std::int64_t>& documents);

    IntakeRowState state() const;
    QString subject() const { return QString::fromStdString(email.subject); }
    // Sender and date joined by " · ", each when present; empty with neither.
    QString detail() const;
    bool hasDetail() const { return (email.from && !email.from->empty()) || email.date; }
    // The outcome as stored; a skip by a mail rule names the rule as the rule table words it.
    QString status() const;
    // The subject, the detail line when there is one and the status, joined by ", ".
    QString accessibleLabel() const;
    // The held e-mail's button, ", " and the subject.
    std::optional<QString> buttonAccessibleName() const;
    std::optional<QString> buttonTooltip() const;
};

QColor intakeToneColor(IntakeRowTone tone);
QString intakeDateText(const IntakeEmail::Date& date);

// Where the parts of one row lie in a row of the given width, from the row's top left.
struct IntakeRowLayout {
    QRect icon;
    QRect subject;
    std::optional<QRect> detail;
    std::vector<QRect> files;
    std::vector<QRect> linkTexts;
    std::vector<std::optional<QRect>> linkButtons;
    QRect status;
    std::optional<QRect> button;
    int height = 0;

    static IntakeRowLayout of(const IntakeEmailRow& row, int width);
    static QFont subjectFont();
    static QFont smallFont();
};

// What a click at a point of a row reaches.
struct IntakeRowHit {
    enum class Kind { none, file, link, button };
    Kind kind = Kind::none;
    std::size_t index = 0;
    bool operator==(const IntakeRowHit&) const = default;
};
IntakeRowHit intakeRowHit(const IntakeEmailRow& row, const IntakeRowLayout& layout, QPoint at);

// The parts of a row that act, in reading order, as the keyboard reaches them: each file line the
// library holds, each link that opens, and the held e-mail's button while it can be pressed.
std::vector<IntakeRowHit> intakeRowActions(const IntakeEmailRow& row);
// What assistive technology calls the part ("Open Faktura.pdf", "Open, View your bill", …).
QString intakeActionName(const IntakeEmailRow& row, const IntakeRowHit& action);
// Where the part lies in the row; none for no part.
std::optional<QRect> intakeActionRect(const IntakeEmailRow& row, const IntakeRowLayout& layout,
                                      const IntakeRowHit& action);

} // namespace qor
