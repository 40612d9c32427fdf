#pragma once

#include "controls/Banner.h"
#include "states/StatusStrip.h"

class QCheckBox;
class QGridLayout;
class QLineEdit;

#include <functional>
#include <optional>

namespace qor {

// The notice above a document the import flagged as a possible copy.
class CopyBanner : public Banner {
    Q_OBJECT
public:
    struct Texts {
        QString title;
        std::optional<QString> detail;
        QString deleteHelp;
    };
    static Texts texts(const std::optional<QString>& duplicateName, const std::optional<QString>& duplicateReason);

    CopyBanner(qint64 id, const std::optional<QString>& duplicateName, const std::optional<QString>& duplicateReason,
               std::function<void()> keepBoth, std::function<void()> deleteCopy, QWidget* parent = nullptr);

    // Hands the pair to the duplicates page of the main window.
    void compare();
    // The document the duplicates page should compare when it next loads; taken by that page.
    static std::optional<qint64>& pendingCompare();

private:
    qint64 documentId;
};

// Tells that a copy was saved outside the library and offers to show it.
class SavedCopyStrip : public StatusStrip {
    Q_OBJECT
public:
    SavedCopyStrip(const QString& path, std::function<void()> dismiss, QWidget* parent = nullptr);
};

// Tells that an item was made from sources that changed since, and offers to make it again.
class SourcesChangedLine : public QWidget {
    Q_OBJECT
public:
    explicit SourcesChangedLine(std::function<void()> remake, QWidget* parent = nullptr);
};

// A check box whose wrapping label toggles it too.
class CheckRow : public QWidget {
    Q_OBJECT
public:
    CheckRow(const QString& title, bool on, QWidget* parent = nullptr);
    bool isOn() const { return state; }
    void setOn(bool on);
signals:
    void toggled(bool on);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    bool state;
    QCheckBox* box;
};

// Two groups of filter controls on one line when they fit, on two when they do not.
class FilterRow : public QWidget {
    Q_OBJECT
public:
    FilterRow(QWidget* first, QWidget* rest, QWidget* parent = nullptr);
    bool isTwoLines() const { return twoLines; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange(int width);
    QWidget* first;
    QWidget* rest;
    QGridLayout* grid;
    bool twoLines = false;
};

// Makes a search field the target of the window's Find command.
void findTarget(QLineEdit* field);

// While enabled, Ctrl+A and Edit > Select All run the page's action instead of selecting text.
void selectAllScope(QWidget* content, std::function<bool()> enabled, std::function<void()> action);
// The menu's Select All: runs the scope around the focused widget; false when none is enabled.
bool runSelectAllScope(QWidget* focus);
// Whether a scope around the focused widget is enabled.
bool selectAllScopeOn(QWidget* focus);

} // namespace qor
