#pragma once
// The figure check's accounts pass.
#include <set>
#include <string>
#include <vector>

#include "cards/DocumentCard.h"
#include "cards/FigureCheckPage.h"

namespace qor::FigureCheck {

// A statement's balances, sums, rates, rewards and account number, the running balances of its
// lines and an account's holdings, kept only where the pages print them, on a card of any kind.
// `days` are the days the pages print, as "yyyy-MM-dd".
void checkAccounts(DocumentCard& card, const Page& page, const std::set<std::string>& days,
                   std::vector<std::string>& dropped);

} // namespace qor::FigureCheck
