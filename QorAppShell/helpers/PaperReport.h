#pragma once

// Reports on paper. A page hands over what it shows as plain texts in blocks (headings,
// paragraphs, tables of rows, a proportion bar); the blocks are laid out and painted as text
// onto US Letter pages off the GUI thread, so a printed report can be searched and copied, and
// printing never holds up the window.

#include <QColor>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QPagedPaintDevice;

namespace qor {

struct PaperColumn {
    enum class Width {
        fill, // shares the room the other columns leave; its texts wrap at word boundaries
        fit,  // as wide as its widest text, up to a third of the page; wraps beyond that
    };
    QString title;
    bool amount = false; // aligned to the trailing edge, on one line, as wide as its widest text
    Width width = Width::fill;
};

struct PaperRow {
    enum class Kind {
        line,     // an ordinary row
        section,  // a section's title row, bold on a shaded band; kept with the row after it
        subtotal, // bold under a hairline
        total,    // bold under a double rule
        note,     // its first cell alone, muted, across the whole row
    };
    Kind kind = Kind::line;
    QStringList cells; // one per column
    int indent = 0;    // steps of 12 points before the first cell
};

struct PaperBlock {
    enum class Kind { heading, paragraph, table, bar };
    enum class Tone { normal, muted, strong };
    struct Part {
        QString label; // the legend's text
        double weight = 0;
        QColor colour;
    };

    Kind kind = Kind::paragraph;
    QString text;
    Tone tone = Tone::normal;
    std::vector<PaperColumn> columns;
    std::vector<PaperRow> rows;
    bool heads = true;         // a table's column titles, repeated on each page it goes on to
    std::vector<Part> parts;   // a bar's parts, left to right
    bool keepTogether = false; // moves to the next page whole rather than being split

    static PaperBlock heading(QString text);
    static PaperBlock paragraph(QString text, Tone tone = Tone::normal);
    static PaperBlock table(std::vector<PaperColumn> columns, std::vector<PaperRow> rows, bool heads = true);
    static PaperBlock bar(std::vector<Part> parts);
};

struct PaperReport {
    QString title; // the print job's name, and the foot of every page with its number
    std::vector<PaperBlock> blocks;

    // A report of that title that opens with the heading.
    static PaperReport titled(QString title, QString heading);
};

// The report's pages on the device: any thread, one device at a time. False when the device
// cannot be painted on.
bool paintPaperReport(QPagedPaintDevice& device, const PaperReport& report);
// The report as a PDF file, written beside the path and given its name once whole. Any thread.
bool writePaperPdf(const QString& path, const PaperReport& report);
// How many pages the report takes.
int paperPageCount(const PaperReport& report);

// Makes the report to print from what the page shows; called on the GUI thread when printing
// starts, so it only gathers texts.
using PaperContent = std::function<PaperReport()>;

// Asks for a printer (from whose dialog the report can also be saved as a PDF), then paints the
// pages on the task layer. Without a display (offscreen runs) there is no dialog: the PDF goes to
// the folder QOR_PRINT_TO names, under the title, and without that variable nothing is printed.
// done hears whether pages were made; an alert has said why when not.
void printPaperReport(QWidget* parent, PaperReport report, std::function<void(bool printed)> done = {});

// The report print button: "Print" with a printer symbol; while on screen it also answers Ctrl+P
// through the window's document actions. It waits, disabled, while its pages are being made.
class PrintReportButton : public QPushButton {
    Q_OBJECT
public:
    PrintReportButton(QString title, PaperContent content, QWidget* parent = nullptr);
    ~PrintReportButton() override;
    void print();

signals:
    void printed(bool done);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QString jobTitle;
    PaperContent build;
};

} // namespace qor
