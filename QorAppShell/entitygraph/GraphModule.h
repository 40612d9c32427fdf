#pragma once

// The graph views as a module of their own. The web engine they draw with comes with the module,
// which the application loads the first time it draws a graph, so a start that draws none never
// loads it. The module takes everything else from the program that loads it.

#include "people/EntitiesPage.h"
#include "people/EntityProfileView.h"

namespace qor {

struct EntityGraphMakers {
    EntitiesPage::GraphMaker library;
    EntityProfileView::GraphMaker profile;
};

// The module's one entry, looked up by this name.
inline constexpr char entityGraphEntry[] = "qorEntityGraphMakers";
using EntityGraphEntry = const EntityGraphMakers* (*)();

} // namespace qor
