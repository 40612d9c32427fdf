#pragma once

// The head of the documents page: the search field that filters as one types, the filter bar
// (the count, the filter chips and the view menus), the note when only word matches could be
// shown, and the import message line. Everything it changes, it changes in the model.

#include <QLineEdit>
#include <QWidget>
#include <functional>

class QLabel;
class QToolButton;

namespace qor {

class DocumentsViewMenus;
class FilterChip;
class ImportQueueModel;

// The search field's keys: Escape clears, then leaves; Return and Down go to the list.
class DocumentsSearchField : public QLineEdit {
    Q_OBJECT
public:
    explicit DocumentsSearchField(QWidget* parent = nullptr);
signals:
    void toList();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

class DocumentsHeader : public QWidget {
    Q_OBJECT
public:
    DocumentsHeader(ImportQueueModel* model, bool compact, QWidget* parent = nullptr);
    DocumentsSearchField* searchField() const { return search; }
    QLabel* countLabel() const { return count; }
    QWidget* filterBar() const { return bar; }
    FilterChip* chip(const QString& identifier) const;
    DocumentsViewMenus* viewMenus() const { return viewMenu; }
    bool stacked() const { return isStacked; }
    // As LibraryRows::setFollowing: a hidden page's header catches up when shown.
    void setFollowing(bool on);

signals:
    void toList();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();
    void arrange();

    ImportQueueModel* model;
    bool compact;
    bool following = true;
    bool stale = false;
    QWidget* searchRow;
    DocumentsSearchField* search;
    QToolButton* clearSearch;
    QWidget* bar;
    QLabel* count;
    std::vector<FilterChip*> chips;
    DocumentsViewMenus* viewMenu;
    QLabel* note;
    bool isStacked = false;
};

} // namespace qor
