#pragma once

// The mail drop page's zone: one dashed button across the page that opens the ".eml" chooser. It
// lights while the pointer is over it or e-mails are dragged over the page (with a wider outline
// when colour alone shouldn't tell), and shows the log's progress while e-mails are being added.

#include <QAbstractButton>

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

class IntakeDropZone : public QAbstractButton {
    Q_OBJECT
public:
    explicit IntakeDropZone(QWidget* parent = nullptr);

    void setTargeted(bool on);
    void setWithoutColor(bool on);
    // Busy while the log works: the progress instead of the idle words, no clicks.
    void setBusy(bool busy, const std::optional<std::pair<std::size_t, std::size_t>>& progress);
    bool active() const { return hovering || targeted; }
    int outlineWidth() const { return active() && withoutColor ? 4 : 2; }
    QString busyText() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeBusy();

    bool hovering = false;
    bool targeted = false;
    bool withoutColor = false;
    bool busy = false;
    QWidget* busyRow;
    Spinner* spinner;
    QorProgressBar* bar;
    QLabel* busyLabel;
};

} // namespace qor
