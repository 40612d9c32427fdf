#pragma once

// Home's three figures over the import queue model: the documents in the library, the bills and
// deadlines due within a week, and the documents waiting for the person's review.

#include <QDate>
#include <QWidget>

class QHBoxLayout;

namespace qor {

class ImportQueueModel;

class HomeStats : public QWidget {
    Q_OBJECT
public:
    struct Figures {
        qint64 documents = 0;
        qint64 dueThisWeek = 0;
        qint64 waiting = 0;
        bool operator==(const Figures&) const = default;
    };
    HomeStats(ImportQueueModel* model, QWidget* parent = nullptr);
    // Saved documents; saved documents due from today to six days ahead; failed documents.
    static Figures figures(const ImportQueueModel& model, const QDate& today);
    const Figures& shown() const { return current; }

private:
    void follow();

    ImportQueueModel* model;
    QHBoxLayout* row;
    Figures current;
    bool built = false;
};

} // namespace qor
