#include "custody/CustodySettings.h"

#include "custody/CustodyRoots.h"

namespace qor {

const CustodySettings& custodySettings() {
    static const CustodySettings settings{
        QOR_CUSTODY_QUALIFIED_AUTHORITY,
        QOR_CUSTODY_FREE_AUTHORITY,
        qualifiedRootPEM,
        freeRootPEM,
        {QOR_CUSTODY_CALENDAR_1, QOR_CUSTODY_CALENDAR_2},
        {QOR_CUSTODY_EXPLORER_1, QOR_CUSTODY_EXPLORER_2},
        QOR_CUSTODY_OTS_CLIENT_SOURCE,
        QOR_CUSTODY_OTS_WEB_SITE,
    };
    return settings;
}

} // namespace qor
