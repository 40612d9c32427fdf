#pragma once
// The figure check: removes from a card of any kind every figure that the
// document's pages do not print. This header is the check's whole face: its
// entry, and the page model, readers and passes the entry runs.
#include <set>
#include <string_view>
#include <vector>

#include "cards/AccountsPass.h"
#include "cards/DocumentCard.h"
#include "cards/FigureCheckPage.h"
#include "cards/FigureCheckResult.h"
#include "cards/ItemsPass.h"
#include "cards/MisreadItems.h"
#include "cards/PrintedAmounts.h"
#include "cards/TotalsPass.h"

namespace qor::FigureCheck {

// The entry, for a card of any kind: bills, pay stubs and tax forms carry money as receipts do.
Result check(const DocumentCard& card, std::string_view pages);
std::vector<Cents> cardAmounts(const DocumentCard& card);
bool keepsFigures(std::string_view text, const std::set<Cents>& amounts, const Page& page);

} // namespace qor::FigureCheck
