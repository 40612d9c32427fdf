/*
 * Wraps the session and both clients in a shared LibraryModels and returns the page reader made
 * from it.
 */
#include "reading/ModelPageReader.h"

#include "reading/LibraryModels.h"

namespace qor {

ModelPageReader ModelPageReader::library(std::shared_ptr<ModelSession> session, InferenceClient& inference,
                                         PagesClient& pages) {
    return LibraryModels::pageReader(std::make_shared<LibraryModels>(std::move(session), inference, pages));
}

} // namespace qor
