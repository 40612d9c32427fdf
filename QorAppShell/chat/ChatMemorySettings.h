#pragma once

// The memory section of the settings: the switch "Use memory in Chat" and the notes that chat
// remembered with the person's approval, each editable in place and deletable. Off, answers propose
// nothing to remember and are given no remembered notes. The notes live in the library, so while it
// is locked the list gives way to a short explanation.

#include <records/Notebook.h>

#include <QWidget>

#include <functional>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace qor {

class ImportStore;

class ChatMemorySettings : public QWidget {
    Q_OBJECT
public:
    explicit ChatMemorySettings(QWidget* parent = nullptr);

    void load();
    void save(std::int64_t id, const QString& text);
    void remove(std::int64_t id);
    const std::vector<Memory>& notes() const { return memories; }
    QString statusText() const;
    QString problemText() const;

private:
    void change(std::function<void(ImportStore&)> write);
    void showNotes(std::vector<Memory> loaded);

    std::vector<Memory> memories;
    bool loading = false;
    QLabel* status;
    QWidget* list;
    QVBoxLayout* rows;
    QLabel* problem;
};

} // namespace qor
