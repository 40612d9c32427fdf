/*
 * Picks one of five pages of a stack from the model's state. Four model signals lead to follow(),
 * which tests the states in a fixed order, the first match winning, and hands the result to
 * showOnly(). The pages other than the table are wrapped in a padded frame.
 */
#include "documentslist/DocumentsList.h"

#include "appearance/AppStyle.h"
#include "documentslist/DocumentTable.h"
#include "documentslist/DocumentsEmptyState.h"
#include "library/ImportQueueModel.h"
#include "states/QueryError.h"
#include "states/SkeletonRows.h"
#include "states/Spinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace qor {
namespace {

// The stretch keeps the content at the top at its own height. The frame is made without a parent
// and gets one when the stack adds it.
QWidget* padded(QWidget* inner, bool compact) {
    auto* frame = new QWidget;
    auto* column = new QVBoxLayout(frame);
    const int pad = compact ? 12 : 0;
    column->setContentsMargins(pad, pad, pad, pad);
    column->addWidget(inner);
    column->addStretch(1);
    return frame;
}

QWidget* searchingView() {
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("documents.searchingMeaning"));
    view->setMinimumHeight(200);
    auto* row = new QHBoxLayout(view);
    row->addStretch(1);
    row->addWidget(new Spinner(16, view));
    auto* label = new QLabel(QStringLiteral("Searching by meaning\u2026"), view);
    label->setObjectName(QStringLiteral("muted"));
    label->setFont(appFont(14));
    row->addWidget(label);
    row->addStretch(1);
    return view;
}

} // namespace

// The search text is left out on purpose of the result: follow() asks for it separately, so the
// empty state can tell a search from a filter.
bool DocumentsList::filtersActive(const ImportQueueModel& m) {
    return m.duplicatesOnly() || m.missingDateOnly() || m.status() || m.kind() || m.emails() != EmailFilter::all;
}

DocumentsList::DocumentsList(ImportQueueModel* m, DocumentTable* t, DocumentsEmptyState* e, bool compact,
                             QWidget* parent)
    : QStackedWidget(parent), model(m), table(t), empty(e),
      failure(
          new QueryError(std::nullopt, QStringLiteral("Couldn\u2019t read the library"), [m] { m->refresh(true); })),
      skeleton(new SkeletonRows(6)), searching(searchingView()) {
    setObjectName(QStringLiteral("documents.listArea"));
    // The pages must be added in the order of the Shown enum, because showOnly() casts its value
    // to the page index.
    addWidget(padded(failure, compact));
    addWidget(table);
    addWidget(padded(skeleton, compact));
    addWidget(padded(searching, compact));
    addWidget(padded(empty, compact));
    connect(model, &ImportQueueModel::rowsChanged, this, &DocumentsList::follow);
    connect(model, &ImportQueueModel::countsChanged, this, &DocumentsList::follow);
    connect(model, &ImportQueueModel::stateChanged, this, &DocumentsList::follow);
    connect(model, &ImportQueueModel::messageChanged, this, &DocumentsList::follow);
    follow();
}

// Failure comes first, so it hides even rows already loaded. Rows come before loading, so a reload
// keeps the table in view instead of flashing the skeleton.
void DocumentsList::follow() {
    if (model->libraryLoad() == ImportQueueModel::LibraryLoad::failed) {
        failure->setText(QStringLiteral("Couldn\u2019t read the library"), model->message());
        failure->setBusy(false);
        return showOnly(Shown::failure);
    }
    if (!model->rows().empty()) return showOnly(Shown::table);
    if (model->libraryLoad() == ImportQueueModel::LibraryLoad::loading) return showOnly(Shown::skeleton);
    const bool filtered = !model->query().isEmpty() || filtersActive(*model);
    // With no search or filter, a count of 1 or more and no rows means the rows are still to come;
    // calling the library empty would be wrong.
    if (!filtered && model->counts().total() >= 1) return showOnly(Shown::skeleton);
    if (model->searchingByMeaning()) return showOnly(Shown::searching);
    empty->show(model->query(), filtered, filtersActive(*model), model->adding());
    showOnly(Shown::empty);
}

void DocumentsList::showOnly(Shown what) {
    now = what;
    // Focus on the page going away follows to the rows; with a cursor on the first it would open
    // that row's preview, and rows arriving are not the person choosing one.
    table->withoutCursorOnFocus([&] { setCurrentIndex(static_cast<int>(what)); });
}

} // namespace qor

#include "moc_DocumentsList.cpp"
