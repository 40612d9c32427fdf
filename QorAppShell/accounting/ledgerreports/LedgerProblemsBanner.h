#pragma once

// The warning above the ledger reports when posted journal entries no longer match the digests the
// history log recorded at posting (or were never recorded). It checks on the task layer when made
// and after every library change; while a check runs the last outcome stays. All well, it is
// hidden and takes no room.

#include <QWidget>
#include <cstdint>
#include <vector>

namespace qor {

class Banner;

class LedgerProblemsBanner : public QWidget {
    Q_OBJECT
public:
    explicit LedgerProblemsBanner(QWidget* parent = nullptr);

    const std::vector<std::int64_t>& problems() const { return listed; }
    bool failed() const { return failing; }
    Banner* banner() const { return shown; }

    // The first ten entries named, "…" after the tenth when there are more, and the advice that
    // fits the accounting area's mode.
    static QString detailText(const std::vector<std::int64_t>& problems, bool simple);

signals:
    void checked();

private:
    void check();
    void display();

    std::vector<std::int64_t> listed;
    bool failing = false;
    Banner* shown = nullptr;
};

} // namespace qor
