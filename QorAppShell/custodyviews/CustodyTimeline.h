#pragma once

// The "Chain of custody" section of a document's info pane: every custody event recorded about the
// document, oldest first, in plain sentences; the time-stamp covering its newest event; and whether
// the library's history passed its check. Reads run on the library lane; the newest load wins.

#include <custody/CustodyAnchor.h>
#include <custody/CustodySteps.h>

#include <QObject>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace qor {

class CustodyTimeline : public QWidget {
    Q_OBJECT
public:
    enum class State { loading, loaded, failed };
    struct Data {
        std::vector<CustodyStep> steps;
        std::optional<CustodyAnchor> anchor;
        std::optional<QString> problem;
    };

    // The custody problem the vault session holds for the open library; an empty text is none.
    // Set once by whoever owns the session; unset, there is none.
    static void setSessionProblem(std::function<QString()> problem);
    static QString sessionProblem();

    explicit CustodyTimeline(QWidget* parent = nullptr);

    // Shows the document; a new version of the same one reloads it and keeps what is on screen
    // until the new rows replace it.
    void showDocument(std::int64_t documentID, std::int64_t version);
    void tryAgain();
    void setExpanded(bool open);

    State state() const { return current; }
    bool expanded() const { return open; }
    const std::optional<Data>& data() const { return loaded; }
    std::optional<std::int64_t> shownDocument() const { return document; }

signals:
    // A load has ended, loaded or failed.
    void settled();

private:
    void load();
    void redraw();
    QWidget* headerButton();
    QWidget* eventList();

    QVBoxLayout* column;
    State current = State::loading;
    bool open = false;
    std::optional<std::int64_t> document;
    std::int64_t version = 0;
    std::optional<Data> loaded;
    QString failure;
    QObject loads;
};

} // namespace qor
