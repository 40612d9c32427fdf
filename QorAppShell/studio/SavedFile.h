#pragma once

// A file the studio saves outside the library: its save panel and its atomic write.

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

class QObject;
class QWidget;

namespace qor {

// The line every exported text and image carries: a local model wrote it.
QString writtenByTheAI();

// A save panel for one type, its name suggested, that warns the file is not encrypted; chosen
// hears the path.
void askWhereToSave(QWidget* parent, const QString& name, const QString& filter, const QString& suffix,
                    std::function<void(const QString& path)> chosen);
// Writes the bytes to the path off the GUI thread, replacing the file at once or leaving it, unless
// the library locked meanwhile (which says so itself). done hears the failure's text, or none.
void saveFile(QWidget* owner, const QString& path, const QByteArray& bytes,
              std::function<void(const std::optional<QString>& problem)> done);

} // namespace qor
