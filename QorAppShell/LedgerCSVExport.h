#pragma once

#include <QByteArray>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QList>
#include <functional>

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
// Writes the table to a chosen file; the part of the export after the save panel.
void writeCSVFile(QWidget* parent, const QString& path, const QStringList& header, const QList<QStringList>& rows);

// Renders a report widget onto US Letter pages and opens the print dialog.
void printReport(QWidget* parent, const QString& title, QWidget* content);

// The report print button: "Print" with a printer symbol; while on screen it also
// answers Ctrl+P through the window's document actions.
class PrintReportButton : public QPushButton {
    Q_OBJECT
public:
    PrintReportButton(QString title, QWidget* content, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QString jobTitle;
    QWidget* report;
};

} // namespace qor
