#pragma once
// The figure check's accounts pass.
#include <string>
#include <vector>

#include "cards/DocumentCard.h"
#include "cards/FigureCheckPage.h"

namespace qor::FigureCheck {

// A statement's balances, sums, rates, rewards and account number, the running balances of its
// lines and an account's holdings, kept only where the pages print them, on a card of any kind.
void checkAccounts(DocumentCard& card, const Page& page, std::vector<std::string>& dropped);

} // namespace qor::FigureCheck
