#pragma once

// The records family of the store: the feature pages' own tables (notebooks, todos, mail rules and
// mailboxes, manual events, web-agent recipes and hosts, statement-fetch sites) and the bell's
// notifications. The watched folder is a family of its own (WatchFolderStore.h).

#include "records/AgentRecipe.h"
#include "records/BellNotification.h"
#include "store/core/ImportStatus.h"
#include "records/MailRule.h"
#include "records/ManualEvent.h"
#include "records/Notebook.h"
#include "records/ReadingReceipt.h"
#include "storage/SQLConnection.h"
#include "records/Todo.h"
#include "records/TriggerSite.h"
#include "store/core/StoreCore.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace qor {

class RecordStore {
public:
    explicit RecordStore(StoreCore& core);
    RecordStore(const RecordStore&) = delete;
    RecordStore& operator=(const RecordStore&) = delete;

    // Bell notifications: posts one unless its source key is present; true when a row was added.
    bool notify(BellNotification::Kind kind, const std::string& title, const std::string& body,
                std::optional<std::int64_t> documentID, const std::optional<std::string>& source);
    std::int64_t unreadNotificationCount();
    // At most limit notifications, newest first.
    std::vector<BellNotification> notifications(std::int64_t limit);
    // Marks the unread notification with that id read, or every unread one when none is given.
    void markNotificationsRead(std::optional<std::int64_t> id);
    // Marks read the unread notifications of each key, and of the key followed by "@" and a suffix.
    void markNotificationsRead(const std::vector<std::string>& sources);
    // Moves a row to another key unless a row holds that key already.
    void renameNotificationSource(const std::string& from, const std::string& to);

    // Notebooks: their sources (at most Notebook::maxSources) and the items made with them.
    std::vector<Notebook> notebooks();
    std::int64_t createNotebook(const std::string& name);
    void renameNotebook(std::int64_t notebookID, const std::string& name);
    void deleteNotebook(std::int64_t notebookID);
    void touchNotebook(std::int64_t notebookID);
    std::vector<NotebookSource> notebookSources(std::int64_t notebookID);
    // The number of documents left out for lack of room.
    std::int64_t addNotebookSources(const std::vector<std::int64_t>& documentIDs, std::int64_t notebookID);
    void setNotebookSource(std::int64_t documentID, bool enabled, std::int64_t notebookID);
    void removeNotebookSource(std::int64_t documentID, std::int64_t notebookID);
    // The notebooks that hold every one of the documents.
    std::set<std::int64_t> notebooksHolding(const std::set<std::int64_t>& documentIDs);
    std::vector<NotebookItem> notebookItems(std::int64_t notebookID);
    std::int64_t addNotebookItem(NotebookItem::Kind kind, const std::string& title, const std::string& content,
                                 const std::vector<SourceRead>& reading, std::int64_t notebookID);
    void renameNotebookItem(std::int64_t itemID, const std::string& title);
    void deleteNotebookItem(std::int64_t itemID);
    std::map<std::int64_t, std::string> cardSummaries(const std::set<std::int64_t>& documentIDs);
    // SHA-256 of the notebook's sources and their documents' change times, as hexadecimal.
    static std::string sourcesFingerprint(const SQLConnection& connection, std::int64_t notebookID);

    // Todos and projects. A todo id is never given out twice.
    std::vector<Todo> todos();
    std::int64_t addTodo(const std::string& title, std::optional<std::int64_t> projectID, Todo::Priority priority,
                         const std::optional<std::string>& dueDate, const std::string& detail);
    void updateTodo(const Todo& todo);
    // Deletes the todo with its reminders in the bell.
    void deleteTodo(std::int64_t todoID);
    std::vector<TodoProject> todoProjects();
    std::int64_t createTodoProject(const std::string& name);
    void deleteTodoProject(std::int64_t projectID);

    // Mail rules, in the order they are tried, and mailboxes with their read positions.
    std::vector<MailRule> mailRules();
    std::int64_t addMailRule(MailRule::Kind kind, const std::string& pattern, MailRule::Action action);
    void updateMailRule(std::int64_t ruleID, MailRule::Kind kind, const std::string& pattern, MailRule::Action action);
    void setMailRuleEnabled(std::int64_t ruleID, bool enabled);
    void deleteMailRule(std::int64_t ruleID);
    // Moves the rule at one list position to another; positions outside the list change nothing.
    void moveMailRule(std::int64_t from, std::int64_t to);
    std::vector<MailSource> mailSources();
    std::int64_t addMailSource(const std::string& host, std::int64_t port, const std::string& username,
                               const std::string& mailbox, const std::optional<std::string>& since);
    // Another folder, or a rescan, reads the mailbox again from its date.
    void updateMailSource(std::int64_t sourceID, const std::string& mailbox, const std::optional<std::string>& since,
                          bool rescan);
    void recordMailSync(std::int64_t sourceID, std::int64_t uidValidity, std::int64_t lastUID);
    void recordMailError(std::int64_t sourceID, const std::string& message);
    void deleteMailSource(std::int64_t sourceID);
    // A file of that message under that name (letter case aside) whose document is in the library.
    bool hasMailAttachment(const std::string& messageID, const std::string& attachment);

    // Due events entered by hand.
    std::vector<ManualEvent> manualEvents();
    std::int64_t addManualEvent(const ManualEvent& event);
    // A new day takes the event's states along.
    void updateManualEvent(const ManualEvent& event);
    void deleteManualEvent(std::int64_t eventID);

    // Web-agent recipes, one per host, and the hosts the agent may visit.
    void saveRecipe(const AgentRecipe& recipe);
    void deleteRecipe(const std::string& host);
    std::optional<AgentRecipe> recipe(const std::string& host);
    std::vector<AgentRecipe> fetchRecipes();
    std::vector<std::string> fetchHosts();
    void removeHost(const std::string& host);
    void approveHosts(const std::vector<std::string>& hosts);

    // Statement-fetch sites, their runs and the runs' steps.
    std::vector<TriggerSite> triggerSites();
    std::int64_t addTriggerSite(TriggerSite::Source source, const std::string& title, const std::string& detail,
                                const std::string& url, std::optional<std::int64_t> day, std::optional<double> created);
    void dismissTriggerSite(std::int64_t siteID);
    void restoreTriggerSite(std::int64_t siteID);
    std::int64_t startTriggerRun(std::optional<std::int64_t> siteID, const std::string& title);
    void addTriggerStep(const TriggerStep& step, std::int64_t runID);
    std::vector<TriggerRun> triggerRuns(std::optional<std::int64_t> siteID, std::int64_t limit);
    std::vector<TriggerDownload> triggerDownloads();
    std::optional<std::pair<std::int64_t, ImportStatus>> documentStatus(const std::string& sha256);
    void deleteTriggerRun(std::int64_t runID);
    void clearTriggerHistory();

private:
    StoreCore& core_;
};

} // namespace qor
