#pragma once

#include <QByteArray>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QList>
#include <functional>

class QPagedPaintDevice;

namespace qor {

// CSV text: every cell quoted, cells a spreadsheet would run as formulas defused
// with a leading apostrophe, rows joined by line feeds.
QString csvText(const QStringList& header, const QList<QStringList>& rows);
// The UTF-8 byte-order mark followed by the text.
QByteArray csvFileData(const QString& text);

// True when the library is open; otherwise shows "Nothing was saved: the library
// locked." and gives false. Every save and export asks it after the destination is
// chosen and before anything is written.
bool ensureLibraryUnlocked(QWidget* parent = nullptr);

// Asks for a destination, then writes the table there unless the library locked meanwhile.
void saveCSVFile(QWidget* parent, const QString& suggestedName, const QStringList& header,
                 const QList<QStringList>& rows);
// Writes the table to a chosen file off the GUI thread; the part of the export after the save
// panel. An alert says why when it couldn't be written; done, when given, then hears whether it was.
void writeCSVFile(QWidget* parent, const QString& path, const QStringList& header, const QList<QStringList>& rows,
                  std::function<void(bool written)> done = {});

// Makes the widget a report prints. It is called under the light appearance, so the colours read
// while it is made are the light ones; the printing owns and deletes what it returns.
using ReportContent = std::function<QWidget*()>;

// Printed, the block stays on one page (unless it is taller than a page).
void keepTogetherOnPaper(QWidget* block);

// Lays the report out 540 points wide, light on white, and paints it as vector output onto US
// Letter pages with 36-point margins, starting a new page between lines rather than through one.
void paintReportPages(QPagedPaintDevice& device, QWidget* content);
// The same, written as a PDF file; false when the file cannot be written.
bool writeReportPdf(const QString& path, const QString& title, QWidget* content);
bool writeReportPdf(const QString& path, const QString& title, const ReportContent& content);

// Prints the report through the print dialog, from which it can also be saved as a PDF. Without a
// display (offscreen runs) there is no dialog: the PDF goes to the folder QOR_PRINT_TO names,
// under the title, and without that variable nothing is printed.
void printReport(QWidget* parent, const QString& title, QWidget* content);
void printReport(QWidget* parent, const QString& title, const ReportContent& content);

// The report print button: "Print" with a printer symbol; while on screen it also
// answers Ctrl+P through the window's document actions.
class PrintReportButton : public QPushButton {
    Q_OBJECT
public:
    PrintReportButton(QString title, QWidget* content, QWidget* parent = nullptr);
    PrintReportButton(QString title, ReportContent content, QWidget* parent = nullptr);
    ~PrintReportButton() override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void print();
    QString jobTitle;
    QWidget* report = nullptr;
    ReportContent build;
};

} // namespace qor
