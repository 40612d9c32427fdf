#pragma once

// Deciding many pending pairs at once: the sure matches (names at least 92% alike) reviewed in a
// sheet and merged, every pair at least as alike as one threshold merged, every pair at most as
// alike as another kept separate. The bar only chooses the pairs; the page stores the decisions.

#include <entities/EntityMatch.h>

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <set>

class QLabel;
class QPushButton;
class QSlider;
class QVBoxLayout;

namespace qor {

class EntityBulkToolbar : public QWidget {
    Q_OBJECT
public:
    using Apply = std::function<void(const std::vector<EntitySuggestion>&, bool)>;
    EntityBulkToolbar(std::vector<EntitySuggestion> pending, Apply apply, QWidget* parent = nullptr);

    void setPending(std::vector<EntitySuggestion> pending);
    double accept() const { return accept_; }
    double reject() const { return reject_; }
    void setAccept(double value);
    void setReject(double value);
    void setMore(bool more);
    QPushButton* sureButton() const { return sure_; }
    QPushButton* mergeButton() const { return merge_; }
    QPushButton* separateButton() const { return separate_; }
    QDialog* sheet() const { return sheet_; }
    // Presents the sure matches sheet.
    void review();

    // v × 100 rounded, halves away from zero.
    static long wholePercent(double value);
    // "Merge 1 Sure Match…", "Merge 3 Sure Matches…".
    static QString sureTitle(qint64 count);
    static std::vector<EntitySuggestion> sure(const std::vector<EntitySuggestion>& pending);
    static std::vector<EntitySuggestion> atLeast(const std::vector<EntitySuggestion>& pending, double threshold);
    static std::vector<EntitySuggestion> atMost(const std::vector<EntitySuggestion>& pending, double threshold);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    std::vector<EntitySuggestion> pending_;
    Apply apply_;
    double accept_ = 0.92;
    double reject_ = 0.65;
    bool more_ = false;
    QPushButton* sure_;
    QPushButton* moreButton;
    QWidget* options;
    QSlider* acceptSlider;
    QSlider* rejectSlider;
    QLabel* acceptText;
    QLabel* rejectText;
    QPushButton* merge_;
    QPushButton* separate_;
    QPointer<QDialog> sheet_;
};

// The sheet of sure pairs, each ticked until the person unticks it.
class EntitySureSheet : public QDialog {
    Q_OBJECT
public:
    EntitySureSheet(std::vector<EntitySuggestion> pairs,
                    std::function<void(const std::vector<EntitySuggestion>&)> merge, QWidget* parent = nullptr);
    std::vector<EntitySuggestion> ticked() const;
    void setTicked(const std::string& id, bool on);
    QPushButton* allButton() const { return all_; }
    QPushButton* mergeButton() const { return merge_; }

private:
    void refresh();

    std::vector<EntitySuggestion> pairs_;
    std::set<std::string> unticked;
    std::vector<std::function<void()>> repaints;
    QPushButton* all_;
    QPushButton* merge_;
};

} // namespace qor
