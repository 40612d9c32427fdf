#pragma once

// Everything the pages about one document show of it.

#include "cards/CardField.h"
#include "cards/DocumentCard.h"
#include "store/documents/LibraryRow.h"
#include "bank/StatementMatch.h"

#include <services/ErrorCode.h>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qor {

struct DocumentDetail {
    LibraryRow row;
    std::string sha256;
    std::optional<DocumentCard> card;
    std::optional<std::string> prose;
    std::optional<std::string> error;
    ErrorCode errorCode = ErrorCode::failed; // the kind of the stored error
    std::optional<std::string> duplicateName;
    std::vector<std::pair<std::string, std::string>> history; // custody event type and time, oldest first
    std::vector<StatementMatch> statementMatches;
    std::vector<std::string> pageNotes;
    std::optional<std::string> checksDismissed;
    bool unprintedFigures = false;
    std::vector<std::string> figuresLeftOut;   // what the figure check left out, as it names each figure
    std::vector<std::string> notOnPage;        // sentences for the fields kept that the pages don't print
    std::map<CardField, SQLValue> corrections; // each corrected field's value as read

    // The check sentences still to show.
    std::vector<std::string> checks() const;
};

// "ID document" for "id_document"; otherwise blanks for "_" and the first character upper-cased.
std::string humanizedKey(const std::string& key);

} // namespace qor
