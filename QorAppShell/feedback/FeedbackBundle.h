#pragma once

// The diagnostics the feedback form shows and may add to the message: versions, the computer,
// the model files, the library's counts and latest import failures with paths and names removed,
// the reported document and the application context, as one plain text. Also the hand-over of a
// message to the mail program.

#include "feedback/FeedbackContext.h"

#include <store/documents/DocumentStore.h>

#include <QString>
#include <QStringList>
#include <QUrl>
#include <cstdint>
#include <optional>

namespace qor {

class ImportStore;
class ModelsModel;
struct LibraryRow;

struct FeedbackBundle {
    QString version;
    QString build;
    QString system;
    QString model;
    std::uint64_t memoryBytes = 0;
    QString models;
    std::optional<ImportCounts> counts;
    QStringList failures;
    std::optional<QString> document;
    std::optional<FeedbackContext> context;
    bool operator==(const FeedbackBundle&) const = default;

    // The parts that need neither the library nor the disk: versions, memory and the model files.
    static FeedbackBundle collect(const ModelsModel& models);
    // Library work: the counts and the latest ten failures, scrubbed; each left empty when its read fails.
    static void readLibrary(FeedbackBundle& bundle, ImportStore& store);

    QString text() const;

    static QString documentLine(const LibraryRow& row);
    // Every file path in a free text becomes "<path>".
    static QString scrubPaths(const QString& text);
    // The paths, then the file's name with and without its extension, as "<document>".
    static QString scrubFailure(const QString& reason, const QString& name);
    static QString modelsSummary(const ModelsModel& models);
    static QString packTitles(const QStringList& packs);
    // The system's name from os-release, the physical memory.
    static QString systemLine(const QString& osRelease = QStringLiteral("/etc/os-release"));
    // The firmware's product name, or where it gives none the processor's.
    static QString hardwareModel(const QString& productName = QStringLiteral("/sys/class/dmi/id/product_name"),
                                 const QString& cpuInfo = QStringLiteral("/proc/cpuinfo"));

    // "mailto:" to the support address, subject and body percent-encoded over the unreserved set.
    static std::optional<QUrl> mailURL(const QString& subject, const QString& body);
    static QByteArray percentEncoded(const QString& text);
};

} // namespace qor
