#pragma once
// The figure check's totals pass: the subtotal, tax, tip, total, payments and
// transactions that the page prints, with the items pass run on the way.
#include "cards/DocumentCard.h"
#include "cards/FigureCheckPage.h"
#include "cards/FigureCheckResult.h"

namespace qor::FigureCheck {

Result checkTotals(const DocumentCard& card, const Page& page);

} // namespace qor::FigureCheck
