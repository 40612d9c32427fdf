#pragma once

// The mail drop page's zone: the drop zone with the ".eml" chooser's words, which shows the log's
// progress while e-mails are being added.

#include "upload/DropZone.h"

#include <cstddef>
#include <optional>
#include <utility>

class QLabel;

namespace qor {

class QorProgressBar;
class Spinner;

// "Adding emails…" while there is no progress or one e-mail, else "Reading email 2 of 5…".
QString intakeProgressText(const std::optional<std::pair<std::size_t, std::size_t>>& progress);
bool intakeProgressHasBar(const std::optional<std::pair<std::size_t, std::size_t>>& progress);

class IntakeDropZone : public DropZone {
    Q_OBJECT
public:
    explicit IntakeDropZone(QWidget* parent = nullptr);

    // Busy while the log works: the progress instead of the idle words, no clicks.
    void setBusy(bool busy, const std::optional<std::pair<std::size_t, std::size_t>>& progress);
    QString busyText() const;

protected:
    bool showsWords() const override { return !busy; }
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeBusy();

    bool busy = false;
    QWidget* busyRow;
    Spinner* spinner;
    QorProgressBar* bar;
    QLabel* busyLabel;
};

} // namespace qor
