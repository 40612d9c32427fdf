#pragma once

// The state of the duplicates page and every decision on its pairs: which pairs are pending under
// which filter, the expanded pair, the delete waiting for its confirmation, the kept banner and its
// undo, stepping, and a comparison asked for from elsewhere. Loads and decisions run on the
// library lane; their answers come back on the GUI thread, the newest load winning.

#include <services/PageMessages.h>
#include <store/documents/DocumentStore.h>
#include <store/documents/LibraryRow.h>
#include <store/documents/DuplicateStore.h>

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include <QUndoStack>

namespace qor {

class ImportQueueModel;
class ImportStore;

class DuplicatesModel : public QObject {
    Q_OBJECT
public:
    static inline const QStringList filters = {QStringLiteral("Pending"), QStringLiteral("All"),
                                               QStringLiteral("Kept Both"), QStringLiteral("Deleted")};
    static constexpr qint64 allCollapsed = -1;

    struct Data {
        std::vector<LibraryRow> rows;
        std::vector<DuplicateReview> reviews;
    };
    enum class Load { loading, failed, loaded };
    struct Deleting {
        LibraryRow row;
        bool isNew = false; // the new document of its pair goes, the existing one is kept
    };
    struct Pair {
        const LibraryRow* flagged = nullptr;
        const LibraryRow* existing = nullptr;
    };
    struct Position {
        int index = 0;
        int count = 0;
        friend bool operator==(const Position&, const Position&) = default;
    };

    // The document another view asks to compare; taken by the next load.
    static std::optional<qint64>& pendingCompare();

    DuplicatesModel(ImportQueueModel* model, std::function<void(qint64)> open, QObject* parent = nullptr);

    // The window's undo stack, which a keep-both registers with; none for none.
    void setUndoManager(QUndoStack* stack) { undoStack = stack; }
    QUndoStack* undoManager() const { return undoStack; }
    std::shared_ptr<ImportStore> store() const;
    const std::function<void(qint64)>& open() const { return open_; }

    Load load() const { return load_; }
    const QString& failure() const { return failure_; }
    const Data& data() const { return data_; }
    std::optional<qint64> expanded() const { return expanded_; }
    int resolved() const { return resolved_; }
    std::optional<qint64> focused() const { return focused_; }
    void setFocused(std::optional<qint64> id) { focused_ = id; }
    const std::optional<QString>& problem() const { return problem_; }
    const QString& filter() const { return filter_; }
    void setFilter(const QString& filter);
    const std::optional<Deleting>& deleting() const { return deleting_; }
    const std::optional<LibraryRow>& kept() const { return kept_; }
    bool comparing() const { return comparing_; }
    const std::map<qint64, std::vector<PageElement>>& outlines() const { return outlines_; }
    const QString& lastNotice() const { return notice; }

    std::vector<const LibraryRow*> flaggedRows() const;
    std::vector<const LibraryRow*> pendingRows() const;
    std::vector<const DuplicateReview*> shownReviews() const;
    const LibraryRow* row(qint64 id) const;
    std::optional<qint64> currentID() const;
    std::optional<Pair> pair(std::optional<qint64> id) const;
    std::optional<Position> position() const;
    // The card shown open: the pending row of expanded, else the first; none when all are collapsed.
    const LibraryRow* expandedRow() const;
    // Pending rows plus shown reviews.
    std::size_t listed() const { return pendingRows().size() + shownReviews().size(); }
    bool reviewExists(const DuplicateReview& review) const;

    void reload();
    void retry();
    void keepBoth(const LibraryRow& row, QUndoStack* extra = nullptr);
    void undoKeep(qint64 id, const QString& name);
    void keepNew();
    void keepExisting();
    void keepThisOne(const LibraryRow& other, bool isNew);
    void deleteFocused();
    void cancelDelete() { deleting_.reset(), emit changed(); }
    void confirmDelete();
    void step(int offset);
    void toggle(const LibraryRow& row, bool isExpanded);
    void compare(const LibraryRow& row, bool fromMenu);
    void close();
    // Reads the first-page differences of the expanded pair; the last answer decides.
    void diffExpanded();

    static QString deleteTitle(const std::optional<Deleting>& deleting);
    static QString emptyTitle(const QString& filter);
    QString accessibilityLabel(const LibraryRow& row) const;

signals:
    void changed();
    void announced(const QString& notice);

private:
    using Action = std::function<bool(ImportStore&)>; // false: the store changed nothing
    void startLoad();
    void apply(Data data);
    void perform(const QString& notice, std::optional<LibraryRow> keep, int count, Action action,
                 std::function<void(bool)> after = {});
    void setProblem(const QString& text);
    void followCounts();

    QPointer<ImportQueueModel> model;
    std::function<void(qint64)> open_;
    QPointer<QUndoStack> undoStack;
    QObject* loads;
    QObject* diffs;
    Load load_ = Load::loading;
    QString failure_;
    Data data_;
    std::unordered_map<qint64, std::size_t> byID;
    std::optional<qint64> expanded_;
    int resolved_ = 0;
    std::optional<qint64> focused_;
    bool refocus = false;
    std::optional<QString> problem_;
    // What the documents' states were when the problem came; it goes once one of them moves on.
    std::map<qint64, ImportStatus> problemStates;
    QString filter_ = filters.front();
    std::optional<Deleting> deleting_;
    int attempt = 0;
    int reloads = 0;
    std::optional<LibraryRow> kept_;
    bool comparing_ = false;
    std::map<qint64, std::vector<PageElement>> outlines_;
    QString loadKey;
    QString notice;
};

} // namespace qor
