#pragma once

// The "AI Insights" card: for the period its page chose, the notes the language model wrote whose
// every figure agrees with the period's facts, the transactions behind a note, and the buttons that
// make, stop and refresh them. It keeps no notes of its own: the shared insight cache does, under
// the facts the page hands in, so the dashboard and the reports page show the same notes.

#include "states/EmptyState.h"
#include "controls/QorCard.h"

#include <studio/LedgerInsights.h>

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QPushButton;

namespace qor {

class InsightCache;
struct LibraryActions;

class LedgerInsightsCard : public QorCard {
    Q_OBJECT
public:
    static const QString waitingText; // another period's make runs
    static const QString readingText; // the period's transactions are read for its facts

    LedgerInsightsCard(std::vector<InsightFact> facts, std::function<void(std::int64_t)> open,
                       QWidget* parent = nullptr);

    const std::vector<InsightFact>& facts() const { return facts_; }
    // Another period chosen: the card shows what the cache holds for its facts at once.
    void setFacts(std::vector<InsightFact> facts);
    // The period's facts are being worked out from its transactions: the card says so, and offers
    // nothing, until setFacts gives them.
    void awaitFacts();
    bool awaitingFacts() const { return awaiting; }

    // Why no make can start now, or none.
    std::optional<QString> blockedReason() const;
    std::optional<EmptyState::Action> emptyAction() const;
    void openModelSettings();

    // The position of the note whose transactions are listed.
    std::optional<int> shown() const { return shown_; }
    void toggleTransactions(int note);

    // The header's button: Stop while these facts are being made, Refresh once notes exist.
    QPushButton* headerButton() const { return button; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    // Facts with no notes, not being made and not failed: the content any such facts show.
    bool bare(const std::vector<InsightFact>& facts) const;
    std::optional<LibraryActions> library() const;
    QWidget* header(QWidget* parent);
    QWidget* bodyView(QWidget* parent);
    QWidget* noteView(const Insight& note, int position, QWidget* parent);

    std::vector<InsightFact> facts_;
    std::function<void(std::int64_t)> open;
    InsightCache& cache;
    std::optional<int> shown_;
    QWidget* content_ = nullptr;
    QPushButton* button = nullptr;
    bool failureOnScreen = false;
    bool awaiting = false;
    bool rebuilding = false;
    bool rebuildAgain = false;
};

} // namespace qor
