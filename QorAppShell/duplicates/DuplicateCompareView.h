#pragma once

// The sheet in which a flagged document is compared with the one it matched: both in linked panes
// or flipping in one spot, stepping through the pairs, and the three decisions, which it hands back
// to its caller. It writes nothing itself. The pair loads on the library lane; the latest load wins.

#include "duplicates/ComparePanes.h"

#include <store/documents/LibraryRow.h>

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;
class QStackedLayout;
class QUndoStack;

namespace qor {

class PdfController;
class ToneLabel;

class DuplicateCompareView : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        std::shared_ptr<ImportStore> store;
        LibraryRow newRow;
        LibraryRow existing;
        std::function<void()> keepNew;
        std::function<void()> keepExisting;
        std::function<void(QUndoStack*)> keepBoth;
        std::function<void(int)> step;
        std::optional<std::pair<int, int>> position; // index from 0, count
        std::function<void()> close;
        std::optional<LibraryRow> kept;
        std::function<void()> undoKeep;
        bool deleting = false;
        QUndoStack* undoManager = nullptr;
    };
    enum class State { loading, failed, loaded };

    explicit DuplicateCompareView(QWidget* parent = nullptr);
    void setInputs(Inputs inputs);
    void reload();

    State state() const { return state_; }
    ComparePanes* panes() const { return panes_; }
    PdfController* left() const { return left_; }
    PdfController* right() const { return right_; }
    bool flip() const { return flip_; }
    void setFlip(bool on);
    QString pairText() const;
    QPushButton* previous() const { return previous_; }
    QPushButton* next() const { return next_; }
    QPushButton* button(const QString& title) const;
    // The File menu's keep items while no deletion waits, in order.
    QStringList fileItems() const;
    QString viewItem() const { return flip_ ? QStringLiteral("Stop Flip") : QStringLiteral("Flip"); }

signals:
    void loaded();

private:
    void load();
    void refresh();

    Inputs in;
    QString loadKey;
    int reloads = 0;
    State state_ = State::loading;
    bool flip_ = false;
    PdfController* left_ = nullptr;
    PdfController* right_ = nullptr;
    ComparePanes* panes_ = nullptr;
    QStackedLayout* content;
    QWidget* loading;
    QWidget* failure = nullptr;
    ToneLabel* names;
    QCheckBox* flipSwitch;
    ToneLabel* position;
    QPushButton* previous_;
    QPushButton* next_;
    QWidget* keptNote;
    ToneLabel* keptText;
    QPushButton* closeButton;
};

} // namespace qor
