#pragma once

// The sources under an answer, one row per cited source, and the card a row opens below itself:
// the cited passage, looked up in the library off the GUI thread, with "View Document", which
// opens the document at the page that holds the passage.

#include <records/AnswerRecords.h>

#include <QFrame>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace qor {

class ChatModel;

class CitationCard : public QFrame {
    Q_OBJECT
public:
    CitationCard(Citation citation, const QString& question, std::function<void(std::int64_t)> open,
                 QWidget* parent = nullptr);

    // The passage on one line with single spaces, cut before the last word within 150 characters;
    // a passage read from Markdown shows its text without the marks (plainLine).
    static QString passageText(const QString& passage);
    static QString plainLine(const QString& line);

    bool looked() const { return lookedUp; }
    bool found() const { return page.has_value(); }
    const std::optional<QString>& passage() const { return text; }
    void viewDocument();

signals:
    void opened();

private:
    struct Looked {
        std::optional<QString> passage;
        std::optional<std::int64_t> page;
        std::optional<QString> find;
    };
    void show(Looked looked);

    Citation citation;
    std::function<void(std::int64_t)> open;
    bool lookedUp = false;
    std::optional<QString> text;
    std::optional<std::int64_t> page;
    std::optional<QString> find;
    QLabel* passageLabel;
    QLabel* note;
    QPushButton* view = nullptr;
};

class SourceList : public QWidget {
    Q_OBJECT
public:
    SourceList(std::vector<Citation> citations, QString question, std::function<void(std::int64_t)> open,
               QWidget* parent = nullptr);

    // "Source 2: Totals in Lease.pdf"; an unnamed source reads "a document".
    static QString sourceLabel(const Citation& citation);
    // The name, then " — " and the section when there is one.
    static QString rowText(const Citation& citation);

    // Opens the card of that source, or closes it when it is the one open.
    void toggleCard(std::int64_t number);
    std::optional<std::int64_t> shown() const { return open_; }
    CitationCard* card() const { return card_; }

private:
    void closeCard();

    std::vector<Citation> citations;
    QString question;
    std::function<void(std::int64_t)> openDocument;
    QVBoxLayout* rows;
    std::optional<std::int64_t> open_;
    CitationCard* card_ = nullptr;
    QBoxLayout* cardRow = nullptr;
};

} // namespace qor
