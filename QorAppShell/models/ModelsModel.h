#pragma once

// The one GUI-thread state of the AI model files: which packs of the mode in force are missing,
// the download's size and progress, the last check and what it found, and the last failure as one
// line of text. The views follow changed() and start its operations; none of them throws or waits:
// the work runs on the task layer and each operation's then runs on the GUI thread once it is over.
// Reading, questions and the pages all go by ready(). Files that a person or a copy puts into the
// Models folder, or takes out, are noticed there: the last one arriving starts the check.

#include <QorInference/DirectDownload.h>

#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

class QFileSystemWatcher;
class QTimer;

namespace qor {

// What ModelsModel asks of the model files. missing and availableSpace are path and disk-size
// queries answered at once on the GUI thread; the others run on a task thread.
class ModelFilesBackend {
public:
    virtual ~ModelFilesBackend() = default;
    virtual std::vector<std::string> missing(const std::vector<std::string>& packs) const = 0;
    virtual std::int64_t availableSpace() const = 0;
    virtual std::int64_t downloadSize(const std::vector<std::string>& packs, std::stop_token stop) const = 0;
    // progress is called from the backend's own threads.
    virtual void download(const std::vector<std::string>& packs, const DownloadProgress& progress,
                          std::stop_token stop) const = 0;
    virtual void remove(const std::vector<std::string>& packs) const = 0;
    virtual std::vector<std::string> damagedPacks(const std::vector<std::string>& packs) const = 0;
    // The folder the files live in, watched for files that come and go; none when there is none.
    virtual std::filesystem::path folder() const { return {}; }
    // Whether this build can download packs at all.
    virtual bool canDownload() const { return true; }
    // The packs, in the given order, with a file whose digest this build does not know: a check
    // cannot prove them.
    virtual std::vector<std::string> unpinned(const std::vector<std::string>&) const { return {}; }

    // The model store and verifier of this computer.
    static std::shared_ptr<const ModelFilesBackend> system();
};

class ModelsModel : public QObject {
    Q_OBJECT
public:
    using Then = std::function<void()>;

    static inline const QString agreedKey = QStringLiteral("modelsDownloadAgreed");

    static ModelsModel& shared();
    explicit ModelsModel(std::shared_ptr<const ModelFilesBackend> backend, QObject* parent = nullptr);

    const QStringList& missing() const { return missingPacks; }
    std::optional<std::int64_t> downloadBytes() const { return bytes; }
    std::optional<double> progress() const { return fraction; }
    const std::optional<QString>& problem() const { return problemText; }
    const QStringList& damaged() const { return damagedPacks; }
    bool checked() const { return checkedFlag; }
    bool checking() const { return checkingFlag; }
    bool outdated() const { return outdatedFlag; }
    bool startFailed() const { return startFailedFlag; }
    bool ready() const { return missingPacks.isEmpty() && checkedFlag && damagedPacks.isEmpty(); }
    // Whether this build downloads the packs; without, a person puts the files into the folder.
    bool canDownload() const { return backend->canDownload(); }
    // The packs of the mode in force that a check cannot prove: it passes them unread.
    QStringList unpinned() const;
    // As the last look at the folder found them: the files of the missing packs that are not there
    // (a pack without files by its name), and the folder.
    const QStringList& missingFiles() const { return absentFiles; }
    const QString& folder() const { return folderPath; }
    // The folder as a person reads it, the home folder written "~".
    QString shownFolder() const;
    // What to do about the missing files, naming them and the folder; empty while none is known.
    QString missingText() const;
    static QString missingText(const QStringList& files, const QString& folder, bool downloads);

    // The packs of the mode in force now.
    static std::vector<std::string> modelSet();
    const ModelFilesBackend& files() const { return *backend; }

    void refresh();
    void check(bool force, Then then = {});
    void loadSize(Then then = {});
    std::optional<QString> spaceProblem() const;
    static QString spaceMessage(std::int64_t bytes);
    void download(Then onReady = {}, Then then = {});
    void resumeIfAgreed(Then then = {});
    void repair(Then then = {});
    static QString outdatedMessage();
    // From any thread: the latest fraction reaches progress on the GUI thread; reports that come
    // faster than the GUI thread takes them are folded into the newest.
    void reportProgress(double fraction);
    // What the model session heard when the language model last started.
    void modelStarted(bool started);

    // Whether a library is open, for the reading that a check may start; the shell sets it.
    std::function<bool()> libraryOpen;

signals:
    void changed();
    // A check left the files ready while a library is open: its reading may start.
    void readyForReading();

private:
    template <class Value>
    void set(Value& field, Value value);
    void setProblem(std::optional<QString> text) { set(problemText, std::move(text)); }
    void finishDownload(Then onReady, Then then);
    void setMissing(QStringList packs);
    struct Look;
    // Looks at the folder off the GUI thread; take follows with what it found.
    void lookAgain();
    void take(const Look& found, quint64 stamp);

    std::shared_ptr<const ModelFilesBackend> backend;
    QStringList missingPacks;
    std::optional<std::int64_t> bytes;
    std::optional<double> fraction;
    std::optional<QString> problemText;
    QStringList damagedPacks;
    bool checkedFlag = false;
    bool checkingFlag = false;
    bool outdatedFlag = false;
    bool startFailedFlag = false;
    QStringList absentFiles;
    QString folderPath;
    // Moves on whenever missing is set, so that a look begun before tells nothing about the packs.
    quint64 missingStamp = 0;
    std::optional<QString> reportedLook;
    QFileSystemWatcher* watcher = nullptr;
    QTimer* settle = nullptr;
    QObject* looker = nullptr;
    // The newest reported fraction, and whether a delivery of it is on its way.
    std::shared_ptr<std::atomic<double>> reported = std::make_shared<std::atomic<double>>(0);
    std::shared_ptr<std::atomic<bool>> delivering = std::make_shared<std::atomic<bool>>(false);
};

} // namespace qor
