/*
 * Hands the loading program two functions, one that makes the library graph and one that makes a
 * single name's graph, each from the inputs of its page.
 */
#include "entitygraph/GraphModule.h"

#include "entitygraph/EntityGraphCard.h"
#include "entitygraph/EntityGraphView.h"

// C linkage keeps the exported name unmangled, so a lookup by entityGraphEntry finds it.
extern "C" Q_DECL_EXPORT const qor::EntityGraphMakers* qorEntityGraphMakers() {
    using namespace qor;
    // Built on the first call and static, so the returned pointer outlives the call.
    static const EntityGraphMakers makers{
        [](EntitiesPage::GraphInputs in, QWidget* parent) -> QWidget* {
            return new EntityLibraryGraph({std::move(in.graph), std::move(in.items), std::move(in.found), in.query,
                                           std::move(in.placement), std::move(in.maybe), std::move(in.decide),
                                           std::move(in.show)},
                                          parent);
        },
        [](EntityProfileView::GraphInputs in, QWidget* parent) -> QWidget* {
            return new EntityGraphView(std::move(in.graph), std::move(in.entity), std::move(in.open),
                                       std::move(in.show), parent);
        }};
    return &makers;
}
