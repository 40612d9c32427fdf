// A document read again under the real importer, the real page service and a real encrypted
// library, its card read by the scripted inference service: the new card is the one a fresh
// import of the same file gets, and nothing of the earlier reading outlives it.
#include "ScriptedCardImport.h"

#include "store/documents/DocumentEditStore.h"

#include <gmock/gmock.h>

namespace qor::test {
namespace {

using Json = nlohmann::json;

class ReadAgain : public ScriptedCardImport {};

const SamplePDF::Lines rappel{"Clinique Veterinaire des Tilleuls",
                              "12, avenue des Tilleuls, 69006 Lyon",
                              "Mme Helene Garnier",
                              "8, rue Paul Bert, 69003 Lyon",
                              "Lyon, le 14 octobre 2025",
                              "Objet : rappel de vaccination de votre chat Moka",
                              "Madame,",
                              "Le rappel annuel de Moka arrive a echeance le 3 novembre 2025.",
                              "Dr Antoine Riviere"};

Json letterCard(const std::string& issuer, const std::string& title, const std::string& summary) {
    return Json{
        {"document_type", "letter"},         {"issuer", issuer},     {"title", title},      {"summary", summary},
        {"recipient", "Mme Helene Garnier"}, {"date", "2025-10-14"}, {"due_date", nullptr}, {"total_amount", nullptr},
        {"key_numbers", Json::array()}};
}

// Every column of the card that reading writes or that the person's review of it left.
const char* const cardColumns =
    "SELECT type || '|' || ifnull(date, '-') || '|' || ifnull(total_cents, '-') || '|' || issuer || '|' || title ||"
    " '|' || summary || '|' || key_numbers || '|' || ifnull(recipient, '-') || '|' || ifnull(author, '-') || '|' ||"
    " ifnull(reference, '-') || '|' || ifnull(file_name, '-') || '|' || ifnull(figures_checked, '-') || '|' ||"
    " ifnull(figures_left_out, '-') || '|' || ifnull(checks_dismissed, '-') || '|' || ifnull(currency, '-')"
    " FROM cards WHERE document_id = ?1";

TEST_F(ReadAgain, CardsTheDocumentAsAFreshImportOfTheSameFile) {
    // The earlier reading named the reader as the sender, and a figure and a number no page prints,
    // which the person then dismissed.
    Json earlier = letterCard("Mme Helene Garnier", "Mme Helene Garnier", "A letter for Mme Garnier.");
    earlier["total_amount"] = 48.5;
    earlier["reference"] = "RV-4417";
    answerWith(Json{{"text", earlier.dump()}, {"stop", "endOfText"}});
    const std::int64_t id = import(rappel, "rappel.pdf");
    ASSERT_EQ(text("SELECT status FROM documents WHERE id = ?1", id), "saved");
    store->edits().dismissChecks(id);
    const std::string before = text(cardColumns, id);

    const Json now =
        letterCard("Clinique Veterinaire des Tilleuls", "Rappel de vaccination", "Rappel de vaccination de Moka.");
    answerWith(Json{{"text", now.dump()}, {"stop", "endOfText"}});
    store->edits().readAgain(id);
    readQueued();
    answerWith(Json{{"text", now.dump()}, {"stop", "endOfText"}});
    const std::int64_t fresh = import(rappel, "rappel.pdf");

    ASSERT_EQ(text("SELECT status FROM documents WHERE id = ?1", id), "saved");
    ASSERT_EQ(text("SELECT status FROM documents WHERE id = ?1", fresh), "saved");
    EXPECT_NE(text(cardColumns, id), before);
    EXPECT_EQ(text(cardColumns, id), text(cardColumns, fresh));
    EXPECT_THAT(text(cardColumns, id), ::testing::HasSubstr("|Clinique Veterinaire des Tilleuls|"));
    EXPECT_EQ(text("SELECT CAST(count(*) AS TEXT) FROM step_parts WHERE document_id = ?1", id), "0");
}

} // namespace
} // namespace qor::test
