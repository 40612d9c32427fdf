#pragma once

// Every notebook of the library as cards in a grid or as rows, found by name and ordered by the
// last update or by name. The list reads and writes nothing: the page hands it the notebooks and
// the problem, and carries out what it asks for.

#include <records/Notebook.h>

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace qor {

class Banner;

class NotebookList : public QWidget {
    Q_OBJECT
public:
    enum class Sort { updated, name };
    struct Actions {
        std::function<void()> dismiss;
        std::function<void(std::int64_t)> open;
        std::function<void()> create;
        std::function<void(std::int64_t)> rename;
        // Called once the person confirmed.
        std::function<void(std::int64_t)> remove;
    };

    explicit NotebookList(Actions actions, QWidget* parent = nullptr);
    void show(std::vector<Notebook> notebooks, std::optional<QString> problem);

    void setSearch(const QString& text);
    void setSort(Sort sort);
    void setGrid(bool grid);
    bool grid() const { return grid_; }
    QLineEdit* searchField() const { return search; }
    // Asks before deleting; "Delete" calls the remove action.
    void confirmDelete(const Notebook& notebook);

    // The notebooks on show: those whose name holds the search, case aside, in the chosen order.
    static std::vector<Notebook> visible(const std::vector<Notebook>& notebooks, const QString& search, Sort sort);
    static QString deleteMessage(const Notebook& notebook);

private:
    void rebuild();
    QWidget* card(const Notebook& notebook);
    QWidget* row(const Notebook& notebook);
    QWidget* rowMenu(const Notebook& notebook, QWidget* parent);
    QWidget* emptyPage();

    Actions actions;
    std::vector<Notebook> notebooks;
    std::optional<QString> problem;
    Sort sort_ = Sort::updated;
    bool grid_ = true;

    QWidget* toolbar;
    QLineEdit* search;
    QPushButton* sortButton;
    QPushButton* gridButton;
    QPushButton* listButton;
    Banner* banner = nullptr;
    QVBoxLayout* bannerSlot;
    QWidget* body = nullptr;
    QVBoxLayout* bodySlot;
};

} // namespace qor
