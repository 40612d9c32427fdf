#include "browser/SiteProfiles.h"

#include "browser/AgentRules.h"
#include "opening/Library.h"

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

void forgetSignIns(const std::string& host) {
    const QUuid id = agentrules::siteDataStoreID(host);
    for (const QUuid& kept : SiteProfiles::identifiers())
        if (kept == id) SiteProfiles::remove(id);
}

void forgetSiteSignIns() {
    for (const QUuid& id : SiteProfiles::identifiers()) SiteProfiles::remove(id);
}

} // namespace qor
