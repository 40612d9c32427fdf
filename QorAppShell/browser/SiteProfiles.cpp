#include "browser/SiteProfiles.h"

#include "browser/AgentRules.h"
#include "opening/Library.h"

#include <services/JsonCoding.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <system_error>

namespace qor {

namespace fs = std::filesystem;

fs::path SiteProfiles::root() { return Library::defaultFolder().parent_path() / "Site Profiles"; }

fs::path SiteProfiles::folder(const QUuid& id) {
    Library::makePrivateFolder(root());
    const fs::path profile = root() / id.toString(QUuid::WithoutBraces).toUpper().toStdString();
    Library::makePrivateFolder(profile);
    return profile;
}

std::vector<QUuid> SiteProfiles::identifiers() {
    std::vector<QUuid> out;
    std::error_code error;
    for (fs::directory_iterator it(root(), error), end; !error && it != end; it.increment(error)) {
        const QUuid id = QUuid::fromString(QString::fromStdString(it->path().filename().string()));
        if (!id.isNull() && it->is_directory(error)) out.push_back(id);
    }
    return out;
}

void SiteProfiles::remove(const QUuid& id) {
    std::error_code ignored;
    fs::remove_all(root() / id.toString(QUuid::WithoutBraces).toUpper().toStdString(), ignored);
}

void SiteProfiles::keepOnlySignIns(const fs::path& profile) {
    forgetPages(profile);
    const fs::path folder = profile / "Default";
    fs::create_directories(folder);
    const fs::path file = folder / "Preferences";
    // The browser's own file of some kilobytes; one it can't have written is started afresh. Its
    // shape is checked before it is read into a tree: written out again, a tree nested as deep as
    // the file allows would run the stack out.
    nlohmann::json preferences = nlohmann::json::object();
    std::error_code missing;
    if (const auto size = fs::file_size(file, missing); !missing && size < maxPreferencesBytes) {
        std::string text(size, '\0');
        std::ifstream in(file, std::ios::binary);
        in.read(text.data(), std::streamsize(size));
        text.resize(std::size_t(in.gcount()));
        if (!jsonShapeProblem(text, maxPreferencesDepth, maxPreferencesValues))
            preferences = nlohmann::json::parse(text, nullptr, false);
        if (!preferences.is_object()) preferences = nlohmann::json::object();
    }
    preferences["credentials_enable_service"] = false;
    preferences["credentials_enable_autosignin"] = false;
    nlohmann::json& autofill = preferences["autofill"];
    if (!autofill.is_object()) autofill = nlohmann::json::object();
    autofill["profile_enabled"] = false;
    autofill["credit_card_enabled"] = false;
    nlohmann::json& history = preferences["history"];
    if (!history.is_object()) history = nlohmann::json::object();
    history["saving_disabled"] = true;
    // Start on an empty page, never on the pages of the last session.
    nlohmann::json& session = preferences["session"];
    if (!session.is_object()) session = nlohmann::json::object();
    session["restore_on_startup"] = 5;
    // What the browser downloads goes to the library, which tells of it; the browser's own list
    // of downloads, opened beside the page as each ends, would cover the page's left edge.
    nlohmann::json& downloads = preferences["download_bubble"];
    if (!downloads.is_object()) downloads = nlohmann::json::object();
    downloads["partial_view_enabled"] = false;
    const fs::path written = folder / "Preferences.quorrel";
    {
        std::ofstream out(written, std::ios::binary | std::ios::trunc);
        out << preferences.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        if (!out.flush())
            throw fs::filesystem_error("The browser's settings couldn't be written", written,
                                       std::make_error_code(std::errc::io_error));
    }
    fs::rename(written, file);
}

void SiteProfiles::forgetPages(const fs::path& profile) {
    // Everything of the browser's own that names the pages it showed, the downloads' records among
    // them (shared_proto_db: each file's address and the page it came from).
    static const char* const kept[] = {"History",
                                       "History-journal",
                                       "Visited Links",
                                       "Top Sites",
                                       "Top Sites-journal",
                                       "Favicons",
                                       "Favicons-journal",
                                       "Shortcuts",
                                       "Shortcuts-journal",
                                       "Network Action Predictor",
                                       "Network Action Predictor-journal",
                                       "DIPS",
                                       "DIPS-journal",
                                       "Sessions",
                                       "Sessions_Encrypted",
                                       "Session Storage",
                                       "Current Session",
                                       "Current Tabs",
                                       "Last Session",
                                       "Last Tabs",
                                       "Cache",
                                       "Code Cache",
                                       "GPUCache",
                                       "shared_proto_db"};
    std::error_code ignored;
    for (const char* name : kept) fs::remove_all(profile / "Default" / name, ignored);
}

void forgetSignIns(const std::string& host) {
    const QUuid id = agentrules::siteDataStoreID(host);
    for (const QUuid& kept : SiteProfiles::identifiers())
        if (kept == id) SiteProfiles::remove(id);
}

void forgetSiteSignIns() {
    for (const QUuid& id : SiteProfiles::identifiers()) SiteProfiles::remove(id);
}

} // namespace qor
