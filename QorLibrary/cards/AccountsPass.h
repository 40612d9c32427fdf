#pragma once
// The figure check's accounts pass.
#include <string>
#include <vector>

#include "cards/DocumentCard.h"
#include "cards/FigureCheckPage.h"

namespace qor::FigureCheck {

// A statement's balances and sums, the running balances of its lines and an account's holdings.
void checkAccounts(DocumentCard& card, const Page& page, std::vector<std::string>& dropped);

} // namespace qor::FigureCheck
