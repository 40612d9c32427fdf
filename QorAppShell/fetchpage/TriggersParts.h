#pragma once

// Pieces the page's parts share: the questions before a destructive change (a title, a message,
// one destructive button and Cancel, shown over the window without holding the event loop), a
// card under a heading, and the example of a bank's address.

#include <QMessageBox>

#include <functional>
#include <string>

class QVBoxLayout;

namespace qor {

// confirmed runs when the destructive button is chosen; closed after every way of closing.
QMessageBox* openConfirmation(QWidget* parent, const QString& objectName, const QString& title, const QString& message,
                              const QString& button, std::function<void()> confirmed,
                              std::function<void()> closed = {});

// Fills host with a card of padding 24 that starts with the heading; gives the card's column.
QVBoxLayout* headedCard(QWidget* host, const QString& heading);

inline QString qtext(const std::string& text) { return QString::fromStdString(text); }

// A shared example of a bank's address, for prompts and hints.
inline const QString exampleBankAddress = QStringLiteral("https://www.bank.example");

} // namespace qor
