#pragma once

// The small modal sheets of the notebook studio: the shared frame (a heading, the sheet's own
// fields, Cancel and one confirm button), the report sheet (a format and instructions) and the
// data-table sheet (a description of rows and columns). The sheets only collect input and hand it
// to their presenter's action; multi-line sheets confirm with Ctrl+Return, so Return types a line
// break.

#include <studio/NotebookStudio.h>

#include <QDialog>

#include <functional>

class QButtonGroup;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace qor {

class NotebookSheet : public QDialog {
    Q_OBJECT
public:
    NotebookSheet(const QString& title, const QString& action, const QString& actionID, bool returnActs, int width,
                  std::function<void()> done, QWidget* parent);
    QVBoxLayout* fields() const { return fieldsLayout; }
    QPushButton* actionButton() const { return confirm; }
    // Runs done, then closes; nothing while the action is disabled.
    void confirmSheet();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool returnActs;
    QVBoxLayout* fieldsLayout;
    QPushButton* confirm;
    std::function<void()> done;
};

class ReportSheet : public NotebookSheet {
    Q_OBJECT
public:
    using Make = std::function<void(NotebookStudio::ReportFormat, const QString& instructions)>;
    ReportSheet(Make make, QWidget* parent);
    void choose(NotebookStudio::ReportFormat format);
    QPlainTextEdit* instructions() const { return text; }
    QLabel* caption() const { return label; }
    static QString formatLabel(NotebookStudio::ReportFormat format);

private:
    void check();
    NotebookStudio::ReportFormat format = NotebookStudio::ReportFormat::briefing;
    QButtonGroup* formats;
    QLabel* label;
    QPlainTextEdit* text;
};

class TableSheet : public NotebookSheet {
    Q_OBJECT
public:
    TableSheet(std::function<void(const QString& description)> make, QWidget* parent);
    QPlainTextEdit* description() const { return text; }

private:
    QPlainTextEdit* text;
};

} // namespace qor
