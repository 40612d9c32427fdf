#include "imap/MicrosoftSignIn.h"

#include "imap/IntakeIMAPText.h"

#include "base/ModelText.h"

#include <algorithm>

#ifndef QOR_MICROSOFT_CLIENT_ID
#define QOR_MICROSOFT_CLIENT_ID ""
#endif
#ifndef QOR_MICROSOFT_IMAP_HOST
#define QOR_MICROSOFT_IMAP_HOST "outlook.office365.com"
#endif
#ifndef QOR_MICROSOFT_IDENTITY_BASE
#define QOR_MICROSOFT_IDENTITY_BASE "https://login.microsoftonline.com"
#endif
#ifndef QOR_MICROSOFT_RESOURCE
#define QOR_MICROSOFT_RESOURCE "https://outlook.office.com"
#endif

namespace qor {

MicrosoftSettings MicrosoftSettings::built() {
    return {microsoftClientID(), QOR_MICROSOFT_IMAP_HOST, QOR_MICROSOFT_IDENTITY_BASE, QOR_MICROSOFT_RESOURCE};
}

bool MicrosoftSettings::isMicrosoftHost(std::string_view host) const {
    const std::string lower = IntakeIMAPText::lower(host);
    return lower == imapHost;
}

std::string microsoftClientID() { return std::string(trimSpacesAndTabs(QOR_MICROSOFT_CLIENT_ID)); }

} // namespace qor
