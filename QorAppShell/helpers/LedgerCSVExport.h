#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QList>
#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace qor {

// CSV text: every cell quoted, cells a spreadsheet would run as formulas defused
// with a leading apostrophe, rows joined by line feeds.
QString csvText(const QStringList& header, const QList<QStringList>& rows);
// Rows of plain texts, as the library makes them.
QList<QStringList> csvRowsOf(const std::vector<std::vector<std::string>>& rows);
// The UTF-8 byte-order mark followed by the text.
QByteArray csvFileData(const QString& text);

// An alert over the window saying why a file was not made.
void showFileAlert(QWidget* parent, const QString& text, const QString& informative);

// True when the library is open; otherwise shows "Nothing was saved: the library
// locked." and gives false. Every save and export asks it after the destination is
// chosen and before anything is written.
bool ensureLibraryUnlocked(QWidget* parent = nullptr);

// Asks for a destination, then writes the table there unless the library locked meanwhile.
void saveCSVFile(QWidget* parent, const QString& suggestedName, const QStringList& header,
                 const QList<QStringList>& rows);
// Writes the bytes to a chosen file off the GUI thread, unless the library locked meanwhile; whole,
// the file is replaced at once or left as it was. An alert says why when it couldn't be written.
void writeExportFile(QWidget* parent, const QString& path, std::function<QByteArray()> bytes, bool whole,
                     std::function<void(bool written)> done = {});
// Writes the table to a chosen file off the GUI thread; the part of the export after the save
// panel. An alert says why when it couldn't be written; done, when given, then hears whether it was.
void writeCSVFile(QWidget* parent, const QString& path, const QStringList& header, const QList<QStringList>& rows,
                  std::function<void(bool written)> done = {});

} // namespace qor
