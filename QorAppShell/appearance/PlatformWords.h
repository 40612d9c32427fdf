#pragma once

#include <QList>
#include <QString>
#include <utility>

namespace qor {

// Every place where a fixed text names the other platform's applications, hardware
// or keys, and the Linux word used instead, in one table for review.
const QList<std::pair<QString, QString>>& platformSubstitutions();
QString platformWords(QString text);

} // namespace qor
