#pragma once

// The info tab of a document's page: everything the library holds about one document in titled
// sections (why reading failed, identity, the document date, pages read with gaps, figures to
// check, the summary with the correctable payee and total, key numbers, transactions, line items,
// payments, matched statement lines, the read fields by type and the document's history), and the
// changes a person makes there. Each change runs through the page's edit action on the task
// layer; a change that succeeded registers one undo step with the window's undo stack. GUI thread.

#include "infopane/DocumentInfoCorrections.h"

#include <store/documents/DocumentDetail.h>
#include <custody/CustodySteps.h>
#include <money/TransactionCategory.h>

#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QDateEdit;
class QLabel;
class QVBoxLayout;

namespace qor {

class CustodyTimeline;

class ImportStore;
class InfoSection;

class DocumentInfoView : public QWidget {
    Q_OBJECT
public:
    using Change = std::function<void(ImportStore&)>;
    struct Hooks {
        // Runs one change of the library off the GUI thread; a failure is shown under the title,
        // and after a success `succeeded` runs and the page reads the document again.
        std::function<void(const QString& title, Change change, std::function<void()> succeeded)> edit;
        // Opens another document; none offers no links.
        std::function<void(std::int64_t)> open;
    };

    explicit DocumentInfoView(Hooks hooks, QWidget* parent = nullptr);

    // Builds the sections again when the document read differs from the one shown.
    void setDetail(const DocumentDetail& detail);
    const std::optional<DocumentDetail>& detail() const { return shown; }

    std::optional<InfoEdit> editing() const { return edit; }
    void setEditing(std::optional<InfoEdit> next);

    void beginDateEdit();
    void saveDate();
    void removeDate();
    void cancelDateEdit();
    void applyDate(const std::optional<std::string>& day);
    void hideChecks();
    void saveCorrection(CardField field, const std::optional<SQLValue>& value);
    void changeCategory(std::int64_t ord, const std::optional<std::string>& category);
    void exportFile(const QString& path, const std::string& bytes);

    // The undo of a date change: the earlier text back, as the person's date only when it was one.
    // Without knowing whether it was one, the undo refuses rather than guess.
    static Change dateUndo(std::int64_t id, const std::optional<std::string>& earlier,
                           const std::optional<bool>& hadUserDate);
    // The card's date, else the row's.
    static std::optional<std::string> sourceDate(const DocumentDetail& detail);

    QDateEdit* dateField() const { return dateEditor; }
    int exportCount() const { return exports; }
    // The sections shown, by title.
    QStringList sectionTitles() const;
    InfoSection* section(const QString& title) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void addSections();
    QWidget* dateLine();
    QWidget* correctionRow(CardField field);
    void loadCategories();
    // The chain of custody follows the document and the custody rows and exports it has.
    void showTimeline();
    void refreshDateLine();
    InfoSection* itemsSectionFor(const DocumentCard& card);
    // Puts fresh where current stands (at the end when there is none) and lets current go.
    void replace(InfoSection*& current, InfoSection* fresh);
    void syncEditors();
    void change(const QString& title, Change change, const QString& undoName, Change undo);
    std::int64_t id() const { return shown ? shown->row.id : 0; }

    Hooks hooks;
    std::optional<DocumentDetail> shown;
    std::string shownKey;
    std::optional<InfoEdit> edit;
    QDate day;
    int exports = 0;
    std::vector<TransactionCategory> categories;
    QVBoxLayout* column;
    QWidget* content = nullptr;
    QDateEdit* dateEditor = nullptr;
    QWidget* dateSlot = nullptr;
    InfoSection* itemsSection = nullptr;
    CustodyTimeline* timeline;
    QObject categoryLoads;
};

} // namespace qor
