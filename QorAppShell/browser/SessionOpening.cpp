/*
 * Prepares what a browser session needs from the rest of the application and makes it. The hooks
 * built here are called by the session later: steps and imports are queued on the library lane,
 * while a file's origin is set directly in the call. Opening runs in two stages, the keyring check
 * on the task layer and then, only if it passed, the session itself, so a failure at either stage
 * reaches the caller as a null session with a message.
 */
#include "browser/SessionOpening.h"

#include "appcore/AppTasks.h"
#include "browser/SiteProfiles.h"
#include "mail/StagingFolders.h"

#include <custody/KeyedDigest.h>
#include <intake/ImportIntake.h>
#include <store/ImportStore.h>
#include <store/records/TriggerSiteStore.h>
#include <custody/Custody.h>

#include <QPointer>

namespace qor {

namespace fs = std::filesystem;

// The host is lower-cased before it is digested, so "Bank.Example" and "bank.example" give the
// same origin under one key. An empty host counts as none.
std::string browserOrigin(const std::optional<std::string>& host, const SymmetricKey* custodyKey) {
    if (!host || host->empty() || !custodyKey) return "browser";
    return "browser:" + keyedDigestHex(QString::fromStdString(*host).toLower().toStdString(), *custodyKey);
}

AgentSessionHooks libraryHooks(const std::string& title, std::optional<std::int64_t> site, QObject* context,
                               std::function<std::shared_ptr<const SymmetricKey>()> custodyKey) {
    // Read and written on the library lane only, one step after another.
    auto run = std::make_shared<std::optional<std::int64_t>>();
    AgentSessionHooks hooks;
    // Copies of this hook share one run through the pointer. It is empty until the first step
    // starts a run, and later steps add to that same one.
    hooks.storeStep = [title, site, context, run](const TriggerStep& step, const std::string& by) {
        AppTasks::shared().library(
            context,
            [title, site, run, step, by](ImportStore& store) {
                // A run that couldn't start is tried again at the next step; a step that couldn't be
                // stored brings no custody event.
                if (!*run) *run = store.triggers().startTriggerRun(site, title);
                store.triggers().addTriggerStep(step, **run);
                if (step.kind == TriggerStep::Kind::navigation) return;
                // The digest is added only for a step that has one; other events carry just the
                // kind and who drove.
                CustodyEvent event{"fetch_step", std::nullopt, {{"kind", rawValue(step.kind)}, {"by", by}}, {}};
                if (step.sha256) event.data["sha256"] = *step.sha256;
                // A custody event that can't be appended is let go, and the step stored above
                // stays.
                try {
                    store.appendCustody({event});
                } catch (const std::exception&) {}
            },
            [](const Outcome<Done>&) {});
    };
    // The key is asked for anew with each file, so a library locked since the last one gives plain
    // "browser". So does a source without a host, such as a data: address. An international host
    // is digested in its ASCII form: "bücher.example" as "xn--bcher-kva.example".
    hooks.fileOrigin = [custodyKey](const fs::path& file, const std::optional<QUrl>& source) {
        const auto key = custodyKey ? custodyKey() : nullptr;
        std::optional<std::string> host;
        if (source && !source->host().isEmpty()) host = source->host(QUrl::FullyEncoded).toStdString();
        ImportIntake::setOrigin({{"origin", browserOrigin(host, key.get())}}, file);
    };
    hooks.importFiles = [context](const std::vector<fs::path>& files) {
        // The staged files are discarded in the answer, whether the intake succeeded or failed,
        // and not before, as the intake still reads them.
        AppTasks::shared().library(
            context, [files](ImportStore& store) { ImportIntake::intake(files, store, "browser"); },
            [files](const Outcome<Done>&) { discardStagedFiles(files); });
    };
    return hooks;
}

void openAgentSession(QObject* owner, SessionRequest request,
                      std::function<void(std::unique_ptr<AgentSession>, QString)> opened) {
    auto shared = std::make_shared<SessionRequest>(std::move(request));
    AppTasks::shared().compute(
        owner, [] { requireBrowserKeyring(); },
        [shared, opened = std::move(opened)](const Outcome<Done>& checked) {
            // A failed check is told with one fixed message whatever its cause; an error from
            // making the session below is told in its own words.
            if (!checked.ok()) return opened(nullptr, QString::fromUtf8(noKeyringMessage));
            try {
                opened(std::make_unique<AgentSession>(shared->title, shared->site, shared->start, shared->hooks,
                                                      shared->launch),
                       {});
            } catch (const std::exception& error) {
                opened(nullptr, QString::fromUtf8(error.what()));
            }
        });
}

void forgetSignInsLater(QObject* owner, std::optional<std::string> host, std::function<void()> done) {
    // The host is copied into the work, which runs after this call has returned. `done` may be
    // empty, and it is called without regard to how the work ended.
    AppTasks::shared().compute(
        owner,
        [host] {
            if (host)
                forgetSignIns(*host);
            else
                forgetSiteSignIns();
        },
        [done = std::move(done)](const Outcome<Done>&) {
            if (done) done();
        });
}

} // namespace qor
