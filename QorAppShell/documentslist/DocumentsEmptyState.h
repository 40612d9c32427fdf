#pragma once

// What the documents page shows when the list has no rows: an empty library offers an import and
// the sample documents; a search or the filters that leave nothing offer the way back.

#include <QWidget>
#include <functional>

class QBoxLayout;
class QLabel;
class QPushButton;

namespace qor {

class DocumentsEmptyState : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> resetFilters;
        std::function<void()> upload;
        std::function<void()> addSamples;
    };
    explicit DocumentsEmptyState(Actions actions, QWidget* parent = nullptr);
    // filtered: a search or a filter is on; filtersActive: a filter is among them.
    void show(const QString& query, bool filtered, bool filtersActive, bool adding);
    QLabel* title() const { return heading; }
    QPushButton* clearButton() const { return clear; }
    QPushButton* samplesButton() const { return samples; }
    QPushButton* importButton() const { return importing; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Side by side where they fit, else one above the other, so that no button is cut.
    void arrangeButtons();

    Actions actions;
    QLabel* symbol;
    QLabel* heading;
    QLabel* detail;
    QPushButton* clear;
    QPushButton* importing;
    QPushButton* samples;
    QBoxLayout* buttons;
    QString shownSymbol;
};

} // namespace qor
