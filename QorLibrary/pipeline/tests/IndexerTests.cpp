// The card and index stage over a real encrypted library with scripted model closures: the checks
// of a read card against its pages, chunking and embedding, the kept pieces of a long document
// and the people of a saved one.
#include "cards/PrintedType.h"
#include "cards/PrintedAmounts.h"
#include "base/HomeCurrency.h"
#include "pipeline/Indexer.h"
#include "pipeline/PrintedPageChecks.h"
#include "pipeline/CardPieces.h"
#include "reading/PageReadError.h"
#include "reading/PrintedName.h"
#include "testing/StorageTestSupport.h"
#include "store/cards/CardStore.h"
#include "store/documents/DocumentStore.h"
#include "store/documents/PageStore.h"

#include <gmock/gmock.h>

#include <array>

#include <mutex>

namespace qor::test {
namespace {

using nlohmann::json;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

GenerateReply replyOf(const std::string& text, StopReason stop = StopReason::endOfText) {
    GenerateReply reply;
    reply.text = text;
    reply.stop = stop;
    return reply;
}

json receiptReply() {
    return {{"document_type", "receipt"},   {"issuer", "Bäckerei Müller"},
            {"title", "Receipt"},           {"date", "2026-09-14"},
            {"due_date", "2026-12-01"},     {"total_amount", 12.5},
            {"key_numbers", json::array()}, {"summary", "A receipt from Bäckerei Müller for 12.50."}};
}

class IndexerTest : public LibraryFolder {
protected:
    void SetUp() override {
        LibraryFolder::SetUp();
        HomeCurrency::setCachedCode(std::string("USD"));
        store = openStore();
        indexer.callTimeout = std::chrono::seconds(30);
        indexer.cancel = [](const std::string&) {};
        indexer.generate = [this](const GenerateRequest& request, const Indexer::Pieces& pieces, std::stop_token) {
            GenerateReply reply;
            {
                std::lock_guard lock(mutex);
                requests.push_back(request);
                reply = script(request);
            }
            // Streamed as the service streams it, a few bytes a piece.
            if (pieces.piece)
                for (std::size_t at = 0; at < reply.text.size(); at += 5) pieces.piece(reply.text.substr(at, 5));
            return reply;
        };
        indexer.embed = [this](const std::vector<std::string>& texts, std::stop_token) {
            std::lock_guard lock(mutex);
            batches.push_back(texts);
            return std::vector<std::vector<float>>(texts.size(), std::vector<float>{0.25f, -1.0f, 0.5f});
        };
    }

    std::int64_t document(const std::string& name, const std::vector<std::string>& pages,
                          const std::optional<std::string>& kind = std::nullopt) {
        store->documents().addDocument(sha256Hex(name), name, 10, "queued", "test", {});
        const std::int64_t id = scalar(store->database(), "SELECT id FROM documents WHERE name = ?1", {name});
        for (std::size_t page = 0; page < pages.size(); ++page)
            store->documents().savePage(id, static_cast<std::int64_t>(page), pages[page], std::nullopt, std::nullopt,
                                        "text-layer", std::nullopt, 0, std::nullopt);
        store->database().withConnection([&](const SQLConnection& c) {
            c.execute("UPDATE documents SET kind = ?2, page_count = ?3 WHERE id = ?1",
                      {id, SQLValue(kind), static_cast<std::int64_t>(pages.size())});
        });
        return id;
    }

    // The date and due date of the card saved for a page whose model read this kind and these days.
    std::array<std::optional<std::string>, 2> savedDays(const std::string& page, const std::string& type,
                                                        const json& date, const json& due) {
        const std::int64_t id = document("dated " + std::to_string(++dated), {page});
        script = [&](const GenerateRequest&) {
            json reply = receiptReply();
            reply["document_type"] = type;
            reply["total_amount"] = nullptr;
            reply["date"] = date;
            reply["due_date"] = due;
            return replyOf(reply.dump());
        };
        indexer.indexDocument(*store, id, slots);
        const auto card = store->cards().card(id);
        EXPECT_TRUE(card);
        if (!card) return {};
        return {textOf(card->date), textOf(card->dueDate)};
    }

    // The day the card of a page takes where the model wrote none; nullopt too where no card was read.
    std::optional<std::string> undatedReadsAs(const std::string& page) {
        script = [](const GenerateRequest&) {
            json reply = receiptReply();
            reply["date"] = nullptr;
            return replyOf(reply.dump());
        };
        const auto read = indexer.readCard(page, 16384, std::nullopt, {});
        EXPECT_TRUE(read.value) << page;
        return read.value ? textOf(read.value->date) : std::nullopt;
    }

    std::unique_ptr<ImportStore> store;
    Indexer indexer;
    int dated = 0;
    std::function<GenerateReply(const GenerateRequest&)> script = [](const GenerateRequest&) {
        return replyOf(receiptReply().dump());
    };
    std::mutex mutex;
    std::vector<GenerateRequest> requests;
    std::vector<std::vector<std::string>> batches;
    Gate slots{4};
};

TEST(CardPiecesTest, AReadCountsAsTheRecordedKindSaveAModelsInvestmentStatement) {
    using K = DocumentKind;
    const struct {
        std::optional<std::string> recorded;
        DocumentKind card, counted;
    } cases[] = {
        {std::nullopt, K::invoice, K::invoice},
        {"financial_report", K::investmentStatement, K::investmentStatement},
        {"other", K::investmentStatement, K::investmentStatement},
        {"receipt", K::investmentStatement, K::receipt},
        {"bank_statement", K::invoice, K::bankStatement},
        {"financial_report", K::bankStatement, K::financialReport},
        {"statement", K::investmentStatement, K::other},
        {"statement", K::invoice, K::other},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CardPieces::countedKind(c.recorded, c.card), c.counted)
            << c.recorded.value_or("none") << " " << c.card.text();
}

TEST_F(IndexerTest, DatesKeepOnlyWhatThePagesPrint) {
    DocumentCard card;
    card.type = DocumentKind::invoice;
    card.date = CardDay::fromText("2026-08-18");
    card.dueDate = CardDay::fromText("2026-10-05");
    card.expiresAt = CardDay::fromText("2027-10-01");
    card.expiresKind = "expires";
    const std::string page = "INVOICE 08/18/2026\nTerms: Net 30\nValid until 10/2027";
    DocumentCard checked = PrintedPageChecks::checkDates(card, page, DocumentKind::invoice);
    EXPECT_EQ(textOf(checked.date), "2026-08-18");
    EXPECT_EQ(textOf(checked.dueDate), "2026-09-17");
    EXPECT_EQ(textOf(checked.expiresAt), "2027-10-31");
    EXPECT_EQ(checked.expiresKind, "expires");

    // A receipt's invented due date goes; a yearless "Oct 5" takes its year from the card's date.
    card.type = DocumentKind::receipt;
    card.date = CardDay::fromText("2026-09-14");
    card.dueDate = CardDay::fromText("2025-10-05");
    checked = PrintedPageChecks::checkDates(card, "September 14, 2026\nDue Oct 5", std::nullopt);
    EXPECT_EQ(textOf(checked.date), "2026-09-14");
    EXPECT_EQ(textOf(checked.dueDate), "2026-10-05");
    EXPECT_FALSE(checked.expiresAt);
    EXPECT_FALSE(checked.expiresKind);
    // A day the page does not print goes; the page's own day, on a line of its own, stands in for it.
    card.date = CardDay::fromText("2026-09-15");
    card.dueDate = CardDay::fromText("2026-12-24");
    checked = PrintedPageChecks::checkDates(card, "September 14, 2026", std::nullopt);
    EXPECT_EQ(textOf(checked.date), "2026-09-14");
    EXPECT_FALSE(checked.dueDate);
    checked = PrintedPageChecks::checkDates(card, "Thank you for your visit on September 14, 2026", std::nullopt);
    EXPECT_FALSE(checked.date);
    EXPECT_FALSE(checked.dueDate);
    // A due date the model missed is the one the page prints after its label, in its own order.
    const std::vector<std::pair<std::string, std::optional<std::string>>> labelled{
        {"Stromrechnung 05.03.2026\nFällig am 20.03.2026.", "2026-03-20"},
        {"Facture du 02/03/2026\nÀ payer avant le 01/04/2026.", "2026-04-01"},
        {"Invoice 2026-0318, August 18, 2026\nPayment due: September 17, 2026 (30 days)", "2026-09-17"},
        {"Bill 03/01/2026\nDue date: 03/04/2026, or 03/05/2026 by post", std::nullopt},
    };
    card.type = DocumentKind::utilityBill;
    card.dueDate.reset();
    for (const auto& [text, due] : labelled) {
        card.date.reset();
        EXPECT_EQ(textOf(PrintedPageChecks::checkDates(card, text, std::nullopt).dueDate), due) << text;
    }
    card.type = DocumentKind::receipt;
    EXPECT_FALSE(PrintedPageChecks::checkDates(card, "Receipt\nDue date: 03/04/2026", std::nullopt).dueDate);
    // Net 5 and a net weight are no payment terms.
    card.type = DocumentKind::invoice;
    card.date = CardDay::fromText("2026-08-18");
    card.dueDate.reset();
    EXPECT_FALSE(PrintedPageChecks::checkDates(card, "08/18/2026 Net 5, net 12 oz", std::nullopt).dueDate);
}

TEST_F(IndexerTest, ADayAndMonthThatCouldBeEitherAreReadAsThePageWritesThem) {
    struct Case {
        std::string page;
        std::string read;
        std::optional<std::string> kept;
    };
    const std::vector<Case> cases{
        // A British, German or French page writes the day first, whichever way the model read it.
        {"Corner Bakery, Leeds\nDate 02/03/2026\nTotal £4.20\nVAT 0.70", "2026-02-03", "2026-03-02"},
        {"Corner Bakery, Leeds\nDate 02/03/2026\nTotal £4.20", "2026-03-02", "2026-03-02"},
        {"Bäckerei Sonnenschein\nDatum: 02/03/2026\nSumme 4,20 EUR", "2026-02-03", "2026-03-02"},
        {"Boulangerie du Port\nLe 02/03/2026\nTotal TTC 4,20 €", "2026-02-03", "2026-03-02"},
        {"Rechnung vom 02.03.2026", "2026-02-03", "2026-03-02"},
        // The page's words tell the order of a day at its head, though they stand further down.
        {"Cave des Halles\n14 rue Sainte-Claire, Annecy\n05/03/2026 18:40\nVin rouge\t12,90\nFromage\t8,40\n"
         "Pain\t2,10\nMontant\t23,40",
         "2026-03-05", "2026-03-05"},
        {"Corner Stores\nHigh Street, Whitby\n06/04/2026 08:05\nMilk\t1.10\nBread\t1.45\nEggs\t2.30\nVAT\t0.00",
         "2026-06-04", "2026-04-06"},
        // Its own dates tell the order before its money does.
        {"Invoice 02/03/2026, due 03/17/2026\nTotal €40.00", "2026-03-02", "2026-02-03"},
        {"Receipt 02/03/2026, printed 25/03/2026", "2026-02-03", "2026-03-02"},
        // An American page writes the month first.
        {"Greenleaf Market\n02/03/2026\nTotal $4.20", "2026-03-02", "2026-02-03"},
        {"Greenleaf Market\n02/03/2026\nTotal $4.20", "2026-02-03", "2026-02-03"},
        // A day the page prints neither way goes, and the day the page labels as its date stands in.
        {"Corner Bakery\nDate 02/03/2026\nTotal £4.20", "2026-04-02", "2026-03-02"},
        {"Corner Bakery\nServed 02/03/2026, printed 03/03/2026\nTotal £4.20", "2026-04-02", std::nullopt},
    };
    for (const Case& c : cases) {
        DocumentCard card;
        card.type = DocumentKind::receipt;
        card.date = CardDay::fromText(c.read);
        EXPECT_EQ(textOf(PrintedPageChecks::checkDates(card, c.page, std::nullopt).date), c.kept)
            << c.read << " on " << c.page;
    }
    // A statement's period is held to the page as its date is.
    DocumentCard statement;
    statement.type = DocumentKind::bankStatement;
    statement.date = CardDay::fromText("2026-03-31");
    statement.statement = CardStatement{};
    statement.statement->periodStart = CardDay::fromText("2026-01-03");
    statement.statement->periodEnd = CardDay::fromText("2026-03-31");
    const DocumentCard checked =
        PrintedPageChecks::checkDates(statement, "Kontoauszug 31.03.2026\nZeitraum 01.03.2026 bis 31.03.2026", {});
    EXPECT_EQ(textOf(checked.statement->periodStart), "2026-03-01");
    EXPECT_EQ(textOf(checked.statement->periodEnd), "2026-03-31");
    statement.statement->periodStart = CardDay::fromText("2026-02-14");
    EXPECT_FALSE(PrintedPageChecks::checkDates(statement, "Statement 31.03.2026", {}).statement->periodStart);
}

// The labels of a document's own day and of its due day in Spanish, Italian, Dutch and Portuguese,
// and the day first where the page writes its amounts with a decimal comma, whatever its language.
TEST_F(IndexerTest, APagesOwnDayAndDueDayAreReadInTheLanguagesTheLibraryReads) {
    struct Case {
        DocumentKind kind;
        std::optional<std::string> read;
        std::string page;
        std::optional<std::string> date, due;
    };
    const std::vector<Case> cases{
        {DocumentKind::invoice, "2026-12-03",
         "Talleres Ribera S.L.\tFACTURA\nFecha: 12/03/2026\nVencimiento: 11/04/2026\nTOTAL\t1.512,50", "2026-03-12",
         "2026-04-11"},
        // The period's first day is not the bill's.
        {DocumentKind::utilityBill, "2026-03-01",
         "Energia Valdarno S.p.A.\nBOLLETTA LUCE\nData di emissione: 20/04/2026\nPeriodo: 01/03/2026 - 31/03/2026\n"
         "Totale da pagare 87,40 €\nScadenza: 15/05/2026",
         "2026-04-20", "2026-05-15"},
        {DocumentKind::invoice, std::nullopt,
         "Factuur 2026-0412\nFactuurdatum: 05-05-2026\nTe betalen vóór 20-05-2026\nTotaal 118,00", "2026-05-05",
         "2026-05-20"},
        {DocumentKind::invoice, std::nullopt,
         "Fatura n. 88\nData de emissão: 10/04/2026\nData de vencimento: 10/05/2026\nTotal 61,20", "2026-04-10",
         "2026-05-10"},
        // A Dutch card statement's day of its own and its last day to pay.
        {DocumentKind::cardStatement, std::nullopt,
         "Zilvermeeuw Creditcards B.V.\nOverzicht creditcard\nDatum overzicht: 21 mei 2026\nNieuw saldo\t€ 516,41\n"
         "Minimaal te betalen\t€ 25,00\nUiterste betaaldatum: 8 juni 2026",
         "2026-05-21", "2026-06-08"},
        // A French statement's closing day, read as its day to be debited.
        {DocumentKind::cardStatement, "2026-05-31",
         "Carte Horizon\nRelevé de votre carte de crédit\nArrêté au 15/05/2026\nNouveau solde à régler\t559,80\n"
         "Prélèvement le 31/05/2026",
         "2026-05-15", "2026-05-31"},
        // An amount with a point before its cents tells nothing of the order.
        {DocumentKind::invoice, "2026-02-03", "Greenleaf Market\nInvoice 02/03/2026\nTotal 1,512.50", "2026-02-03",
         std::nullopt},
    };
    for (const Case& c : cases) {
        DocumentCard card;
        card.type = c.kind;
        card.date = CardDay::fromText(c.read);
        const DocumentCard checked = PrintedPageChecks::checkDates(card, c.page, std::nullopt);
        EXPECT_EQ(textOf(checked.date), c.date) << c.page;
        EXPECT_EQ(textOf(checked.dueDate), c.due) << c.page;
    }
}

// A statement is dated by the end of the period it prints; other papers keep their day.
TEST_F(IndexerTest, AStatementIsDatedByTheEndOfItsPeriod) {
    struct Case {
        DocumentKind kind;
        std::optional<std::string> read;
        std::string page;
        std::optional<std::string> date;
    };
    const std::vector<Case> cases{
        {DocumentKind::bankStatement, "2025-06-01", "Banque du Lac\nRelevé du 01/06/2025 au 30/06/2025", "2025-06-30"},
        {DocumentKind::bankStatement, std::nullopt, "Sparkasse Talheim\nZeitraum 01.07.2025 - 31.07.2025",
         "2025-07-31"},
        {DocumentKind::cardStatement, "2025-05-02", "Statement period: May 2, 2025 to June 1, 2025", "2025-06-01"},
        // The period's end already, or another kind of paper.
        {DocumentKind::bankStatement, "2025-06-30", "Relevé du 01/06/2025 au 30/06/2025", "2025-06-30"},
        {DocumentKind::utilityBill, "2025-06-01", "Facture du 01/06/2025\nPériode du 01/06/2025 au 30/06/2025",
         "2025-06-01"},
        // Two days a line prints that make no period: the dashes within them part no range.
        {DocumentKind::bankStatement, "2025-03-31", "Statement date 2025-03-31 · next statement 2025-04-30",
         "2025-03-31"},
        {DocumentKind::bankStatement, "2025-09-01", "Kontoauszug 01.09.2025-30.09.2025", "2025-09-30"},
        // A period's days are read in the page's order, whatever the line alone would tell.
        {DocumentKind::bankStatement, "2026-02-01",
         "Banque du Lac\nPériode : 01/02/2026 - 07/02/2026\nSolde au 07/02/2026\t1 204,50 €", "2026-02-07"},
        // A period whose first day takes its year from the last: "1 Oct - 31" is no day of 2031.
        {DocumentKind::bankStatement, "2031-10-01", "Statement period: 1 Oct - 31 Oct 2025", "2025-10-31"},
        {DocumentKind::bankStatement, "2025-10-01", "Statement period: 1 Oct - 31 Oct 2025", "2025-10-31"},
        {DocumentKind::bankStatement, std::nullopt, "Statement period: 1 Oct - 31 Oct 2025", "2025-10-31"},
    };
    for (const Case& c : cases) {
        DocumentCard card;
        card.type = c.kind;
        card.date = CardDay::fromText(c.read);
        EXPECT_EQ(textOf(PrintedPageChecks::checkDates(card, c.page, std::nullopt).date), c.date) << c.page;
    }
}

TEST_F(IndexerTest, ATimeStaysOnlyWhereThePagesPrintIt) {
    struct Case {
        std::string time;
        std::string page;
        std::optional<std::string> kept;
    };
    const std::vector<Case> cases = {
        {"14:32", "03/05/2026 14:32:10 Reg 4", "14:32"},
        {"9:05", "Served 9:05 AM", "09:05"},
        {"21:15", "Table 4  9:15 p.m.", "21:15"},
        {"18:40", "18h40 Caisse 2", "18:40"},
        // Invented by the model: the page prints a date, amounts and no time.
        {"11:00", "INVOICE 4471\nDate: March 14, 2024\nWellness exam 60.00", std::nullopt},
        {"12:50", "14.12.50 Total 12,50", std::nullopt},
        {"noon", "Served at noon 12:00", std::nullopt},
        // A price is no time, though it looks like one written with a point.
        {"13:00", "19/12/2026 20:41\n2 x Sticky toffee pudding 13.00\nTOTAL GBP 88.59", std::nullopt},
        {"20:41", "19.12.2026 20.41\nSumme 13.00", "20:41"},
        {"14:30", "Abholung 14.30 Uhr", "14:30"},
        {"09:15", "Time: 9.15", "09:15"},
    };
    for (const Case& c : cases) {
        DocumentCard card;
        card.type = DocumentKind::receipt;
        card.time = c.time;
        EXPECT_EQ(PrintedPageChecks::checkDates(card, c.page, std::nullopt).time, c.kept) << c.time << " on " << c.page;
    }
}

TEST_F(IndexerTest, AReferenceIsANumberNotAName) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"INV-4471", true},
        {"4471", true},
        {"XKCDQZ", true},
        {"Policy 88-1204", true},
        {"Northwind Veterinary Clinic", false},
        {"northwind vets", false},
        {"Jordan Avery", false},
        {"  ", false},
        {"Receipt", false},
        {"Hafenstraße 1", false},
        {"TVA 20 %", false},
        // A word of the goods, printed beside its price.
        {"Zeitung", false},
        {"ZK7QPL", true},
    };
    const std::string pages = "Northwind Vets\nBeleg ZK7QPL\nZeitung\t3,20\nKaffee\t2,90\nSUMME\t6,10";
    for (const auto& [reference, kept] : cases) {
        DocumentCard card;
        card.issuer = "Northwind Vets";
        card.recipient = "Jordan Avery";
        card.reference = reference;
        EXPECT_EQ(PrintedPageChecks::checkReference(card, pages).reference.has_value(), kept) << reference;
    }
    // A restaurant's table number is no bill's number; one printed again apart from it is.
    const std::vector<std::pair<std::string, bool>> bills = {
        {"The Copper Kettle\nTable 12    Server: Priya\n19/12/2026 20:41\nTOTAL GBP 88.59", false},
        {"Trattoria Sole\nTavolo n. 7\nCoperti 2\nTotale 48,00", false},
        {"The Copper Kettle\nTable 12\nBill 12\nTOTAL GBP 88.59", true},
        {"The Copper Kettle\nCheck 12\nTOTAL GBP 88.59", true},
    };
    for (const auto& [page, kept] : bills) {
        DocumentCard card;
        card.type = DocumentKind::receipt;
        card.reference = page.find("Tavolo") != std::string::npos ? "7" : "12";
        EXPECT_EQ(PrintedPageChecks::checkReference(card, page).reference.has_value(), kept) << page;
    }
}

TEST_F(IndexerTest, ACardWithoutAnIssuerTakesTheLetterheadThatNamesSomeone) {
    struct Case {
        std::string issuer;
        std::string firstPage;
        std::string kept;
    };
    const std::vector<Case> cases{
        {"", "### Hartwell Property Management\n3 Regent Place, Cheltenham GL50 1HB\n2 April 2025",
         "Hartwell Property Management"},
        {"", "### **Énergie Bleue**\nVotre facture d'électricité", "Énergie Bleue"},
        {"", "### INVOICE PG-2025-031\n### Pixelgrove Design Studio\nInvoice date: 3 February 2025",
         "Pixelgrove Design Studio"},
        {"Copper Kettle Café", "### The Copper Kettle\nTOTAL\t£12.30", "Copper Kettle Café"},
        // No heading that names someone: a kind, a label, an address, the card's own reader.
        {"", "### Kontoauszug Nr. 4/2025\n### Due Date\n### 27 Quay Street, Bristol BS1 4DB", ""},
        {"", "### Ms Joanna Clarke\nFlat 4, 27 Lansdown Crescent", ""},
        {"", "Hartwell Property Management\n3 Regent Place", "Hartwell Property Management"},
        {"", "1\n2\n3\n4\n5\n6\n### Hartwell Property Management", ""},
        {"", "### Thank you for choosing us today, we hope to see you again very soon", ""},
        // A scan's recognised text marks no heading: its first line, where that is an organisation's name.
        {"", "St Aldric's Hospital\nOutpatients Department, Hillcrest Road, Reading RG1 5AN\n11 August 2025",
         "St Aldric's Hospital"},
        {"", "NORTHGRID ENERGY LTD\nEnergy used: 412 kWh", "NORTHGRID ENERGY LTD"},
        {"", "Mutuelle Horizon\n14 avenue Victor Hugo, 69003 Lyon\nLyon, le 3 mars 2025", "Mutuelle Horizon"},
        {"", "Krankenkasse Vitalis\nPostfach 1234, 20095 Hamburg", "Krankenkasse Vitalis"},
        {"", "BOULANGERIE DU PONT NEUF\n12 rue du Pont Neuf, 75001 Paris\n12/04/2025 08:12",
         "BOULANGERIE DU PONT NEUF"},
        {"", "Boulangerie\nBaguette tradition 1,30", ""},
        // The title the head sets beside the name, parted by a tab or, recognised, by a blank.
        {"", "### Harrowgate Timber Supplies Ltd\tINVOICE\nUnit 4, Millbrook Trading Estate",
         "Harrowgate Timber Supplies Ltd"},
        {"", "Malerei Brunner AG Rechnung\nBahnhofstrasse 31 Rechnung Nr. 26-0457\n8400 Winterthur",
         "Malerei Brunner AG"},
        {"", "### **Kiosk Nord**\tQuittung Nr. 17", "Kiosk Nord"},
        {"", "### The Statement Gallery\tTel. 0113 496 0012", "The Statement Gallery"},
        // A company's form written with points between its letters.
        {"", "Energia Valdarno S.p.A. BOLLETTA LUCE\nVia dei Mille 22, 50131 Firenze", "Energia Valdarno S.p.A."},
        {"", "Ferramenta Rossi S.r.l.\nVia Roma 3, 40121 Bologna", "Ferramenta Rossi S.r.l."},
        {"", "Energia Valdarno s.p.\nVia dei Mille 22, 50131 Firenze", ""},
        // A name of a few words heads the page whether or not its words are a company's; the
        // reader's, greeted below, does not.
        {"", "Kestrel Mobilnetz\nAm Markt 3, 04109 Leipzig\nRechnungsdatum 02.10.2025", "Kestrel Mobilnetz"},
        {"", "Maison Ferrand\n12 rue Haute, 21000 Dijon\nTicket 0042", "Maison Ferrand"},
        {"", "Jonas Keller\nAhornweg 9, 49733 Haren\nSehr geehrter Herr Keller,", ""},
        {"", "Your appointment with the cardiology clinic\nSt Aldric's Hospital", ""},
        {"", "Mr David Osei\n22 Beech Grove, Reading RG4 7XB\nDear Mr Osei,", ""},
        {"", "Invoice\nNorthgrid Energy", ""},
        {"", "Westgate Dental Clinic, 4 Mill Lane\nReceipt", ""},
        // A till slip's first line names its sender with the small words of a name in it; a
        // heading, an address, a day or a kind of document with them names no one.
        {"", "Imbiss am Markt\nMarktgasse 2\n14.03.2025 12:05\nCurrywurst 4,50\nSUMME 4,50", "Imbiss am Markt"},
        {"", "Gasthof zum Löwen\nDorfstraße 7\nRechnung 0815", "Gasthof zum Löwen"},
        {"", "Bäckerei an der Brücke\nBrückenweg 1", "Bäckerei an der Brücke"},
        {"", "Café au Coin\n3 rue Haute\nTotal 4,20", "Café au Coin"},
        {"", "Friterie du Beffroi\nGrand-Place\nTotal 6,00", "Friterie du Beffroi"},
        {"", "Im Auftrag von\nMarkt 2", ""},
        {"", "Am Markt 3, 04109 Leipzig\nSUMME 4,50", ""},
        {"", "Rue de la Paix\nTotal 4,20", ""},
        {"", "Kassenbon vom 14.03.2025\nSUMME 4,50", ""},
        {"", "Ticket de caisse\nTotal 4,20", ""},
        {"", "Willkommen im Markt\nSUMME 4,50", ""},
        {"", "Vielen Dank für Ihren Einkauf\nSUMME 4,50", ""},
        {"Carmen Ortega Ruiz",
         "# Eléctrica del Guadalquivir S.A.\nAvda. de la Constitución 12, 41001 Sevilla - CIF A-41872230\n"
         "FACTURA DE ELECTRICIDAD\nTitular: Carmen Ortega Ruiz",
         "Eléctrica del Guadalquivir S.A."},
    };
    for (const Case& c : cases) {
        DocumentCard card;
        card.issuer = c.issuer;
        card.recipient = "Ms Joanna Clarke";
        EXPECT_EQ(PrintedPageChecks::letterheadIssuer(card, c.firstPage).issuer, c.kept) << c.firstPage;
    }
    // A statement's bank comes before its letterhead; a bank a small model wrote on a receipt does
    // not, whatever the letterhead's language ("Kerkstraat 9, 3811 CV Amersfoort" of a bakery).
    DocumentCard statement;
    statement.type = DocumentKind::bankStatement;
    statement.statement = CardStatement{};
    statement.statement->institution = "Kingsbridge Bank";
    EXPECT_EQ(PrintedPageChecks::letterheadIssuer(statement, "### Current Account\n").issuer, "Kingsbridge Bank");
    EXPECT_EQ(PrintedPageChecks::letterheadIssuer(statement, "### Kingsbridge Lettings\n").issuer, "Kingsbridge Bank");
    DocumentCard slip = statement;
    slip.type = DocumentKind::receipt;
    slip.statement->institution = "Kerkstraat 9, 3811 CV Amersfoort";
    const std::string bakery = "### Bakkerij De Molen\nKerkstraat 9, 3811 CV Amersfoort\nKassabon\nTotaal\t12,35";
    EXPECT_EQ(PrintedPageChecks::letterheadIssuer(slip, bakery).issuer, "Bakkerij De Molen");
}

// Recognised text joins the title a head sets beside the sender's name; the kind's heading is read
// on a line of its own.
TEST_F(IndexerTest, ATitleRecognisedBesideTheSendersNameNamesTheKind) {
    const std::vector<std::tuple<std::string, std::string, std::string>> cases{
        {"Energia Valdarno S.p.A. BOLLETTA LUCE\nVia dei Mille 22, 50131 Firenze\nTotale da pagare 87,40 €", "invoice",
         "utility_bill"},
        {"Malerei Brunner AG Rechnung\nBahnhofstrasse 31\nZahlbar bis 08.04.2026\nTotal CHF 1'239.05", "receipt",
         "invoice"},
        {"### Westmere Water Your water bill\nBalance -£23.40", "invoice", "utility_bill"},
        // A sentence that ends with a kind's word, or a name alone, heads nothing.
        {"Please find enclosed our invoice\nTotal 12.00\nPaid by card", "invoice", "receipt"},
        {"Kiosk Nord\nSUMME 4,50\nBar 5,00", "letter", "letter"},
    };
    for (const auto& [page, model, kind] : cases)
        EXPECT_EQ(PrintedType::resolvedKind(model, PrintedPageChecks::titlesApart(page)), kind) << page;
    EXPECT_EQ(PrintedPageChecks::titlesApart("Malerei Brunner AG Rechnung\nTotal 12.00\n"),
              "Malerei Brunner AG\nRechnung\nTotal 12.00\n");
}

// A letter's scan read by the 500M reader was filed as from its reader, named as the letter
// addresses her ("Madame Dubois", "Frau Aydin"): the letterhead names the sender.
TEST_F(IndexerTest, AnIssuerNamedAsTheLetterAddressesItsReaderLeavesTheLetterheadTheIssuer) {
    struct Case {
        std::string issuer;
        std::string firstPage;
        std::string kept;
    };
    const std::vector<Case> cases{
        {"Madame Dubois",
         "Mutuelle Horizon\nService adhérents, 40 rue Nationale, 59000 Lille\nLille, le 14 octobre 2025\nMme Inès "
         "Dubois\nMadame,",
         "Mutuelle Horizon"},
        {"Frau Aydin",
         "Krankenkasse Vitalis\nPostfach 10 20 30, 20095 Hamburg\nFrau Merve Aydin\nSehr geehrte Frau Aydin,",
         "Krankenkasse Vitalis"},
        // A sender signs without a title; without a letterhead, a titled name is still the reader's.
        {"Anja Vogt", "# Lichtblick Solar AG\nHerrn Nils Petersen\nSehr geehrter Herr Petersen,", "Anja Vogt"},
        {"Frau Aydin", "Sehr geehrte Frau Aydin,\nIhr Zusatzbeitrag steigt.", ""},
        {"Mme Claire Fontaine",
         "Centre d'ophtalmologie Vauban\nMme Claire Fontaine\nMadame,\nNous vous confirmons votre consultation.", ""},
    };
    for (const Case& c : cases) {
        DocumentCard card;
        card.type = DocumentKind::letter;
        card.issuer = c.issuer;
        EXPECT_EQ(PrintedPageChecks::letterheadIssuer(card, c.firstPage).issuer, c.kept) << c.firstPage;
    }
}

// A letter's subject speaks to its reader ("Ihre …", "Your …", "Votre …", "Su …", "Il vostro …")
// or is marked as one ("Subject:", "Objet :"): a small model took it for the sender. The letterhead
// then names the issuer, and without one the card has none.
TEST_F(IndexerTest, ALetterSubjectIsNoIssuerAndLeavesTheLetterheadTheIssuer) {
    const std::string pflegekasse = "# Rheinland Pflegekasse\nAm Stadtgarten 4, 50667 Köln\nHerrn Jonas Keller\n"
                                    "Birkenallee 12, 53111 Bonn\nIhre Pflegestufe ab 1. März 2026\n"
                                    "Sehr geehrter Herr Keller,\nab dem 1. März gilt Ihre neue Pflegestufe.\n"
                                    "Mit freundlichen Grüßen\nIhre Rheinland Pflegekasse";
    const std::string insurer = "# Calder Mutual Insurance\n14 Quay Street, Bristol BS1 4DJ\nMs Priya Raman\n"
                                "Subject: Your home policy renewal\nDear Ms Raman,\nYour policy renews next month.";
    const std::string marked = "# Calder Mutual Insurance\nRe: Home policy renewal\nDear Ms Raman,";
    const std::string energie = "# Énergies du Lac\nM. Théo Garnier\n12 rue des Lilas, 74000 Annecy\n"
                                "Objet : Votre nouveau contrat\nMonsieur Garnier,";
    const std::string agua = "# Aguas de Valdemora\nSra. Lucía Ortega\nSu factura de agua de marzo\n"
                             "Estimada Sra. Ortega:";
    const std::string abbonamento = "# Teleradio Umbra\nIl vostro abbonamento annuale\nGentile Signora Bianchi,";
    const std::string unheaded = "Herrn Jonas Keller\nIhre Pflegestufe ab 1. März 2026\nSehr geehrter Herr Keller,";
    const std::string signedOff = "# TU Talstadt\nSehr geehrter Herr Keller,\nwir laden Sie ein.\n"
                                  "Ihre Gärtnerei Lindner";
    const std::vector<std::array<std::string, 3>> cases{
        {"Ihre Pflegestufe ab 1.", pflegekasse, "Rheinland Pflegekasse"},
        {"Your home policy renewal", insurer, "Calder Mutual Insurance"},
        {"Subject: Your home policy renewal", insurer, "Calder Mutual Insurance"},
        {"Home policy renewal", marked, "Calder Mutual Insurance"},
        {"Votre nouveau contrat", energie, "Énergies du Lac"},
        {"Nouveau contrat", energie, "Énergies du Lac"},
        {"Su factura de agua", agua, "Aguas de Valdemora"},
        {"Il vostro abbonamento", abbonamento, "Teleradio Umbra"},
        {"Ihre Pflegestufe ab 1.", unheaded, ""},
        {"Herrn Jonas Keller", unheaded, ""},
        // The sender's own name stays, printed in its letterhead or signed under the letter.
        {"Rheinland Pflegekasse", pflegekasse, "Rheinland Pflegekasse"},
        {"TU Talstadt", signedOff, "TU Talstadt"},
        {"Gärtnerei Lindner", signedOff, "Gärtnerei Lindner"},
    };
    for (const auto& [issuer, page, kept] : cases) {
        DocumentCard card;
        card.type = DocumentKind::letter;
        card.issuer = issuer;
        card = PrintedPageChecks::checkIssuer(card, page);
        EXPECT_EQ(PrintedPageChecks::letterheadIssuer(card, page).issuer, kept) << issuer << " / " << page;
    }
}

// A small model read a scanned bank statement's title as its issuer: a kind of document is no
// one's name, and the scan's first line, the bank's, is then the issuer.
TEST_F(IndexerTest, AKindOfDocumentIsNoIssuerAndLeavesTheFirstLineTheIssuer) {
    const std::string konto = "Raiffeisenbank Oberland eG\nKONTOAUSZUG Nr. 9/2025\nIBAN DE44 7016 9466 0000 1234 56";
    const std::string releve = "Crédit Maritime du Ponant\nRelevé de compte\nTitulaire : Mme Anne Le Goff";
    const std::string livret = "Crédit Maritime du Ponant\nLivret A de Mme Anne Le Goff\nSolde au 30/09/2025 1 204,10";
    const std::string statement = "HARBOR TRUST BANK\nStatement\nAccount ending 4411";
    const std::string invoice = "Ashby Joinery Ltd\nInvoice 2041\nTotal due\t300.00";
    const std::string roasters = "Statement Coffee Roasters\nFlat white\t3.20\nTotal\t3.20";
    const std::string notice = "### Brightwell Home Insurance plc\nPO Box 4410, Leeds LS1 9BW\n"
                               "Home Insurance Renewal Notice\nTotal annual premium\t£356.61";
    const std::string decision = "Ashford Borough Council\nCivic Centre, Tannery Lane, Ashford TN23 1PL\n"
                                 "Planning Permission Decision\n9 March 2026\nDear Mr Lowe,";
    const std::vector<std::array<std::string, 3>> cases{
        {"Kontoauszug", konto, "Raiffeisenbank Oberland eG"},
        {"KONTOAUSZUG Nr. 9/2025", konto, "Raiffeisenbank Oberland eG"},
        {"Relevé de compte", releve, "Crédit Maritime du Ponant"},
        {"Statement", statement, "HARBOR TRUST BANK"},
        {"Invoice", invoice, "Ashby Joinery Ltd"},
        // The paper's title line is what it is.
        {"Home Insurance Renewal Notice", notice, "Brightwell Home Insurance plc"},
        {"Planning Permission Decision", decision, "Ashford Borough Council"},
        // A name that begins with a kind's word is a name.
        {"Statement Coffee Roasters", roasters, "Statement Coffee Roasters"},
        {"Raiffeisenbank Oberland eG", konto, "Raiffeisenbank Oberland eG"},
        // The reader's account, named with its titled holder, sends nothing.
        {"Livret A de Mme Anne Le Goff", livret, "Crédit Maritime du Ponant"},
    };
    for (const auto& [issuer, page, kept] : cases) {
        DocumentCard card;
        card.issuer = issuer;
        card = PrintedPageChecks::checkIssuer(card, page);
        EXPECT_EQ(PrintedPageChecks::letterheadIssuer(card, page).issuer, kept) << issuer << " / " << page;
    }
    // A statement's bank read as its title goes too, and leaves the bank at the head the issuer.
    DocumentCard card;
    card.type = DocumentKind::bankStatement;
    card.issuer = "Kontoauszug";
    card.statement = CardStatement{};
    card.statement->institution = "Kontoauszug";
    card = PrintedPageChecks::checkIssuer(card, konto);
    EXPECT_FALSE(card.statement->institution);
    EXPECT_EQ(PrintedPageChecks::letterheadIssuer(card, konto).issuer, "Raiffeisenbank Oberland eG");
}

// A small model put a word of the page's next line into the sender's name: "Insurance" of "licensed
// and insured" before the rest of the letterhead. A name with a word no page prints is the model's,
// and the rest of it stands for the printed name it is part of; a scan's misread letter is printed.
TEST_F(IndexerTest, AnIssuerWithAWordNoPagePrintsLeavesTheLetterheadTheIssuer) {
    const std::string glazier = "# Brookfield Glass & Glazing\nLicensed and insured since 1998\n"
                                "Invoice 2231\nTotal due\t120.00";
    const std::string misread = "Brookfeld Glass & Glazing\nInvoice 2231\nTotal due\t120.00";
    const std::string unheaded = "Invoice 2231\nfrom Brookfield Glass & Glazing, licensed and insured\n"
                                 "Total due\t120.00";
    const std::vector<std::array<std::string, 3>> cases{
        {"Insurance Glass & Glazing", glazier, "Brookfield Glass & Glazing"},
        {"Brookfield Glass & Glazing Ltd", glazier, "Brookfield Glass & Glazing"},
        {"Insurance Glass & Glazing", unheaded, "Brookfield Glass & Glazing"},
        {"Brookfield Glass & Glazing", glazier, "Brookfield Glass & Glazing"},
        {"Brookfield Glass & Glazing", misread, "Brookfield Glass & Glazing"},
        {"Brook Field Glass & Glazing", glazier, "Brookfield Glass & Glazing"},
    };
    for (const auto& [issuer, page, kept] : cases) {
        DocumentCard card;
        card.type = DocumentKind::invoice;
        card.issuer = issuer;
        card = PrintedPageChecks::checkIssuer(card, page);
        EXPECT_EQ(PrintedPageChecks::letterheadIssuer(card, page).issuer, kept) << issuer << " / " << page;
    }
}

// A small model fills a statement's block on every card: on a receipt or a letter its holder and
// its bank are the sender's name or words of a sentence, and the letterhead names the sender.
TEST_F(IndexerTest, TheStatementBlockOfAReceiptOrALetterLeavesItsLetterheadTheIssuer) {
    struct Case {
        DocumentKind type;
        std::optional<std::string> holder;
        std::optional<std::string> institution;
        std::string page;
        std::string issuer;
    };
    const std::string receipt = "### Boulangerie du Pont Neuf\n8 quai Saint-Vincent, 69001 Lyon\nTOTAL TTC\t9,70";
    const std::string letter = "St Aldric's Hospital\nOutpatients Department, Hillcrest Road, Reading RG1 5AN\n"
                               "Dear Mr Osei,\nYour appointment with the cardiology clinic has been booked:\n"
                               "Wednesday 3 September 2025 at 10:40, Clinic C, first floor.";
    const std::string statement = "### Sparkasse Ebertal\nKontoinhaber: Lena Hoffmann\nNeuer Kontostand 1.204,50";
    const std::vector<Case> cases{
        {DocumentKind::receipt, "Boulangerie du Pont Neuf", std::nullopt, receipt, "Boulangerie du Pont Neuf"},
        {DocumentKind::letter, std::nullopt, "Cardiology Clinic", letter, "St Aldric's Hospital"},
        // A statement's holder is its reader and its bank its issuer.
        {DocumentKind::bankStatement, "Sparkasse Ebertal", std::nullopt, statement, ""},
        {DocumentKind::bankStatement, "Lena Hoffmann", "Sparkasse Ebertal", statement, "Sparkasse Ebertal"},
    };
    for (const Case& c : cases) {
        DocumentCard card;
        card.type = c.type;
        card.statement = CardStatement{};
        card.statement->accountHolder = c.holder;
        card.statement->institution = c.institution;
        card = PrintedPageChecks::checkIssuer(card, c.page);
        EXPECT_EQ(PrintedPageChecks::letterheadIssuer(card, c.page).issuer, c.issuer) << c.page;
    }
}

// A small model writes a letter's sender as its reader and a time of its body as the issuer: an
// organisation heading the page above its address, on a page that greets someone else, sent it.
TEST_F(IndexerTest, TheOrganisationHeadingALetterThatGreetsSomeoneElseIsItsSenderWhateverTheModelTookItFor) {
    struct Case {
        DocumentKind type;
        std::string page;
        // The reader the model wrote, and the issuer and reader the checks leave.
        std::string read;
        std::string issuer;
        std::optional<std::string> reader;
    };
    const std::string dentist = "Oakridge Dental Clinic\n42 Elm Avenue, Springfield\n2025-10-21\nDear Dana Whitfield,\n"
                                "This is a reminder of your check-up\non 2025-11-12 at 10:30 with Dr. Ruth Alvarez.\n"
                                "Kind regards, the Oakridge team";
    const std::string praxis = "# Zahnarztpraxis Lindner GmbH\nHauptstraße 12, 80331 München\nSehr geehrte Frau Roth,\n"
                               "Ihr Termin am 12.11.2025 um 10:30 Uhr.";
    const std::vector<Case> cases{
        {DocumentKind::letter, dentist, "Oakridge Dental Clinic", "Oakridge Dental Clinic", std::nullopt},
        {DocumentKind::payStub, dentist, "Oakridge Dental Clinic", "Oakridge Dental Clinic", std::nullopt},
        {DocumentKind::letter, praxis, "Zahnarztpraxis Lindner GmbH", "Zahnarztpraxis Lindner GmbH", std::nullopt},
        // A reader's own address block at the head, greeted by name, sent nothing.
        {DocumentKind::letter, "Jonas Keller\nAhornweg 9, 49733 Haren\nSehr geehrter Herr Keller,", "Jonas Keller", "",
         "Jonas Keller"},
        // Without a greeting, or without an address under it, nothing tells the head is the sender's.
        {DocumentKind::invoice, "Marlow & Finch Ltd\n12 High Street, Leeds\nInvoice 12\nTotal\t40.00",
         "Marlow & Finch Ltd", "", "Marlow & Finch Ltd"},
        {DocumentKind::letter, "Marlow & Finch Ltd\nDear Dana Whitfield,\nyour order has shipped.",
         "Marlow & Finch Ltd", "", "Marlow & Finch Ltd"},
    };
    for (const Case& c : cases) {
        DocumentCard card;
        card.type = c.type;
        card.issuer = "2025-11-12 at 10:30";
        // A pay stub's reader is its account's holder.
        if (c.type == DocumentKind::payStub) {
            card.statement = CardStatement{};
            card.statement->accountHolder = c.read;
        } else {
            card.recipient = c.read;
        }
        card = PrintedPageChecks::wholeIssuer(card, c.page);
        card = PrintedPageChecks::checkIssuer(card, c.page);
        card = PrintedPageChecks::letterheadIssuer(card, c.page);
        EXPECT_EQ(card.issuer, c.issuer) << c.page;
        EXPECT_EQ(card.statement ? card.statement->accountHolder : card.recipient, c.reader) << c.page;
    }
}

TEST_F(IndexerTest, APersonThePagePrintsWhereItsReaderStandsIsNoIssuer) {
    struct Case {
        std::string issuer;
        std::string firstPage;
        std::string issuerKept;
        std::optional<std::string> reader;
    };
    const std::vector<Case> cases{
        {"Dana Whitlow", "# Larkspur Electric Cooperative\nElectric service bill\nAccount holder: Dana Whitlow",
         "Larkspur Electric Cooperative", "Dana Whitlow"},
        {"Elena Ruiz", "# Crestline Card Services\nCrestline Rewards Card\nCardholder: Elena Ruiz",
         "Crestline Card Services", "Elena Ruiz"},
        {"Dana Whitlow", "# Meridian Auto Insurance\nRenewal notice\nDana Whitlow, 42 Maple Lane, Springfield",
         "Meridian Auto Insurance", "Dana Whitlow"},
        // A company the page labels as its reader is the reader too.
        {"Marlow & Finch Ltd", "# Pixelgrove Design Studio\nInvoice PG-2025-031\nBill to: Marlow & Finch Ltd, Leeds",
         "Pixelgrove Design Studio", "Marlow & Finch Ltd"},
        {"Hollis Hardware", "# Hollis & Daughters\nCustomer: Hollis Hardware", "Hollis & Daughters", "Hollis Hardware"},
        // One who heads the page sent it; a company's name and address alone is no reader's; without
        // a letterhead nothing tells.
        {"Jane Porter", "# Jane Porter\n12 Kirkgate Road\nBilled to: Acme Ltd", "Jane Porter", std::nullopt},
        {"Hollis Hardware", "# Hollis & Daughters\nHollis Hardware, 4 Mill Lane", "Hollis Hardware", std::nullopt},
        {"Dana Whitlow", "Electric service bill\nAccount holder: Dana Whitlow", "Dana Whitlow", std::nullopt},
    };
    for (const Case& c : cases) {
        DocumentCard card;
        card.issuer = c.issuer;
        const DocumentCard checked = PrintedPageChecks::letterheadIssuer(card, c.firstPage);
        EXPECT_EQ(checked.issuer, c.issuerKept) << c.firstPage;
        EXPECT_EQ(checked.recipient, c.reader) << c.firstPage;
    }
}

TEST_F(IndexerTest, ANameGivenToBothTheIssuerAndTheReaderIsTheLetterheadsOrTheReadersAlone) {
    const std::string kontoauszug = "### Sparkasse Ebertal\nKontoauszug Nr. 4/2025\nKontoinhaberin: Lena Hoffmann";
    DocumentCard card;
    card.issuer = "Lena Hoffmann";
    card.statement = CardStatement{};
    card.statement->accountHolder = "LENA HOFFMANN";
    card.statement->institution = "Lena Hoffmann";
    DocumentCard checked = PrintedPageChecks::letterheadIssuer(card, kontoauszug);
    EXPECT_EQ(checked.issuer, "Sparkasse Ebertal");
    EXPECT_FALSE(checked.statement->institution);
    EXPECT_EQ(checked.statement->accountHolder, "LENA HOFFMANN");
    // The company at the head is the issuer, and the reader's field only copied it.
    card.issuer = "Brightwater Energy";
    card.statement->accountHolder = "Brightwater Energy";
    card.statement->institution = "Brightwater Energy";
    checked = PrintedPageChecks::letterheadIssuer(card, "### Brightwater Energy\nYour electricity bill");
    EXPECT_EQ(checked.issuer, "Brightwater Energy");
    EXPECT_EQ(checked.statement->institution, "Brightwater Energy");
    EXPECT_FALSE(checked.statement->accountHolder);
    // A letterhead that begins with the name settles it too; without one nothing tells, and the
    // names stay; another issuer stays.
    card.statement.reset();
    card.recipient = "Oakridge";
    card.issuer = "Oakridge";
    checked = PrintedPageChecks::letterheadIssuer(card, "### Oakridge Dental Care\nDear Ms Whitlow,");
    EXPECT_EQ(checked.issuer, "Oakridge");
    EXPECT_FALSE(checked.recipient);
    card.recipient = "Lena Hoffmann";
    card.issuer = "Lena Hoffmann";
    EXPECT_EQ(PrintedPageChecks::letterheadIssuer(card, "Kontoauszug\nLena Hoffmann").issuer, "Lena Hoffmann");
    card.issuer = "Sparkasse Ebertal";
    EXPECT_EQ(PrintedPageChecks::letterheadIssuer(card, kontoauszug).issuer, "Sparkasse Ebertal");
    // A payslip's employee, written as its issuer and its payer, is its reader; the employer at the
    // head pays. The label after the name ("Employee no.") is none of it.
    const std::string payslip = "### Tullamore Precision Tooling Ltd\nPayslip - June 2026\n"
                                "Employee: Aoife Brennan Employee no. 0417\nNet pay\t€2,883.65";
    DocumentCard slip;
    slip.type = DocumentKind::payStub;
    slip.issuer = "Aoife Brennan";
    slip.statement = CardStatement{};
    slip.statement->institution = "Aoife Brennan";
    slip = PrintedPageChecks::checkIssuer(PrintedPageChecks::wholeIssuer(slip, payslip), payslip);
    slip = PrintedPageChecks::letterheadIssuer(slip, payslip);
    EXPECT_EQ(slip.issuer, "Tullamore Precision Tooling Ltd");
    EXPECT_EQ(slip.recipient, "Aoife Brennan");
}

TEST_F(IndexerTest, AnIssuerMustBePrintedWhateverFiguresTheCardHolds) {
    const std::string cardLines = "Carte Azuréa\n04/02 Hôtel Mercure\t96,00\n05/02 Pharmacie Centrale\t12,40\n"
                                  "06/02 SNCF Lyon Part-Dieu\t45,00";
    struct Case {
        std::string issuer;
        std::string page;
        std::optional<Cents> total;
        std::string kept;
    };
    const std::vector<Case> cases{
        {"Invented Corp", "A letter about nothing", 1250, ""},
        {"Bank of America", "Sonnenschein Bakery\nRye loaf 4.20\nTotal 4.20", 420, ""},
        {"Sonnenschein", "SONNENSCHEIN BAKERY\nRye loaf 4.20\nTotal 4.20", 420, "Sonnenschein"},
        // A line's label is no issuer.
        {"Website", "Harbor Web Studio\nWebsite redesign\t$1,100.00\nTotal due\t$1,100.00", 110000, ""},
        {"Rent October", "First Meridian Bank\n2025-10-20 Rent October\t-$1,450.00", std::nullopt, ""},
        {"Harbor Web Studio", "Harbor Web Studio\nHarbor Web Studio hosting\t$150.00", 15000, "Harbor Web Studio"},
        // An address is no issuer.
        {"Hafenstraße 1", "Stadtwerke Nordhafen GmbH\nHafenstraße 1, 20457 Hamburg", 17110, ""},
        // Nor is a town printed only in addresses and beside the day.
        {"Hamburg", "Krankenkasse Vitalis\nPostfach 10 20 30, 20095 Hamburg\nHamburg, 28.11.2025", std::nullopt, ""},
        {"Hamburg", "Hamburg Port Authority\nHamburg, 28.11.2025", std::nullopt, "Hamburg"},
        {"Invented Corp", "A letter about nothing", std::nullopt, ""},
        {"various", "various things", std::nullopt, ""},
        {"AT&T", "Your AT&T account", std::nullopt, "AT&T"},
        {"Müller GmbH", "Sehr geehrte Frau, MÜLLER GMBH", std::nullopt, "Müller GmbH"},
        {"IBM", "I B M Corporation", std::nullopt, "IBM"},
        // A document's number is no one, a name with a number in it is.
        {"F-2025-064", "Atelier Roux\nFacture n° F-2025-064\nTotal 120,00", 12000, ""},
        {"RE 2025/0412", "Malerbetrieb Kunz\nRechnung RE 2025/0412\nSumme 120,00", 12000, ""},
        {"7-Eleven", "7-Eleven Store 2231\nTotal 4.20", 420, "7-Eleven"},
        {"1&1", "1&1 Telecom GmbH\nRechnungsbetrag 29,99", 2999, "1&1"},
        // A name's words stand together: words of it on lines of their own are no name printed.
        {"Hôtel de la Gare, Lyon", cardLines, 15340, ""},
        {"Hôtel de la Gare, Lyon", "04/02 Hôtel Mercure\t96,00\n05/02 Lyon Parking\t12,40", 10840, ""},
        {"Hôtel de la Gare, Lyon", "HÔTEL DE LA GARE\nLYON\n" + cardLines, 15340, "Hôtel de la Gare, Lyon"},
        // Cut across a line break, its company form on the next line, in capitals, without its accents,
        // joined by another word for "and", or with a word misread.
        {"Northwind Power & Light", "Northwind Power &\nLight\n123 Grid Street", 4200, "Northwind Power & Light"},
        {"Stadtwerke Nordhafen GmbH", "Stadtwerke Nordhafen\nGmbH\nHafenstraße 1", 17110, "Stadtwerke Nordhafen GmbH"},
        {"Müller & Söhne", "MUELLER\nMÜLLER UND SÖHNE\nSumme 12,00", 1200, "Müller & Söhne"},
        {"Maison Lefèvre et Fils", "MAISON LEFEVRE & FILS\nTotal 8,00", 800, "Maison Lefèvre et Fils"},
        {"Bäckerei Kornblume Schmidt", "Backerei K0rnblume Schmidt\nSumme 4,20", 420, "Bäckerei Kornblume Schmidt"},
        {"Bäckerei Kornblume Schmidt", "Backerei\nWeizenbrot 2,10\nSchmidt 4,20", 420, ""},
    };
    for (const Case& c : cases) {
        DocumentCard card;
        card.issuer = c.issuer;
        card.totalCents = c.total;
        EXPECT_EQ(PrintedPageChecks::checkIssuer(card, c.page).issuer, c.kept) << c.issuer << " / " << c.page;
    }
    // The card's other names are held to the pages alike.
    DocumentCard card;
    card.recipient = "Dana Whitlow";
    card.author = "Jordan Avery";
    card.statement = CardStatement{};
    card.statement->institution = "Bank of America";
    card.statement->accountHolder = "D. Whitlow";
    const DocumentCard checked = PrintedPageChecks::checkIssuer(card, "Harborlight Bank\nDana Whitlow\n42 Maple Lane");
    EXPECT_EQ(checked.recipient, "Dana Whitlow");
    EXPECT_EQ(checked.statement->accountHolder, "D. Whitlow");
    EXPECT_EQ(PrintedPageChecks::checkIssuer(card, "Kontoinhaber: WHITLOW, DANA").recipient, "Dana Whitlow");
    EXPECT_FALSE(PrintedPageChecks::checkIssuer(card, "Dana's Deli\t4,20\nWhitlow Farm\t3,10").recipient);
    EXPECT_FALSE(checked.author);
    EXPECT_FALSE(checked.statement->institution); // "Bank" alone of it stands on the page
    card.recipient = "3 place Bellecour, 69002 Lyon";
    EXPECT_FALSE(
        PrintedPageChecks::checkIssuer(card, "Client : Dana Whitlow, 3 place Bellecour, 69002 Lyon").recipient);
    // Nor is one of the goods, or a word printed only beside a price, who the paper is by or for.
    // The customer the page labels is who the slip is for, not its author.
    const std::vector<std::array<std::string, 4>> readers{
        {"Zeitung", "Kiosk Birkenweg\nZeitung\t2,80\nSUMME\t2,80", "", ""},
        {"Brezel", "Kiosk Birkenweg\nBrezel\t1,15\nSUMME\t1,15", "", ""},
        {"Dana Whitlow", "Kiosk Birkenweg\nKunde: Dana Whitlow\nZeitung\t2,80", "Dana Whitlow", ""},
    };
    for (const auto& [name, page, kept, keptAuthor] : readers) {
        DocumentCard slip;
        slip.recipient = name;
        slip.author = name;
        slip.items = {CardItem{"Zeitung", {}, 280, {}, {}, {}, {}, {}, {}, {}}};
        const DocumentCard checkedSlip = PrintedPageChecks::checkIssuer(slip, page);
        EXPECT_EQ(checkedSlip.recipient.value_or(""), kept) << name << " / " << page;
        EXPECT_EQ(checkedSlip.author.value_or(""), keptAuthor) << name << " / " << page;
    }
    // Nor are some words of the issuer's name someone of their own.
    DocumentCard bill;
    bill.issuer = "Larkspur Mobile";
    bill.author = "mobile";
    bill.recipient = "Mobile";
    const DocumentCard partly =
        PrintedPageChecks::checkIssuer(bill, "Larkspur Mobile\nMobile phone bill\nAccount holder: Dana Whitlow");
    EXPECT_EQ(partly.issuer, "Larkspur Mobile");
    EXPECT_FALSE(partly.author || partly.recipient);
    card.recipient = "Receipt";
    card.location = "Receipt";
    card.statement->institution = "Receipt";
    card.statement->accountType = "Reent";
    const DocumentCard receipt = PrintedPageChecks::checkIssuer(card, "Corner Bakery\nLeeds LS1 6BR\nReceipt");
    EXPECT_FALSE(receipt.recipient || receipt.location || receipt.statement->institution ||
                 receipt.statement->accountType);
    card.location = "Leeds LS1 6BR";
    card.statement->accountType = "Checking";
    const DocumentCard kept = PrintedPageChecks::checkIssuer(card, "Corner Bakery\nLeeds LS1 6BR\nChecking account");
    EXPECT_EQ(kept.location, "Leeds LS1 6BR");
    EXPECT_EQ(kept.statement->accountType, "Checking");
    card.statement->institution = "Harborlight Bank N.A.";
    EXPECT_EQ(PrintedPageChecks::checkIssuer(card, "Harborlight Bank\nDana Whitlow").statement->institution,
              "Harborlight Bank N.A.");
}

TEST_F(IndexerTest, ALinesNamesAndQuantityAreHeldToThePages) {
    const std::string invoice = "Harbor Web Studio\nInvoice INV-2041\nWebsite redesign £1,100.00\n"
                                "Hosting, one year £150.00\nTotal £1,250.00";
    DocumentCard card;
    card.type = DocumentKind::invoice;
    card.issuer = "Harbor Web Studio";
    card.currency = "GBP";
    card.items = {CardItem{"H&M", 1250, 125000, {}, {}, {}, {}, {}, std::string("1250.00"), {}},
                  CardItem{"Website redesign", 1, 110000, {}, {}, {}, {}, {}, std::string("T"), {}},
                  CardItem{"Hosting", {}, 15000, {}, {}, {}, {}, {}, {}, {}}};
    CardTransaction paid;
    paid.merchant = "H&M";
    paid.cents = 125000;
    paid.kind = CardTransaction::Kind::bill;
    card.transactions = {paid};
    std::vector<std::string> leftOut;
    const DocumentCard checked = PrintedPageChecks::checkLines(card, invoice, leftOut);
    ASSERT_EQ(checked.items.size(), 2u);
    EXPECT_EQ(checked.items[0].description, "Website redesign");
    EXPECT_FALSE(checked.items[0].quantity) << "no quantity is printed";
    EXPECT_EQ(checked.items[0].taxCode, "T");
    EXPECT_EQ(leftOut, std::vector<std::string>{"item £1,250.00"});
    EXPECT_EQ(checked.transactions.at(0).merchant, "Harbor Web Studio");
    // Nor is one of the goods, printed beside its price, whom the money went to.
    for (const char* payee : {"Website redesign", "Web Studio"}) {
        card.transactions.at(0).merchant = payee;
        EXPECT_EQ(PrintedPageChecks::checkLines(card, invoice, leftOut).transactions.at(0).merchant,
                  "Harbor Web Studio")
            << payee;
    }
    card.transactions.at(0).merchant = "H&M";
    // A statement's lines keep the payees they name.
    card.type = DocumentKind::cardStatement;
    EXPECT_EQ(PrintedPageChecks::checkLines(card, invoice, leftOut).transactions.at(0).merchant, "H&M");
}

TEST_F(IndexerTest, ATitleIsWordsAndHoldsOnlyFiguresThePagesPrint) {
    const std::string bill = "Stadtwerke Nordhafen GmbH\nHafenstraße 1, 20457 Hamburg\nStromrechnung\n"
                             "Rechnungsdatum: 05.03.2026\nArbeitspreis 129,78 €\nZu zahlen 171,10 €\n"
                             "Hamburg, 05.03.2026";
    const std::vector<std::pair<std::string, std::string>> cases{
        {"Stromrechnung März 2026", "Stromrechnung März 2026"},
        {"Stromrechnung 05.03.2026", "Stromrechnung 05.03.2026"},
        {"Electricity bill, 171.10 EUR", "Electricity bill, 171.10 EUR"},
        {"85,00 €", ""},
        {"2026-07-07", ""},
        {"Hafenstraße 1, 20457 Hamburg", ""},
        {"Stromrechnung 2026-07-07", ""},
        {"Bill of 999.99", ""},
        {"TVA 20 %", ""},
        // Words the pages print, or the words of a kind of document; a misread name is neither.
        {"Stadtwerke Nordhafen", "Stadtwerke Nordhafen"},
        {"Jahresabrechnung", "Jahresabrechnung"},
        {"Ihr Bank", ""},
        {"Nordhafen Energie Jahresrechnung", ""},
        {"Hamburg Port Authority", ""},
        // A town printed only in addresses and beside the day is no title.
        {"Hamburg", ""},
    };
    for (const auto& [title, kept] : cases) {
        DocumentCard card;
        card.title = title;
        EXPECT_EQ(PrintedPageChecks::checkTitle(card, bill).title, kept) << title;
    }
}

// A title that names someone is that name as the pages print it, every word, as a name; beside
// it may stand the words of a kind of document, which the pages need not print.
TEST_F(IndexerTest, ATitleThatIsANameIsTheNameThePagesPrint) {
    const std::string receipt = "# Boulangerie du Pont Neuf\n8 quai Saint-Vincent, 69001 Lyon\n"
                                "12/04/2025  08:12  Caisse 2\nBaguette tradition\t1,30\nTOTAL TTC\t9,70\n"
                                "Payé par carte";
    const std::string letter = "St Aldric's Hospital\nOutpatients Department, Hillcrest Road, Reading RG1 5AN\n"
                               "Dear Mr Osei,\nYour appointment with the cardiology clinic has been booked:";
    const std::string bill = "Stadtwerke Talheim GmbH\nIhre Stromrechnung 2024\nNachzahlung 122,85 €";
    const std::string invoice = "PIXELGROVE DESIGN STUDIO\nINVOICE PG-2025-031\nTotal due £9,648.00";
    const std::vector<std::array<std::string, 3>> cases{
        {"Boucherie du Pont Neuf", receipt, ""},
        {"Facture Boucherie du Pont Neuf", receipt, ""},
        {"Cardiology Clinic", letter, ""},
        {"Appointment with the Cardiology Clinic", letter, ""},
        {"Stadtwerke Talberg", bill, ""},
        {"Baguette tradition", receipt, ""},
        {"Boulangerie du Pont Neuf", receipt, "Boulangerie du Pont Neuf"},
        {"Reçu Boulangerie du Pont Neuf", receipt, "Reçu Boulangerie du Pont Neuf"},
        {"Ticket de caisse", receipt, "Ticket de caisse"},
        {"St Aldric's Hospital", letter, "St Aldric's Hospital"},
        {"Stadtwerke Talheim Invoice", bill, "Stadtwerke Talheim Invoice"},
        {"Stadtwerke Talheim – Electricity bill 2024, 122.85 EUR", bill,
         "Stadtwerke Talheim – Electricity bill 2024, 122.85 EUR"},
        {"Pixelgrove Design Studio Invoice PG-2025-031", invoice, "Pixelgrove Design Studio Invoice PG-2025-031"},
        {"Cardiology Clinic", "CARDIOLOGY CLINIC\nSt Aldric's Hospital", "Cardiology Clinic"},
        // A line of the reader's address, above its postcode's line, in whatever language.
        {"5 Cotham Hill", "Westmere Water\nMr Tomasz Nowak\n5 Cotham Hill\nBristol BS6 6JX\nBalance\t-£23.40", ""},
        {"Via Ghibellina 40", "Energia Valdarno S.p.A.\nGiovanni Serra\nVia Ghibellina 40\n50122 Firenze", ""},
        {"Studio 54", "Studio 54\nBristol BS6 6JX\nTotal 12.00", "Studio 54"},
        {"Studio 54", "Westmere Water\nStudio 54\nTotal 12.00\nBristol BS6 6JX", "Studio 54"},
        // A day and a time say nothing of what the paper is, whatever the page prints.
        {"2025-11-12 at 10:30", letter + "\n12 November 2025 at 10:30", ""},
        {"le 3 mars à 9h", "Cabinet Morel\nle 3 mars à 9h", ""},
    };
    for (const auto& [title, page, kept] : cases) {
        DocumentCard card;
        card.title = title;
        EXPECT_EQ(PrintedPageChecks::checkTitle(card, page).title, kept) << title;
    }
}

// A small model titles a letter by its addressee's line: the subject its head prints says what it
// is, and without one it has no title.
TEST_F(IndexerTest, ATitleThatIsTheReadersNameIsTheLettersSubject) {
    const std::string pflegekasse = "Rheinland Pflegekasse\nAm Stadtgarten 4, 50667 Köln\nHerrn Jonas Keller\n"
                                    "Birkenallee 12, 53111 Bonn\nIhre Pflegestufe ab 1. März 2026\n"
                                    "Sehr geehrter Herr Keller,\nab dem 1. März gilt Ihre neue Pflegestufe.";
    const std::string energie = "Énergies du Lac\nM. Théo Garnier\n12 rue des Lilas, 74000 Annecy\n"
                                "Objet : Votre nouveau contrat\nMonsieur Garnier,";
    const std::string insurer = "Calder Mutual Insurance\nMs Priya Raman\n14 Quay Street, Bristol BS1 4DJ\n"
                                "Subject: Your home policy renewal\nDear Ms Raman,";
    const std::string agua = "Aguas de Valdemora\nLucía Ortega\nSu factura de agua de marzo\nEstimada Sra. Ortega:";
    const std::string plain = "Calder Mutual Insurance\nMs Priya Raman\nPriya Raman\nDear Ms Raman,\n"
                              "your policy renews next month.";
    struct Case {
        std::string title;
        std::string page;
        std::optional<std::string> recipient;
        std::string kept;
    };
    const std::vector<Case> cases{
        {"Herrn Jonas Keller", pflegekasse, std::nullopt, "Ihre Pflegestufe ab 1. März 2026"},
        {"Jonas Keller", pflegekasse, std::nullopt, "Ihre Pflegestufe ab 1. März 2026"},
        {"M. Théo Garnier", energie, std::nullopt, "Votre nouveau contrat"},
        {"Ms Priya Raman", insurer, std::nullopt, "Your home policy renewal"},
        {"Lucía Ortega", agua, std::nullopt, "Su factura de agua de marzo"},
        {"Ms Priya Raman", plain, std::nullopt, ""},
        {"Priya Raman", plain, std::string("Priya Raman"), ""},
        // A title that is no reader's name stays.
        {"Calder Mutual Insurance", insurer, std::nullopt, "Calder Mutual Insurance"},
        {"Théo Garnier", "Énergies du Lac\nThéo Garnier, conseiller\nMadame Perrin,", std::nullopt, "Théo Garnier"},
    };
    for (const Case& c : cases) {
        DocumentCard card;
        card.type = DocumentKind::letter;
        card.title = c.title;
        card.recipient = c.recipient;
        EXPECT_EQ(PrintedPageChecks::checkTitle(card, c.page).title, c.kept) << c.title << " / " << c.page;
    }
}

TEST_F(IndexerTest, AnIssuerPrintedOnlyInsideALongerNameTakesTheWholeName) {
    const std::string bill = "Northgrid Energy\nEnergy used: 412 kWh\nEnergy charge\t$71.40";
    const std::vector<std::array<std::string, 3>> cases{
        {"Energy", bill, "Northgrid Energy"},
        {"Energy", "ELECTRICITY BILL\nEnergy used: 412 kWh", ""},
        {"Northwind", "Northwind Power & Light\n123 Grid Street", "Northwind Power & Light"},
        {"Harbor Web Studio", "Harbor Web Studio\nINVOICE INV-2041", "Harbor Web Studio"},
        // A form in small letters is of the name.
        {"Home Insurance plc", "### Brightwell Home Insurance plc\nHome Insurance Renewal Notice",
         "Brightwell Home Insurance plc"},
        {"AT&T", "Your AT&T account", "AT&T"},
        // A company's form alone names no one: the name it ends is the issuer.
        {"LDA", "Eletro Boavista Unipessoal, Lda.\nAvenida da Boavista 1120, 4100-130 Porto",
         "Eletro Boavista Unipessoal, Lda."},
        {"Lda.", "FATURA FT A/2026/214\nTotal (EUR) 1.104,54", ""},
        {"Invented Corp", "A letter about nothing", "Invented Corp"},
        {"1", "Harbor Web Studio\nPage 1 of 1", ""},
        {"no", "Greenleaf Market\nReceipt No 0047-2219", ""},
        {"not registered for VAT", "Corner Bakery\nNot registered for VAT", ""},
        {"20 August 2025", "St Aldric's Hospital\n11 August 2025\nSee you on 20 August", ""},
        // Words of a sentence are no one's name; the same words as a name are.
        {"Cardiology Clinic", "St Aldric's Hospital\nYour appointment with the cardiology clinic has been booked", ""},
        {"Cardiology Clinic", "Cardiology Clinic\nYour appointment with the cardiology clinic", "Cardiology Clinic"},
        {"Cardiology Clinic", "CARDIOLOGY CLINIC\nSt Aldric's Hospital", "Cardiology Clinic"},
    };
    for (const auto& [issuer, page, kept] : cases) {
        DocumentCard card;
        card.issuer = issuer;
        card.totalCents = 6130;
        EXPECT_EQ(PrintedPageChecks::wholeIssuer(card, page).issuer, kept) << issuer << " / " << page;
    }
}

TEST_F(IndexerTest, RepliesPassOnlyWhenTheyEndedReachedTheirCapOrBeganToRepeat) {
    EXPECT_NO_THROW(Indexer::checkReply(replyOf("{}", StopReason::maxTokens)));
    EXPECT_NO_THROW(Indexer::checkReply(replyOf("{}", StopReason::repeating)));
    GenerateReply failed = replyOf("");
    failed.error = "out of memory";
    try {
        Indexer::checkReply(failed);
        FAIL();
    } catch (const PageReadError& error) {
        EXPECT_EQ(error.errorDescription, "card: out of memory");
    }
    try {
        Indexer::checkReply(replyOf("", StopReason::cancelled));
        FAIL();
    } catch (const PageReadError& error) {
        EXPECT_EQ(error.errorDescription, "card: answer stopped (cancelled)");
    }
    EXPECT_EQ(Indexer::repairAmounts("Total $\n12.50\nTip .99"), "Total $12.50\nTip 0.99");
}

// The repairs of printed amounts hold over a page of any length: a long run of blanks after a
// currency sign overflowed the stack of a recursive matcher.
TEST(IndexerAmounts, RepairsHoldOverAnyRunOfBlanks) {
    const std::string blanks(200'000, ' '), tabs(200'000, '\t');
    const struct {
        std::string text, repaired;
    } cases[] = {
        {"Tip .99 (.50) .5 .999 1.99\n.25", "Tip 0.99 (0.50) .5 .999 1.99\n0.25"},
        {"Total € \t\n 12,50 £\n7 ¥\n\t8", "Total €12,50 £7 ¥8"},
        {"$\n\n12 $ 12 $\nx", "$\n\n12 $ 12 $\nx"},
        {"$\n.99", "$0.99"},
        {"Total $" + blanks + "\n" + tabs + "12.50", "Total $12.50"},
        {"Total $" + blanks + "x" + tabs, "Total $" + blanks + "x" + tabs},
    };
    for (const auto& c : cases) EXPECT_EQ(Indexer::repairAmounts(c.text), c.repaired) << c.text.substr(0, 40);
}

// A receipt prints one line again for each of a thing scanned apart: an answer keeps as many
// copies in a row as the page prints, and one stopped at its cap inside a longer run keeps those,
// as read in part.
TEST_F(IndexerTest, CopiesOfALineAreALoopOnlyInAnAnswerThatDidNotEnd) {
    const json item = {{"description", "Yogurt"},  {"department", nullptr},
                       {"code", nullptr},          {"quantity", nullptr},
                       {"unit_price", nullptr},    {"regular_price", nullptr},
                       {"savings", json::array()}, {"amount", 0.5},
                       {"tax_code", nullptr},      {"category", "Groceries & Supplies"}};
    struct Case {
        int copies;
        StopReason stop;
        std::size_t items;
        bool cut;
    };
    for (const Case& c : {Case{4, StopReason::endOfText, 4, false}, Case{9, StopReason::maxTokens, 4, true}}) {
        // The items come last, as the schema orders them.
        std::string text = receiptReply().dump();
        text.pop_back();
        text += R"(,"items":[)" + item.dump();
        for (int i = 1; i < c.copies; ++i) text += "," + item.dump();
        text += "]}";
        if (c.stop == StopReason::maxTokens) text.resize(text.size() - 40);
        script = [&](const GenerateRequest&) { return replyOf(text, c.stop); };
        const auto read = indexer.readCard("Bäckerei Müller\nYogurt 0.50\nYogurt 0.50\nYogurt 0.50\nYogurt 0.50\n"
                                           "Total 12.50",
                                           16384, std::nullopt, {});
        ASSERT_TRUE(read.value) << c.copies;
        EXPECT_EQ(read.value->items.size(), c.items) << c.copies;
        EXPECT_EQ(read.cut, c.cut) << c.copies;
    }
}

// A small model can write one array element over and over: the service stops the answer there,
// and the card is what was written before, as from an answer cut off at its cap.
TEST_F(IndexerTest, ACardAnswerThatBeginsToRepeatIsKeptUpToTheRepeat) {
    script = [](const GenerateRequest&) {
        std::string looping = receiptReply().dump();
        looping.pop_back();
        looping += R"(,"items":[{"description":"Bread","total":2.0,"savings":[2.00)";
        for (int i = 0; i < 60; ++i) looping += ",2.00";
        return replyOf(looping, StopReason::repeating);
    };
    const auto read = indexer.readCard("Bäckerei Müller\nBread 2.00\nTotal 12.50", 16384, std::nullopt, {});
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].stopOnRepeat);
    // A few lines get a card's budget, not the whole cap, that a looping model would fill.
    EXPECT_EQ(requests[0].maxTokens, 1024 + 38); // its 38 characters
    indexer.readCard(std::string(20000, 'x'), 16384, std::nullopt, {});
    EXPECT_EQ(requests.back().maxTokens, 16384);
    EXPECT_TRUE(read.cut);
    ASSERT_TRUE(read.value);
    EXPECT_EQ(read.value->issuer, "Bäckerei Müller");
    EXPECT_EQ(read.value->totalCents, 1250);
}

// A small model wrote the summary's own instruction back as the summary of a bill; what it wrote of
// the document stays.
TEST_F(IndexerTest, ASummaryThatCopiesThePromptIsNoSummary) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"one paragraph of two to four sentences; the first says what the document is, who issued it and its main "
         "amount and date, the rest its main facts. Write about the document itself, never about",
         ""},
        {"A receipt from Bäckerei Müller for 12.50.", "A receipt from Bäckerei Müller for 12.50."},
        {"A receipt from Bäckerei Müller for 12.50.\nWrite about the document itself, never about \"the text\" or "
         "this reading.",
         "A receipt from Bäckerei Müller for 12.50."},
    };
    for (const auto& [written, kept] : cases) {
        script = [&](const GenerateRequest&) {
            json reply = receiptReply();
            reply["summary"] = written;
            return replyOf(reply.dump());
        };
        const auto read = indexer.readCard("Bäckerei Müller\nBread 2.00\nTotal 12.50", 16384, std::nullopt, {});
        ASSERT_TRUE(read.value);
        EXPECT_EQ(read.value->summary, kept) << written;
    }
}

// A text the model's context can't hold, as a page read that looped to its cap makes, is read
// from its start in halves, and the card says it is cut; one that no half fits fails as before.
TEST_F(IndexerTest, ATextTooLongForTheModelIsReadFromItsStartAndTheCardIsCut) {
    const std::string looped = "Bäckerei Müller\nBread 2.00\nTotal 12.50\n" + std::string(20000, '7');
    for (const std::size_t holds : {std::size_t(6000), std::size_t(10)}) {
        requests.clear();
        script = [&](const GenerateRequest& request) {
            if (request.messages.back().content.size() <= holds) return replyOf(receiptReply().dump());
            GenerateReply tooLong;
            tooLong.stop = StopReason::error;
            tooLong.error = "chat template: prompt 10176 tokens fills the context 8192";
            tooLong.errorCode = ErrorCode::tooLongForModel;
            tooLong.promptTokens = 10176;
            return tooLong;
        };
        if (holds < 100) {
            EXPECT_THROW(indexer.readCard(looped, 16384, std::nullopt, {}), PageReadError);
            EXPECT_EQ(requests.size(), 4u) << "the whole text and three halves";
            continue;
        }
        const auto read = indexer.readCard(looped, 16384, std::nullopt, {});
        ASSERT_EQ(requests.size(), 3u) << "20,041 characters, then 10,020, then 5,010";
        EXPECT_THAT(requests.back().messages.back().content, ::testing::StartsWith("Bäckerei Müller\nBread 2.00"));
        EXPECT_TRUE(read.cut);
        ASSERT_TRUE(read.value);
        EXPECT_EQ(read.value->totalCents, 1250);
    }
}

TEST_F(IndexerTest, ChunksAreEmbeddedSixteenAtATimeWithTheDocumentPrefix) {
    DocumentCard card;
    card.title = "Lease";
    card.summary = "A lease.";
    EXPECT_TRUE(Indexer::chunks("", DocumentCard{}, "").empty());
    const auto alone = Indexer::chunks("", card, "scanned at the door");
    ASSERT_EQ(alone.size(), 2u);
    EXPECT_EQ(alone[0].context, "Document: Lease");
    EXPECT_EQ(alone[0].parent, 0);
    EXPECT_EQ(alone[1].context, "Document: Lease. The owner's note, written when they scanned it");
    EXPECT_EQ(alone[1].parent, 1);

    const std::string body = "Water and sewer charges for the quarter, read from the meter on the first day of each "
                             "month at 14 Mill Lane, paid by direct debit from the joint account";
    std::vector<Chunk> many(17, Chunk{Chunk::Kind::text, {}, "ctx", body, 0});
    indexer.documentPrefix = "title: none | text: ";
    EXPECT_EQ(indexer.embedChunks(many).size(), 17u);
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches[0].size(), 16u);
    EXPECT_EQ(batches[1].size(), 1u);
    EXPECT_EQ(batches[0][0], "title: none | text: ctx\n\n" + body);
    EXPECT_TRUE(indexer.embedChunks({}).empty());

    indexer.embed = [](const std::vector<std::string>& texts, std::stop_token) {
        return std::vector<std::vector<float>>(texts.size() - 1, std::vector<float>{1});
    };
    try {
        indexer.embedChunks(std::vector<Chunk>(16, many[0]));
        FAIL();
    } catch (const PageReadError& error) {
        EXPECT_EQ(error.errorDescription, "embedder returned 15 vectors");
    }
}

// The page lines a prose leaves out are the lines with a search word it lacks, whatever their case,
// in page order, each run of them a paragraph.
TEST(IndexerLines, ThePageLinesAProseLeavesOutAreThoseWithASearchWordItLacks) {
    const std::vector<std::string> pages{"Harbour Lettings Ltd\nDear Mr Grant,\nthe carpets were cleaned\n"
                                         "and the garden kept.\nYours sincerely",
                                         "Deposit returned: 1,150.00\nAccount 4471"};
    const struct {
        std::string prose, leftOut;
    } cases[]{
        {"# Harbour Lettings Ltd\nDear Mr Grant, the carpets were cleaned and the garden kept. Yours sincerely.\n"
         "Deposit returned: 1,150.00 to account 4471.",
         ""},
        {"# HARBOUR LETTINGS LTD\n\nA letter to Mr Grant.",
         "Dear Mr Grant,\nthe carpets were cleaned\nand the garden kept.\nYours sincerely\n\n"
         "Deposit returned: 1,150.00\nAccount 4471"},
        {"Harbour Lettings Ltd. Yours sincerely. Deposit returned: 1,150.00, account 4471, Dear Mr Grant.",
         "the carpets were cleaned\nand the garden kept."},
        {"Dear Mr Grant, the carpets were cleaned. Deposit returned: 1,150.00",
         "Harbour Lettings Ltd\n\nand the garden kept.\nYours sincerely\n\nAccount 4471"},
    };
    for (const auto& [prose, leftOut] : cases) EXPECT_EQ(Indexer::linesLeftOut(prose, pages), leftOut) << prose;
    EXPECT_EQ(Indexer::linesLeftOut("", {}), "");

    // What is left out is chunked after the prose and before the card's summary, in parents of its own.
    DocumentCard card;
    card.title = "Deposit";
    card.summary = "The deposit came back.";
    const std::vector<Chunk> list = Indexer::chunks("# Deposit\n\nA letter.", card, "", "Account 4471");
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[1].text, "Account 4471");
    EXPECT_EQ(list[1].context, "Document: Deposit");
    EXPECT_EQ(list[1].parent, list[0].parent + 1);
    EXPECT_EQ(list[2].text, "The deposit came back.");
    EXPECT_EQ(list[2].parent, list[1].parent + 1);
}

TEST_F(IndexerTest, AReceiptIsReadCheckedEmbeddedAndSaved) {
    const std::int64_t id =
        document("receipt.pdf", {"Bäckerei Müller\n09/14/2026\nBrot 12.50\nTOTAL 12.50"}, std::string("receipt"));
    indexer.indexDocument(*store, id, slots);

    ASSERT_EQ(requests.size(), 1u);
    EXPECT_THAT(requests[0].messages.at(1).content, HasSubstr("Brot 12.50"));
    const auto card = store->cards().card(id);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->type, "receipt");
    EXPECT_EQ(card->totalCents, 1250);
    EXPECT_EQ(textOf(card->date), "2026-09-14");
    EXPECT_FALSE(card->dueDate); // not printed, and receipts take none from terms
    auto& db = store->database();
    EXPECT_GT(scalar(db, "SELECT count(*) FROM chunks WHERE document_id = ?1 AND length(vector) = 6", {id}), 0);
    EXPECT_EQ(scalar(db, "SELECT count(*) FROM chunks WHERE document_id = ?1 AND length(vector) != 6", {id}), 0);
    EXPECT_EQ(scalar(db, "SELECT count(*) FROM step_parts WHERE document_id = ?1", {id}), 0);
}

// "Current Account statement" was read as the title "Account statement" set beside a sender
// "Current", and the bank's statements were filed as account statements.
TEST_F(IndexerTest, AHeadingThatIsATitleAsAWholeNamesTheKindAndNoSender) {
    const std::vector<std::tuple<std::string, std::string, std::string>> cases{
        {"# Kingsbridge Bank\nCurrent Account statement\nBalance brought forward\t2,145.60", "invoice",
         "bank_statement"},
        {"Kingsbridge Bank Current Account statement\nBalance carried forward 3,211.57", "invoice", "bank_statement"},
        {"Lakeshore Credit Union\nSavings account statement\nClosing balance 14,051.56", "other", "bank_statement"},
        {"Bäckerei Müller\n09/14/2026\nBrot 12.50\nTOTAL 12.50", "receipt", "receipt"},
        {"Harborlight Bank\nStatement for March 2025\nClosing balance 120.00", "bank_statement", "bank_statement"},
    };
    for (const auto& [page, model, kind] : cases) {
        const std::int64_t id = document("kind " + std::to_string(++dated), {page});
        script = [&](const GenerateRequest&) {
            json reply = receiptReply();
            reply["document_type"] = model;
            reply["issuer"] = "";
            reply["total_amount"] = nullptr;
            return replyOf(reply.dump());
        };
        indexer.indexDocument(*store, id, slots);
        const auto card = store->cards().card(id);
        ASSERT_TRUE(card) << page;
        EXPECT_EQ(card->type, kind) << page;
        EXPECT_NE(card->issuer, "Current") << page;
    }
    EXPECT_EQ(PrintedPageChecks::titlesApart("Current Account statement\nx"), "Current Account statement\nx");
}

// The small reader's answer on a bank's text-layer statement, as seen: every name field holds the
// account holder, the kind is "invoice". The saved card is the bank's statement, under the bank.
TEST_F(IndexerTest, ACardWhoseNamesAreAllTheReadersIsSavedUnderTheLetterhead) {
    const std::int64_t id = document("statement.pdf", {"### Sparkasse Ebertal\nKontoauszug Nr. 4/2025\n"
                                                       "Kontoinhaberin: Lena Hoffmann\nAuszugsdatum: 30.04.2025\n"
                                                       "Alter Kontostand vom 31.03.2025\t1.874,20\n"
                                                       "Neuer Kontostand vom 30.04.2025\t3.290,75"});
    script = [](const GenerateRequest&) {
        json reply = receiptReply();
        reply["document_type"] = "invoice";
        reply["date"] = "30.04.2025";
        reply["total_amount"] = nullptr;
        reply["issuer"] = "Lena Hoffmann";
        reply["recipient"] = "Lena Hoffmann";
        reply["statement"] = {{"account_holder", "Lena Hoffmann"}, {"institution", "Lena Hoffmann"}};
        return replyOf(reply.dump());
    };
    indexer.indexDocument(*store, id, slots);
    const auto card = store->cards().card(id);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->type, "bank_statement");
    EXPECT_EQ(card->issuer, "Sparkasse Ebertal");
    EXPECT_EQ(card->recipient, "Lena Hoffmann");
    ASSERT_TRUE(card->statement);
    EXPECT_FALSE(card->statement->institution);
}

// A small model writes the date as the page prints it, not in the date form it is asked for: it
// is read when exactly one of its readings is a day the page prints; otherwise the page's own.
TEST_F(IndexerTest, ACardDateWrittenAsPrintedIsReadOnlyWhenThePagePrintsThatOneDay) {
    const std::string named = "Invoice date: 5 August 2024";
    const std::string dotted = "Rechnungsdatum: 08.05.2024";       // points between the parts: day first
    const std::string pastMonthEnd = "Rechnungsdatum: 30.02.2024"; // printed, but no day
    const struct {
        const std::string& printed;
        const char* written;
        std::optional<std::string> kept;
    } cases[] = {
        {named, "2024-08-05", "2024-08-05"},
        {named, "2024/8/5", "2024-08-05"},
        {named, "5 August 2024", "2024-08-05"},
        {named, "5 august 2024", "2024-08-05"},
        {named, "August 5, 2024", "2024-08-05"},
        {named, "08/05/2024", "2024-08-05"},
        // A day the page does not print, or none, gives the day the page labels as the invoice's.
        {named, "6 August 2024", "2024-08-05"},
        {named, "2024-05-08", "2024-08-05"},
        {named, "5881-01-01", "2024-08-05"},
        {named, "Invoice date: 5 August 2024 and 4 September 2024", "2024-08-05"},
        {dotted, "8 May 2024", "2024-05-08"},
        {dotted, "08/05/2024", "2024-05-08"},
        {pastMonthEnd, "30.02.2024", std::nullopt},
    };
    int number = 0;
    for (const auto& c : cases) {
        const std::string page =
            "Rapid Flow Plumbing\nINVOICE RF-8812\n" + c.printed + "\nAmount due 250.00\nDue date: 4 September 2024";
        const std::int64_t id = document("invoice " + std::to_string(++number), {page}, std::string("invoice"));
        script = [&](const GenerateRequest&) {
            json reply = receiptReply();
            reply["document_type"] = "invoice";
            reply["issuer"] = "Rapid Flow Plumbing";
            reply["total_amount"] = 250;
            reply["date"] = c.written;
            reply["due_date"] = "5 august 2024";
            return replyOf(reply.dump());
        };
        indexer.indexDocument(*store, id, slots);
        const auto card = store->cards().card(id);
        ASSERT_TRUE(card) << c.written;
        EXPECT_EQ(textOf(card->date), c.kept) << c.written;
        // Not the model's, which is the issue date, but the one the page prints as due.
        EXPECT_EQ(textOf(card->dueDate), "2024-09-04") << c.written;
    }

    // A reply cut off where the model began to repeat itself, as the small model's card replies are.
    script = [](const GenerateRequest&) {
        json reply = receiptReply();
        reply["date"] = "5 august 2024";
        std::string looping = reply.dump();
        looping.pop_back();
        looping += R"(,"items":[{"description":"Call-out","total":70.0,"savings":[70.00)";
        for (int i = 0; i < 60; ++i) looping += ",70.00";
        return replyOf(looping, StopReason::repeating);
    };
    const auto read = indexer.readCard("Rapid Flow Plumbing\n" + named + "\nCall-out 70.00", 16384, std::nullopt, {});
    ASSERT_TRUE(read.cut && read.value);
    EXPECT_EQ(textOf(read.value->date), "2024-08-05");
}

TEST_F(IndexerTest, ADateTheModelLeftOutIsTheDocumentsOwnDayAsThePagePrintsIt) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
        // A receipt's day before its time, a letter's on a line of its own, after a place, or beside a label.
        {"# Copper Kettle Café\n08/03/2025 09:42 Table 6\nTOTAL\t£12.30", "2025-03-08"},
        {"# Greenleaf Market\n03/08/2025 09:42\nTOTAL\t$4.20", "2025-03-08"},
        {"# Bäckerei Sonnenkorn\n14.02.2025  07:31  Kasse 1\nSUMME EUR\t9,40", "2025-02-14"},
        {"St Aldric's Hospital\n11 August 2025\nDear Mr Carter,\nyour appointment is on 3 September 2025.",
         "2025-08-11"},
        {"Mairie de Saint-Aubin\nSaint-Aubin, le 19 juin 2025\nMadame, Monsieur,", "2025-06-19"},
        {"# Stadtwerke Talheim\nRechnungsdatum: 20.01.2025\nAbrechnungszeitraum: 01.01.2024 - 31.12.2024",
         "2025-01-20"},
        {"INVOICE PG-2025-031\nInvoice date: 3 February 2025\nDue date: 5 March 2025", "2025-02-03"},
        {"Facture F-17\nDate de facture : 04/03/2025\nDate d'échéance : 04/04/2025", "2025-03-04"},
        // A due date alone, a date inside a sentence, or two days that could each be the document's: none.
        {"Invoice 17\nDue date: 5 March 2025\nTotal 40.00", std::nullopt},
        {"Dear Mr Carter,\nyour appointment is on 3 September 2025.", std::nullopt},
        {"Kontoauszug\n01.03.2025\n31.03.2025", std::nullopt},
        {"Receipt\nDate: 02/03/2026 or 03/03/2026", std::nullopt},
    };
    for (const auto& [page, day] : cases) {
        EXPECT_EQ(undatedReadsAs(page), day) << page;
    }
}

// The small reader writes a day the page does not print ("2025-04-04" for a receipt printed
// 12/04/2025, "30 August 2025" for a letter of 11 August 2025). The saved card then carries the
// page's own document day, and its labelled due date for the model's unprinted one; never a due,
// order, service, payment, birth or period day for the document's, and none where the page leaves it
// open.
TEST_F(IndexerTest, AnUnprintedDayTheModelWroteIsTheDayThePageLabelsAsTheDocuments) {
    struct Case {
        std::string type;
        std::string page;
        std::optional<std::string> date, due;
    };
    const std::vector<Case> cases{
        {"receipt",
         "# Boulangerie du Pont Neuf\n8 quai Saint-Vincent, 69001 Lyon\n12/04/2025  08:12  Caisse 2\n"
         "Baguette tradition\t1,30\nTOTAL TTC\t9,70\ndont TVA 5,5 %\t0,51\nMerci et à bientôt !",
         "2025-04-12", std::nullopt},
        {"letter",
         "St Aldric's Hospital\nHillcrest Road, Norwich NR4 7UY\n11 August 2025\nDear Mr Carter,\n"
         "your appointment is on 3 September 2025 at 10:30.",
         "2025-08-11", std::nullopt},
        {"invoice",
         "# Pixelgrove Design Studio\nINVOICE PG-2025-031\nInvoice date: 3 February 2025\nDue date: 5 March 2025\n"
         "Bill to: Marlow & Finch Ltd\nTotal due\t£9,648.00",
         "2025-02-03", "2025-03-05"},
        {"utility_bill",
         "# Stadtwerke Talheim\nRechnungsdatum: 20.01.2025\nAbrechnungszeitraum: 01.01.2024 - 31.12.2024\n"
         "Nachzahlung\t122,85 EUR\nFällig am 14.02.2025",
         "2025-01-20", "2025-02-14"},
        {"invoice",
         "# Elektro Brandt\nRechnung vom 04.06.2025\nLeistungszeitraum: 02.06.2025\nGesamtbetrag\t1.234,50 EUR\n"
         "Zahlbar bis 18.06.2025. Bei Zahlung bis 11.06.2025 2% Skonto.",
         "2025-06-04", "2025-06-18"},
        {"invoice",
         "# Atelier Lumière Photographie\nDate de facture : 30/06/2025\nDate de la prestation : 21/06/2025\n"
         "Date d'échéance : 30/07/2025\nTotal TTC\t1 450,00 €",
         "2025-06-30", "2025-07-30"},
        {"invoice",
         "Plomberie Martin & Fils\nFacture n° 2025-044 du 18/02/2025\nNet à payer\t864,00 €\n"
         "À régler avant le 04/03/2025",
         "2025-02-18", "2025-03-04"},
        {"invoice",
         "Northfield IT Services\nInvoice date: 30/09/2025\nTerms: 30 days, due 30/10/2025\nTotal due GBP\t1,200.00",
         "2025-09-30", "2025-10-30"},
        // A bill paid by direct debit is due the day it is collected.
        {"utility_bill",
         "# Skyline Fibre\nBill date 01/08/2025\nTotal to pay\t52.50\nCollected by Direct Debit on 15/08/2025",
         "2025-08-01", "2025-08-15"},
        {"utility_bill",
         "# Stadtwerke Talheim\nRechnungsdatum: 20.01.2025\nNachzahlung\t122,85\n"
         "Der Betrag wird am 10.02.2025 von Ihrem Konto abgebucht.",
         "2025-01-20", "2025-02-10"},
        {"utility_bill", "# Télécom Horizon\nDate : 02/10/2025\nTotal TTC\t49,98\nPrélevé le 12/10/2025", "2025-10-02",
         "2025-10-12"},
        {"invoice", "Invoice 17\nInvoice date: 3 March 2025\nOrder date: 1 March 2025\nTotal £40.00", "2025-03-03",
         std::nullopt},
        {"letter", "Mairie de Saint-Aubin\nSaint-Aubin, le 19 juin 2025\nMadame, Monsieur,\nvotre dossier est complet.",
         "2025-06-19", std::nullopt},
        {"letter",
         "Krankenkasse Vitalis\nVersicherter: Jonas Weber\nGeburtsdatum: 12.03.1980\nHamburg, 28.11.2025\n"
         "Sehr geehrter Herr Weber,",
         "2025-11-28", std::nullopt},
        {"bank_statement", "Kingsbridge Bank\nStatement date: 31/05/2025\n01/05/2025\tOpening balance\t1,200.00",
         "2025-05-31", std::nullopt},
        // A birth day alone, several days none labels, a bill's period, a payment's day, two labelled days:
        // no day of the document; a statement's period ends on its day.
        {"letter", "Oakridge Medical Centre\nDate of birth: 12/03/1980\nDear Ms Shah,\nplease call us.", std::nullopt,
         std::nullopt},
        {"bank_statement", "Kontoauszug\n01.03.2025\n31.03.2025\nNeuer Kontostand 3.255,07 EUR", std::nullopt,
         std::nullopt},
        {"utility_bill", "Jahresabrechnung Strom\n01.01.2024 - 31.12.2024\nNachzahlung 122,85 EUR", std::nullopt,
         std::nullopt},
        {"receipt", "Corner Shop\nPayment date: 14/03/2025\nPaid by card £20.00", std::nullopt, std::nullopt},
        {"bank_statement",
         "Banque du Littoral\nRelevé du 01/03/2025 au 31/03/2025\nPrélèvement le 18/03/2025 Énergie Bleue\t-130,58\n"
         "Nouveau solde au 31/03/2025\t3 255,07",
         "2025-03-31", std::nullopt},
        {"invoice", "Invoice 17\nInvoice date: 3 March 2025\nIssue date: 1 March 2025\nTotal £40.00", std::nullopt,
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        // Days no page prints, as the small reader writes them.
        const auto [date, due] = savedDays(c.page, c.type, "2025-04-04", "30 August 2025");
        EXPECT_EQ(date, c.date);
        EXPECT_EQ(due, c.due);
    }
}

// A day the model wrote that the page prints for another thing (the billed period's first day, the
// due date) gives way to the day the page labels as the document's; a due date it copied from the
// issue date gives way to the labelled due date. Where the page labels no one day, the model's
// printed day stands.
TEST_F(IndexerTest, APrintedDayOfAnotherThingGivesWayToTheDayThePageLabels) {
    struct Case {
        std::string type, page, date, due;
        std::optional<std::string> savedDate, savedDue;
    };
    const std::string bill = "# Stadtwerke Talheim\nRechnungsdatum: 20.01.2025\n"
                             "Abrechnungszeitraum: 01.01.2024 - 31.12.2024\nNachzahlung\t122,85 EUR\n"
                             "Der Betrag wird am 10.02.2025 von Ihrem Konto abgebucht.";
    const std::string invoice = "# Pixelgrove Design Studio\nInvoice date: 3 February 2025\nDue date: 5 March 2025\n"
                                "Total due\t£9,648.00";
    const std::vector<Case> cases{
        {"utility_bill", bill, "2024-01-01", "2024-01-01", "2025-01-20", "2025-02-10"},
        {"invoice", invoice, "2025-03-05", "2025-02-03", "2025-02-03", "2025-03-05"},
        {"invoice", invoice, "2025-02-03", "2025-03-05", "2025-02-03", "2025-03-05"},
        {"receipt", "# Bäckerei Sonnenkorn\nDatum: 14.02.2025 07:31\nSUMME EUR\t9,40", "2025-02-14", "", "2025-02-14",
         std::nullopt},
        // A notice labels its own day; its cover's first day is another thing.
        {"insurance",
         "Brightwell Home Insurance plc\nHome Insurance Renewal Notice\nNotice date: 2 December 2026\n"
         "Cover from 1 January 2027 to 31 December 2027\nTotal annual premium\t£356.61",
         "2027-01-01", "", "2026-12-02", std::nullopt},
        // Two labelled days, or lone days only: the model's printed day stands.
        {"invoice", "Invoice 17\nInvoice date: 3 March 2025\nIssue date: 1 March 2025\nTotal £40.00", "2025-03-01", "",
         "2025-03-01", std::nullopt},
        {"bank_statement", "Kontoauszug\n01.03.2025\n31.03.2025\nNeuer Kontostand 3.255,07 EUR", "2025-03-31", "",
         "2025-03-31", std::nullopt},
        // A letter's head dates it on a line of its own; a day of its body is another thing.
        {"letter",
         "Oakridge Dental Clinic\n42 Elm Avenue, Springfield\n2025-10-21\nDear Dana Whitfield,\nThis is a reminder of "
         "your check-up\non 2025-11-12 at 10:30 with Dr. Ruth Alvarez.",
         "2025-11-12", "", "2025-10-21", std::nullopt},
        {"letter", "\nOakridge Dental Clinic\n2025-10-21\nDear Dana,\non 2025-11-12 at 10:30.", "2025-11-12", "",
         "2025-10-21", std::nullopt},
        {"letter",
         "Oakridge Dental Clinic\nDear Dana,\nYour check-up\nis booked\nfor you\nas asked\n2025-10-21\n"
         "on 2025-11-12 at 10:30.",
         "2025-11-12", "", "2025-11-12", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date + " " + c.due + " on " + c.page);
        const auto [date, due] = savedDays(c.page, c.type, c.date, c.due.empty() ? json() : json(c.due));
        EXPECT_EQ(date, c.savedDate);
        EXPECT_EQ(due, c.savedDue);
    }
}

TEST_F(IndexerTest, ACutFirstReadWithoutACardFailsOrGivesAnEmptyStatement) {
    script = [](const GenerateRequest&) { return replyOf(R"({"document_type":"rec)", StopReason::maxTokens); };
    const std::int64_t receipt = document("cut.pdf", {"Some receipt text"}, std::string("receipt"));
    try {
        indexer.indexDocument(*store, receipt, slots);
        FAIL();
    } catch (const PageReadError& error) {
        EXPECT_EQ(error.errorDescription, "card: answer cut off");
    }
    const std::int64_t statement = document("statement.pdf", {"Checking statement"}, std::string("bank_statement"));
    indexer.indexDocument(*store, statement, slots);
    const auto card = store->cards().card(statement);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->type, "bank_statement");
    EXPECT_EQ(scalar(store->database(), "SELECT count(*) FROM pages WHERE document_id = ?1 AND note LIKE ?2",
                     {statement, "read incompletely: 0 lines kept"}),
              1);
}

// The note on a read that was cut short says what it can: the lines kept of a statement, and no
// count for a card that has no lines. A reply whose JSON closed before it was stopped is no cut.
TEST_F(IndexerTest, ACutReadIsNotedTruthfullyAndAClosedReplyIsNoCut) {
    json invoice = receiptReply();
    invoice["document_type"] = "invoice";
    std::string looping = invoice.dump();
    looping.pop_back();
    looping += R"(,"tags":["Invoice","Invoice")";
    for (int i = 0; i < 40; ++i) looping += R"(,"Invoice")";
    struct Case {
        std::string kind;
        std::string reply;
        StopReason stop;
        std::string note;
    };
    const std::vector<Case> cases{
        {"invoice", looping, StopReason::repeating, "read incompletely: some fields may be missing"},
        {"letter", looping, StopReason::maxTokens, "read incompletely: some fields may be missing"},
        {"invoice", invoice.dump(), StopReason::maxTokens, ""},
        {"receipt", receiptReply().dump() + " ", StopReason::repeating, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind + " " + rawValue(c.stop) + " " + c.reply.substr(0, 60));
        script = [&](const GenerateRequest&) { return replyOf(c.reply, c.stop); };
        const std::int64_t id =
            document(c.kind + ".pdf", {"Bäckerei Müller\nReceipt 12.50\n2026-09-14"}, std::string(c.kind));
        indexer.indexDocument(*store, id, slots);
        ASSERT_TRUE(store->cards().card(id));
        EXPECT_EQ(scalarText(store->database(),
                             "SELECT ifnull(group_concat(note), '') FROM pages WHERE document_id = ?1", {id}),
                  c.note);
    }
}

// A long letter read in pieces: a try that fails on its third piece keeps the first read and the
// pieces done, and the next try reads only what is missing.
TEST_F(IndexerTest, KeptPiecesAreNotReadAgain) {
    std::string longText;
    for (int paragraph = 0; paragraph < 60; ++paragraph)
        longText += "Paragraph " + std::to_string(paragraph) + " of the agreement. " + std::string(1000, 'x') + "\n\n";
    const std::int64_t id = document("agreement.pdf", {longText}, std::string("contract"));
    store->documents().saveProse(longText, id, 1);
    int calls = 0;
    bool failThird = true;
    script = [&](const GenerateRequest& request) {
        ++calls;
        if (failThird && request.messages.at(1).content.find("Paragraph 50 ") != std::string::npos)
            return replyOf("", StopReason::cancelled);
        json card = receiptReply();
        card["document_type"] = "contract";
        card["total_amount"] = nullptr;
        return replyOf(card.dump());
    };
    EXPECT_THROW(indexer.indexDocument(*store, id, slots), PageReadError);
    const std::int64_t kept = scalar(store->database(),
                                     "SELECT count(*) FROM step_parts WHERE document_id = ?1 "
                                     "AND step = 'card'",
                                     {id});
    EXPECT_EQ(kept, 2); // the first read and the one piece that succeeded
    const auto first = CardPieces::firstReadFromJson(json::parse(store->pages().stepParts(id, "card").at(0).text));
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->split);
    EXPECT_FALSE(CardPieces::firstReadFromJson(json{{"card", json::object()}, {"cut", false}, {"split", false}}));

    failThird = false;
    calls = 0;
    indexer.indexDocument(*store, id, slots);
    EXPECT_EQ(calls, 2); // the missing piece and the whole-document read
    EXPECT_TRUE(store->cards().card(id));
    EXPECT_EQ(scalar(store->database(), "SELECT count(*) FROM step_parts WHERE document_id = ?1", {id}), 0);
}

TEST_F(IndexerTest, PeopleOfADocumentWithoutTextAreClearedWithoutAModelCall) {
    const std::int64_t id = document("blank.pdf", {""});
    indexer.indexDocument(*store, id, slots);
    requests.clear();
    indexer.documentPeople(*store, id, slots);
    EXPECT_TRUE(requests.empty());
    EXPECT_EQ(scalar(store->database(), "SELECT people_read FROM cards WHERE document_id = ?1", {id}), 1);
}

// A till's slip may print its one day after its number and before the time of the sale: where the
// model wrote no day, that is the slip's, and no day at all where the page prints another too.
TEST_F(IndexerTest, ASlipsOneDayBesideTheTimeOfItsSaleIsItsDate) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
        {"FRUTERIA SOL\nC/ Real 3, 41001 Sevilla\nTicket 0041   17/01/2026 09:12\nTOTAL 6,40", "2026-01-17"},
        {"Kiosk Nord\nBon 17  2026-01-17 09:12\nSumme 4,20", "2026-01-17"},
        {"Corner Deli\nOrder 88 01/17/2026 9:12\nTotal $6.40", "2026-01-17"},
        {"FRUTERIA SOL\nTicket 0041   17/01/2026 09:12\nDevoluciones hasta 17/02/2026\nTOTAL 6,40", std::nullopt},
        {"FRUTERIA SOL\nTicket 0041   17/01/2026\nTOTAL 6,40", std::nullopt},
    };
    for (const auto& [page, day] : cases) {
        EXPECT_EQ(undatedReadsAs(page), day) << page;
        DocumentCard card;
        card.type = DocumentKind::receipt;
        card.date = CardDay::fromText("2025-12-01");
        EXPECT_EQ(textOf(PrintedPageChecks::checkDates(card, page, std::nullopt).date), day) << page;
    }
}

// A receipt was paid on its day; a small reader copies that day into its due date.
TEST_F(IndexerTest, AReceiptsDueDayThatIsItsOwnDayIsNone) {
    const std::string slip = "Hollis Hardware\n17/01/2026 10:31\nTOTAL £4.20\nCard payment £4.20";
    DocumentCard card;
    card.type = DocumentKind::receipt;
    card.date = CardDay::fromText("2026-01-17");
    card.dueDate = CardDay::fromText("2026-01-17");
    EXPECT_FALSE(PrintedPageChecks::checkDates(card, slip, std::nullopt).dueDate);
    // A later day a receipt prints as due stays, and so does an invoice due on its own day.
    const std::string deposit = slip + "\nBalance due 24/01/2026";
    card.dueDate = CardDay::fromText("2026-01-24");
    EXPECT_EQ(textOf(PrintedPageChecks::checkDates(card, deposit, std::nullopt).dueDate), "2026-01-24");
    card.type = DocumentKind::invoice;
    card.dueDate = CardDay::fromText("2026-01-17");
    EXPECT_EQ(
        textOf(PrintedPageChecks::checkDates(card, "Invoice 17\n17/01/2026\nDue on receipt\nTotal £40.00", std::nullopt)
                   .dueDate),
        "2026-01-17");
}

// A small reader writes one name of a letter as both its author and its reader: the page tells
// them apart. A name it addresses by a title or its greeting is the reader's, in every language the
// library reads; the name signed below the greeting is the author's.
TEST_F(IndexerTest, OneNameWrittenAsALettersAuthorAndReaderIsToldApartByTheGreeting) {
    struct Case {
        std::string page, written;
        std::optional<std::string> author, recipient;
    };
    const std::vector<Case> cases{
        // The signer written as the reader too.
        {"Ashgrove Bowls Club\nMr Tom Reyes\n4 Mill Row, Leek ST13 5AB\nDear Mr Reyes,\nthe green opens in "
         "April.\nYours sincerely,\nAnn Pike",
         "Ann Pike", "Ann Pike", "Mr Tom Reyes"},
        {"Gemeinde Au\nFrau Petra Lang\nBergstraße 4, 83101 Au\nSehr geehrte Frau Lang,\ndie Bücherei ist "
         "zu.\nMit freundlichen Grüßen\nJonas Weber",
         "Jonas Weber", "Jonas Weber", "Frau Petra Lang"},
        {"Club Nautico Vela\nSra. Marta Roca\nCalle Mayor 3, 28013 Madrid\nEstimada Sra. Roca:\nel club abre en "
         "mayo.\nAtentamente,\nLuis Gil",
         "Luis Gil", "Luis Gil", "Sra. Marta Roca"},
        // The reader written as the author too.
        {"Ashgrove Bowls Club\nMr Tom Reyes\n4 Mill Row\nDear Mr Reyes,\nthe green opens in April.\nKind "
         "Regards\nAnn Pike\nHonorary Secretary",
         "Mr Tom Reyes", "Ann Pike", "Mr Tom Reyes"},
        {"Gemeinde Au\nFrau Petra Lang\nSehr geehrte Frau Lang,\ndie Bücherei ist zu.\nMit freundlichen "
         "Grüßen\nJonas Weber",
         "Frau Petra Lang", "Jonas Weber", "Frau Petra Lang"},
        // No name signed below the greeting: no author rather than the reader.
        {"Ashgrove Bowls Club\nMr Tom Reyes\nDear Mr Reyes,\nthe green opens in April.\nThe committee", "Mr Tom Reyes",
         std::nullopt, "Mr Tom Reyes"},
        // A letter signed by the name it greets, or one that greets no one by name: the names stay.
        {"Ashgrove Bowls Club\nTom Reyes\n4 Mill Row\nDear Tom Reyes,\nwelcome.\nTom Reyes", "Tom Reyes", "Tom Reyes",
         "Tom Reyes"},
        {"Ashgrove Bowls Club\nDear member,\nthe green opens in April.\nAnn Pike", "Ann Pike", "Ann Pike", "Ann Pike"},
    };
    for (const Case& c : cases) {
        DocumentCard card;
        card.type = DocumentKind::letter;
        card.author = c.written;
        card.recipient = c.written;
        const DocumentCard checked = PrintedPageChecks::checkIssuer(card, c.page);
        EXPECT_EQ(checked.author, c.author) << c.page;
        EXPECT_EQ(checked.recipient, c.recipient) << c.page;
    }
    // The reader written as the author alone is the recipient; without a greeting, nothing tells.
    DocumentCard card;
    card.type = DocumentKind::letter;
    card.author = "Mr Tom Reyes";
    const std::string bowls = "Ashgrove Bowls Club\nMr Tom Reyes\nDear Mr Reyes,\nthe green opens.\nAnn Pike";
    DocumentCard checked = PrintedPageChecks::checkIssuer(card, bowls);
    EXPECT_EQ(checked.author, "Ann Pike");
    EXPECT_EQ(checked.recipient, "Mr Tom Reyes");
    checked = PrintedPageChecks::checkIssuer(card, "Ashgrove Bowls Club\nMr Tom Reyes\nthe green opens.\nAnn Pike");
    EXPECT_EQ(checked.author, "Mr Tom Reyes");
    EXPECT_FALSE(checked.recipient);
}

// A bill whose account is in credit owes nothing: its total is the credit, below zero, whether the
// model took the previous balance or the credit as owed.
TEST_F(IndexerTest, ABillInCreditOwesNothing) {
    const std::string gas = "Eastgate Gas\nYour gas bill\nPrevious balance\t£61.75\nPayment received\t-£120.00\n"
                            "Gas used\t£39.65\nBalance\t-£18.60\nYour account is in credit by £18.60.";
    const std::string strom = "Stadtwerke Au\nStromrechnung\nAlter Saldo 61,75 €\nZahlung -120,00 €\n"
                              "Verbrauch 39,65 €\nIhr Guthaben: 18,60 €";
    struct Case {
        DocumentKind type;
        std::string page;
        Cents read;
        std::optional<Cents> kept;
    };
    const std::vector<Case> cases{
        {DocumentKind::utilityBill, gas, 6175, -1860},
        {DocumentKind::utilityBill, gas, 1860, -1860},
        {DocumentKind::utilityBill, strom, 6175, -1860},
        {DocumentKind::accountStatement, "Statement of account\nPrevious balance £61.75\nBalance: -£18.60", 1860,
         -1860},
        // Something still to pay, another kind of paper, or no credit printed: the total stays.
        {DocumentKind::utilityBill, "Your gas bill\nCredit balance brought forward £10.00\nAmount due £30.00", 3000,
         3000},
        {DocumentKind::bankStatement, "Current account\nBalance £18.60\nYou are in credit by £18.60", 1860, 1860},
        {DocumentKind::utilityBill, "Your gas bill\nPrevious balance £61.75\nAmount due £39.65", 3965, 3965},
        {DocumentKind::utilityBill, "Your gas bill\nBalance -£18.60\nIn credit by £20.00", 1860, 1860},
    };
    for (const Case& c : cases) {
        DocumentCard card;
        card.type = c.type;
        card.currency = "GBP";
        card.totalCents = c.read;
        EXPECT_EQ(PrintedPageChecks::checkFigures(card, 1, c.page).card.totalCents, c.kept) << c.page;
    }
}

// The words of a statement's ledger, on lines that open with a day, name what each line paid or
// was paid: no bank, sender or title, even joined into a name no line prints whole.
TEST_F(IndexerTest, ALedgerLinesWordsAreNoIssuerOrTitle) {
    const std::string statement = "### Harlow Mutual\nCurrent account statement\nAccount holder: Mr Sam Cole\n"
                                  "02 Mar\tWessex Council tax\n142.00\n05 Mar\tSalary Brindle Logistics\n"
                                  "18 Mar\tWestern Rail tickets\n64.30\n2026-03-22 Corner Grocers 9.10\n"
                                  "Closing balance £987.12";
    DocumentCard card;
    card.type = DocumentKind::bankStatement;
    card.issuer = "Western Rail Logistics";
    card.title = "Western Rail tickets";
    card.statement = CardStatement{};
    card.statement->institution = "Western Rail Logistics";
    DocumentCard checked = PrintedPageChecks::checkIssuer(card, statement);
    EXPECT_EQ(checked.issuer, "");
    EXPECT_FALSE(checked.statement->institution);
    EXPECT_EQ(PrintedPageChecks::letterheadIssuer(checked, statement).issuer, "Harlow Mutual");
    EXPECT_EQ(PrintedPageChecks::checkTitle(card, statement).title, "");
    // The bank printed at the head as well stays; so does a name on a page with a dated line or two.
    card.issuer = "Harlow Mutual";
    card.statement->institution = "Harlow Mutual";
    checked = PrintedPageChecks::checkIssuer(card, statement);
    EXPECT_EQ(checked.issuer, "Harlow Mutual");
    EXPECT_EQ(checked.statement->institution, "Harlow Mutual");
    card.issuer = "Western Rail";
    EXPECT_EQ(PrintedPageChecks::checkIssuer(card, "Invoice\n18 Mar\tWestern Rail tickets\n19 Mar\tWestern Rail "
                                                   "seats\nTotal 64.30")
                  .issuer,
              "Western Rail");
}

// A small reader took the column headings of an invoice's table for its sender ("Descrição Qtd
// Preço") and one of them, or the invoice's day, for its number.
TEST_F(IndexerTest, ATablesHeadingsAndADayAreNoSenderAndNoNumber) {
    const std::string fatura = "### Carpintaria Roque, Lda.\nFATURA n.º FT 2026/7\nData de emissão:\t14/05/2026\n"
                               "Descrição\tQtd\tPreço\tTotal\nEstante\t1\t850,00\t850,00\nTotal a pagar\t1.217,70 €";
    DocumentCard card;
    card.type = DocumentKind::invoice;
    card.issuer = "Descrição Qtd Preço";
    card.statement = CardStatement{};
    card.statement->institution = "Qtd Preço";
    DocumentCard checked = PrintedPageChecks::checkIssuer(card, fatura);
    EXPECT_EQ(checked.issuer, "");
    EXPECT_FALSE(checked.statement->institution);
    EXPECT_EQ(PrintedPageChecks::letterheadIssuer(checked, fatura).issuer, "Carpintaria Roque, Lda.");
    for (const char* reference : {"Qtd", "14/05/2026", "2026-05-14", "14 May 2026"}) {
        card.reference = reference;
        EXPECT_FALSE(PrintedPageChecks::checkReference(card, fatura + "\nEntregue 14 May 2026").reference) << reference;
    }
    // A number, a series with its number, or a name a cell holds stays.
    for (const std::string reference : {"FT 2026/7", "2041"}) {
        card.reference = reference;
        EXPECT_EQ(PrintedPageChecks::checkReference(card, fatura + "\nRef. 2041").reference, reference);
    }
    card.issuer = "Carpintaria Roque";
    EXPECT_EQ(PrintedPageChecks::checkIssuer(card, "Carpintaria Roque\tFATURA\tPágina\n" + fatura).issuer,
              "Carpintaria Roque");
}

// The document's own day stands over another day the page prints. Recognition joins a head's two
// columns into one line, or a text layer parts them by a tab: the label of the document's own day
// after an address still dates it, over a day the model took from elsewhere; a label that names
// another day, or an earlier paper's, does not. A reminder names the invoice it reminds of by that
// invoice's day: the reminder is dated by its own day, on a line of its own.
TEST_F(IndexerTest, TheDocumentsOwnDayStandsOverAnotherDayItPrints) {
    struct Case {
        std::string page;
        std::string read;
        std::optional<std::string> kept;
    };
    const std::vector<Case> cases{
        {"Tipografia Neri\nVia Roma 5, 50123 Firenze Data di emissione: 20/04/2026\nScadenza: 20/05/2026\n"
         "Totale 122,00 €",
         "2026-05-20", "2026-04-20"},
        {"Drukkerij Veen\nKerkstraat 4, 8011 AB Zwolle\tFactuurdatum: 05-02-2026\nVervaldatum: 19-02-2026",
         "2026-02-19", "2026-02-05"},
        {"Atelier Brandt\nHafenweg 2, 18055 Rostock Rechnungsdatum: 12.03.2026\nLieferdatum: 09.03.2026", "2026-03-09",
         "2026-03-12"},
        {"Harbour Lights Ltd\n4 Quay Road, Whitby Previous invoice date: 01/02/2026\nDate: 03/03/2026\n"
         "Total £40.00",
         "2026-02-01", "2026-03-03"},
        {"Harbour Lights Ltd\n4 Quay Road, Whitby Delivery date: 01/02/2026\nTotal £40.00", "2026-02-01", "2026-02-01"},
        // A reminder.
        {"Fahrradwerk Süd GmbH\nMarktplatz 3, 79098 Freiburg\nFreiburg, 09.03.2026\nZahlungserinnerung\n"
         "Rechnung Nr. 771 vom 02.02.2026\nOffener Betrag 120,00 €\nBitte zahlen Sie bis zum 23.03.2026.",
         "2026-02-02", "2026-03-09"},
        {"Oakline Plumbing\n12 March 2026\nPayment reminder\nInvoice 2291 dated 10 February 2026\n"
         "Amount due £290.00",
         "2026-02-10", "2026-03-12"},
        {"Garage du Lac\nAnnecy, le 05/03/2026\nRelance\nFacture n° 118 du 02/02/2026\nReste à payer 84,00 €",
         "2026-02-02", "2026-03-05"},
        // An invoice's own day after its number stays its day.
        {"Fahrradwerk Süd GmbH\nFreiburg, 09.03.2026\nRechnung Nr. 771 vom 02.02.2026\nSumme 120,00 €", "2026-02-02",
         "2026-02-02"},
    };
    for (const Case& c : cases) {
        DocumentCard card;
        card.type = DocumentKind::invoice;
        card.date = CardDay::fromText(c.read);
        EXPECT_EQ(textOf(PrintedPageChecks::checkDates(card, c.page, std::nullopt).date), c.kept) << c.page;
        // The same day where the model wrote none.
        if (c.kept != c.read) {
            EXPECT_EQ(undatedReadsAs(c.page), c.kept) << c.page;
        }
    }
}

// A small reader took a head line's label with its figure for the sender ("Rechnungsdatum:
// 17.02.2026"): it is no name, and the letterhead names the sender.
TEST_F(IndexerTest, AFieldsLabelWithItsFigureIsNoSender) {
    const std::string rechnung = "# Schreinerei Egli AG\nSeestrasse 9, 8002 Zürich\nTel.: 044 201 33 10\n"
                                 "# Rechnung Nr. 2026-071\nRechnungsdatum: 03.02.2026\nRechnungstotal\tCHF 1'240.00";
    for (const char* issuer : {"Rechnungsdatum: 03.02.2026", "Tel.: 044 201 33 10"}) {
        DocumentCard card;
        card.type = DocumentKind::invoice;
        card.issuer = issuer;
        const DocumentCard checked = PrintedPageChecks::checkIssuer(card, rechnung);
        EXPECT_EQ(checked.issuer, "") << issuer;
        EXPECT_EQ(PrintedPageChecks::letterheadIssuer(checked, rechnung).issuer, "Schreinerei Egli AG") << issuer;
    }
    // A name with a figure of its own, and no label, stays.
    for (const std::string issuer : {"Schreinerei Egli AG", "Studio 54"}) {
        DocumentCard card;
        card.type = DocumentKind::invoice;
        card.issuer = issuer;
        EXPECT_EQ(PrintedPageChecks::checkIssuer(card, "Studio 54\n" + rechnung).issuer, issuer);
    }
}

// A small reader fills the author and the recipient with any words of the head: a street's name of
// the sender's address, a field's label with its figure, the paper's title, or the sender's own
// words in another order. None of them is anyone the paper is by or for; the people it prints stay.
// Nor is the reader an invoice labels its author.
TEST_F(IndexerTest, AStreetALabelATitleOrTheSendersWordsAreNoAuthorOrRecipient) {
    struct Case {
        std::string page, author;
        std::optional<std::string> recipient, keptAuthor, keptRecipient;
    };
    const std::string councilBill = "Westbridge Borough Council\nCouncil Tax Services, PO Box 118, Westbridge WB1 4QT\n"
                                    "Ms Hannah Price\n22 Alder Close\nWestbridge WB3 7HL\nCouncil Tax Bill 2027/28\n"
                                    "Amount payable for 2027/28 1,446.00";
    const std::vector<Case> cases{
        {"# Weinhandel Kranich\nAm Kai 7, 24103 Kiel\n12.02.2026  10:14  Bon 331\nRiesling\t8,90\nSUMME EUR\t8,90",
         "Kai", "Kai", std::nullopt, std::nullopt},
        {"# Legatoria Sarti\nVia Giuseppe Mazzini 14, 40121 Bologna\nFattura n. 55/2026\nSpett.le Marta Ricci\n"
         "Totale fattura\t61,00 €",
         "Giuseppe Mazzini", "Marta Ricci", std::nullopt, "Marta Ricci"},
        {"# Schreinerei Egli AG\nRechnung Nr. 2026-071\nRechnungsdatum: 03.02.2026\nFrau Nora Keller\n"
         "Rechnungstotal\tCHF 1'240.00",
         "Rechnungsdatum: 03.02.2026", "Nora Keller", std::nullopt, "Nora Keller"},
        {"# Duinwater B.V.\nJaarafrekening 2025\nMevr. Anke Bos\nTe betalen\t€ 12,40", "Jaarafrekening 2025",
         "Anke Bos", std::nullopt, "Anke Bos"},
        // The reader an invoice labels ("Bill to:", "Client :", "Cliente:") is who it is for, not by; a
        // name the page prints otherwise stays the author.
        {"# Quayside Print Ltd\nBill to: Moorland Rambling Club\nInvoice QP-17\nTotal due\t£480.00",
         "Moorland Rambling Club", "Moorland Rambling Club", std::nullopt, "Moorland Rambling Club"},
        {"# Ébénisterie Morel\nFacture n° F-12\nClient : Mme Léa Roux\nTotal TTC\t840,00 €", "Mme Léa Roux",
         std::nullopt, std::nullopt, "Mme Léa Roux"},
        {"# Serralharia Pinto, Lda.\nFATURA n.º FR 2026/9\nCliente: Rui Costa\nTotal a pagar\t787,20 €", "Rui Costa",
         std::nullopt, std::nullopt, "Rui Costa"},
        {"# Installatiebedrijf Bakker B.V.\nAan: Mevr. A. Jansen\nFACTUUR 2026-1187\nTotaal\t€ 2.111,45",
         "Mevr. A. Jansen", std::nullopt, std::nullopt, "Mevr. A. Jansen"},
        // A receipt names who paid it so.
        {"# Riverbend Hospice Trust\nDonation receipt no. D-26-00871\nReceived with thanks from Mrs Patricia Lowe\n"
         "5 Abbey Close, Shrewsbury SY2 6EX\nTotal donation\t£150.00",
         "Mrs Patricia Lowe", std::nullopt, std::nullopt, "Mrs Patricia Lowe"},
        {"# Gareth Pryce\nRent receipt\nRent from May 2026\t£875.00", "Gareth Pryce", std::nullopt, "Gareth Pryce",
         std::nullopt},
        // A supplier's bill names the holder of its account so.
        {"# Eléctrica del Guadalquivir S.A.\nFACTURA DE ELECTRICIDAD\nTitular: Carmen Ortega Ruiz\n"
         "Total a pagar\t73,39 €",
         "Carmen Ortega Ruiz", std::nullopt, std::nullopt, "Carmen Ortega Ruiz"},
        {"# Quayside Print Ltd\nInvoice QP-17\nPrepared by Tom Hale\nBill to: Moorland Rambling Club\n"
         "Total due\t£480.00",
         "Tom Hale", "Moorland Rambling Club", "Tom Hale", "Moorland Rambling Club"},
        // A courtesy title and a name over an address, under the letterhead, are the reader's block;
        // a sole trader's letterhead first on the page names its sender.
        {councilBill, "Ms Hannah Price", std::nullopt, std::nullopt, "Ms Hannah Price"},
        // Written as the author beside the council heading the page as its reader, the two swapped.
        {councilBill, "Ms Hannah Price", "Westbridge Borough Council", std::nullopt, "Ms Hannah Price"},
        // A street's word cut short is a street's still.
        {"Stadtwerke Kornfeld GmbH\nAm Wasserturm 3, 34117 Kassel\nHerrn Jonas Weber\nLindenstr. 12\n34119 Kassel\n"
         "Zahlungserinnerung\nOffener Betrag 189,90 EUR",
         "Lindenstr. 12", "Herrn Jonas Weber", std::nullopt, "Herrn Jonas Weber"},
        {"Mr Tom Hale\n4 Mill Lane, Leeds LS2 7EW\nInvoice 17\nBill to: Moorland Rambling Club\nTotal due\t£80.00",
         "Mr Tom Hale", "Moorland Rambling Club", "Mr Tom Hale", "Moorland Rambling Club"},
        // An insurer's policyholder and an employer's employee are whom the paper is for.
        {"# Brightwell Home Insurance plc\nHome Insurance Renewal Notice\nPolicyholder: Mrs Fiona Marsh\n"
         "Total annual premium\t£356.61",
         "Fiona Marsh", std::nullopt, std::nullopt, "Fiona Marsh"},
        {"# Harrow & Vale Logistics Ltd\nPayslip\nEmployee: Samir Haddad\nNet pay\t2,371.66", "Samir Haddad",
         std::nullopt, std::nullopt, "Samir Haddad"},
        // What the paper is about, under its label, is no one it is for.
        {"# Harbourline Insurance Ltd\nPolicyholder: Mr Daniel Okafor\nVehicle: 2019 Skoda Octavia, registration "
         "WX19 KLM\nTotal renewal premium 462.11 GBP\nClaire Benson, Renewals Team",
         "Claire Benson", "2019 Skoda Octavia, registration WX19 KLM", "Claire Benson", std::nullopt},
        {"# Autohaus Brandt\nFahrzeug: VW Golf Variant\nKunde: Jonas Keller\nGesamtbetrag 412,00 €", "Jonas Keller",
         "VW Golf Variant", std::nullopt, "Jonas Keller"},
    };
    for (const Case& c : cases) {
        DocumentCard card;
        card.type = DocumentKind::invoice;
        card.author = c.author;
        card.recipient = c.recipient;
        const DocumentCard checked = PrintedPageChecks::checkIssuer(card, c.page);
        EXPECT_EQ(checked.author, c.keptAuthor) << c.page;
        EXPECT_EQ(checked.recipient, c.keptRecipient) << c.page;
    }
    // The council heading the page, no longer its reader, sent it; the reader's address is no
    // number of the paper's.
    DocumentCard council;
    council.type = DocumentKind::invoice;
    council.author = "Ms Hannah Price";
    council.recipient = "Westbridge Borough Council";
    council.keyNumbers = {"22 Alder Close", "Westbridge WB3 7HL", "40118273", "48213", "Kundennummer 48213"};
    EXPECT_EQ(PrintedPageChecks::checkIssuer(council, councilBill).keyNumbers,
              (std::vector<std::string>{"40118273", "48213", "Kundennummer 48213"}));
    EXPECT_EQ(
        PrintedPageChecks::letterheadIssuer(PrintedPageChecks::checkIssuer(council, councilBill), councilBill).issuer,
        "Westbridge Borough Council");
    // The sender's words, read before the letterhead named the sender.
    const std::string fatura = "# Serralharia Pinto, Lda.\nRua do Bonjardim 40, 4000-123 Porto\nFATURA n.º FR 2026/9\n"
                               "Cliente: Rui Costa\nPortão em ferro\t640,00 €\nTotal a pagar\t787,20 €";
    DocumentCard card;
    card.type = DocumentKind::invoice;
    card.issuer = "Portão em ferro";
    CardItem gate;
    gate.description = "Portão em ferro";
    gate.cents = 64000;
    card.items = {gate};
    card.recipient = "Lda. Pinto";
    card.author = "Rui Costa";
    const DocumentCard checked =
        PrintedPageChecks::letterheadIssuer(PrintedPageChecks::checkIssuer(card, fatura), fatura);
    EXPECT_EQ(checked.issuer, "Serralharia Pinto, Lda.");
    EXPECT_EQ(checked.recipient, "Rui Costa"); // the reader the page labels, not the sender's words
    EXPECT_FALSE(checked.author);
    // A bill's account holder, written as its sender and its supplier alike: the letterhead sent it.
    const std::string factura = "# Eléctrica del Guadalquivir S.A.\nAvda. de la Constitución 12, 41001 Sevilla\n"
                                "FACTURA DE ELECTRICIDAD\nTitular: Carmen Ortega Ruiz\nTotal a pagar\t73,39 €";
    DocumentCard bill;
    bill.type = DocumentKind::utilityBill;
    bill.issuer = "Carmen Ortega Ruiz";
    bill.statement = CardStatement{};
    bill.statement->institution = "Carmen Ortega Ruiz";
    const DocumentCard billed =
        PrintedPageChecks::letterheadIssuer(PrintedPageChecks::checkIssuer(bill, factura), factura);
    EXPECT_EQ(billed.issuer, "Eléctrica del Guadalquivir S.A.");
    EXPECT_EQ(billed.recipient, "Carmen Ortega Ruiz");
    // The two written the other way round.
    bill.recipient = "Eléctrica del Guadalquivir S.A.";
    const DocumentCard swapped =
        PrintedPageChecks::letterheadIssuer(PrintedPageChecks::checkIssuer(bill, factura), factura);
    EXPECT_EQ(swapped.issuer, "Eléctrica del Guadalquivir S.A.");
    EXPECT_EQ(swapped.recipient, "Carmen Ortega Ruiz");
}

// A reminder asks to be paid by a day in a sentence of its own: that day is its due date. A day
// something else is done by is none.
TEST_F(IndexerTest, ADayARequestToPayNamesIsTheDueDate) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
        {"Zahlungserinnerung\nBitte überweisen Sie den offenen Betrag bis zum 16.03.2026.", "2026-03-16"},
        {"Zahlungserinnerung\nBitte ueberweisen Sie den offenen Betrag bis spaetestens 28.01.2027.", "2027-01-28"},
        {"Mahnung\nBitte begleichen Sie die Rechnung bis spätestens 20.03.2026. Danke.", "2026-03-20"},
        {"Payment reminder\nPlease pay the balance of £290.00 by 16 March 2026.", "2026-03-16"},
        {"Relance\nMerci de régler cette somme avant le 16/03/2026.", "2026-03-16"},
        {"Angebot\nLieferung bis zum 16.03.2026.\nGültig bis 30.04.2026", std::nullopt},
        {"Invoice\nWe will deliver by 16 March 2026.", std::nullopt},
    };
    for (const auto& [page, due] : cases) {
        DocumentCard card;
        card.type = DocumentKind::invoice;
        EXPECT_EQ(textOf(PrintedPageChecks::checkDates(card, page, std::nullopt).dueDate), due) << page;
    }
}

// A small reader joined letters of the letterhead to the reader's name for the sender ("B.V. P. de
// Vries" of "Polderstroom Energie B.V." and "Dhr. P. de Vries"): a name whose words stand only on
// a line addressed to the reader by a title is the reader's, and the letterhead names the sender.
TEST_F(IndexerTest, ANameOnlyTheReadersTitledLinePrintsIsNoSender) {
    const std::string rekening = "# Duinwater B.V.\nPostbus 12, 2000 AA Haarlem\nDhr. J. van Dijk\nKerkstraat 4\n"
                                 "# Jaarafrekening 2025\nTe betalen\t€ 12,40";
    const std::string fatura = "# Serralharia Pinto, Lda.\nExma. Sra. Ana Sousa\nRua do Bonjardim 40\n"
                               "FATURA n.º FR 2026/9\nTotal a pagar\t787,20 €";
    for (const auto& [issuer, page, sender] : std::vector<std::tuple<std::string, std::string, std::string>>{
             {"B.V. J. van Dijk", rekening, "Duinwater B.V."},
             {"Dhr. J. van Dijk", rekening, "Duinwater B.V."},
             {"Sra. Ana Sousa", fatura, "Serralharia Pinto, Lda."},
         }) {
        DocumentCard card;
        card.type = DocumentKind::utilityBill;
        card.issuer = issuer;
        const DocumentCard checked = PrintedPageChecks::checkIssuer(card, page);
        EXPECT_EQ(checked.issuer, "") << issuer;
        EXPECT_EQ(PrintedPageChecks::letterheadIssuer(checked, page).issuer, sender) << issuer;
    }
    // The sender's name, printed at the head too, stays.
    DocumentCard card;
    card.type = DocumentKind::utilityBill;
    card.issuer = "Duinwater B.V.";
    EXPECT_EQ(PrintedPageChecks::checkIssuer(card, rekening).issuer, "Duinwater B.V.");
}

// A small reader wrote a reminder's reader, addressed by a title, as its place and its bank, and
// a label with a day as an invoice's place and account type: a person so addressed, or a label
// with its figure, is neither. A place the page prints stays.
TEST_F(IndexerTest, ATitledReaderALabelWithItsFigureOrAnAddressIsNoPlaceOrAccount) {
    const std::string mahnung = "# Radhaus Speiche GmbH\nAuenweg 2 · 04109 Leipzig\nHerrn Tim Bauer\nLindenstraße 5\n"
                                "04107 Leipzig\nLeipzig, 09.03.2026\nZahlungserinnerung\nSehr geehrter Herr Bauer,\n"
                                "Offener Betrag\t120,00 €\nMit freundlichen Grüßen";
    DocumentCard card;
    card.type = DocumentKind::invoice;
    card.location = "Herrn Tim Bauer";
    card.statement = CardStatement{};
    card.statement->institution = "Herrn Tim Bauer";
    const DocumentCard checked = PrintedPageChecks::checkIssuer(card, mahnung);
    EXPECT_FALSE(checked.location);
    EXPECT_FALSE(checked.statement->institution);
    card.location = "Leipzig";
    EXPECT_EQ(PrintedPageChecks::checkIssuer(card, mahnung).location, "Leipzig");
    card.location = "Rechnungsdatum: 30.03.2026";
    card.statement->accountType = "Rechnungsdatum: 20.03.2026";
    const DocumentCard labelled = PrintedPageChecks::checkIssuer(card, mahnung + "\nRechnungsdatum: 09.03.2026");
    EXPECT_FALSE(labelled.location);
    EXPECT_FALSE(labelled.statement->accountType);
    // Nor is an address the account's number; a number stays.
    const std::string facture = "# Ébénisterie Morel\n8 rue des Tanneurs, 69002 Lyon\nFacture n° F-12\n"
                                "IBAN FR76 3000 4000 0312 3456 7890 143\nTotal TTC\t840,00 €";
    for (const auto& [number, stays] : std::vector<std::pair<std::string, bool>>{
             {"8 rue des Tanneurs", false}, {"FR76 3000 4000 0312 3456 7890 143", true}}) {
        card.statement->accountNumber = number;
        EXPECT_EQ(PrintedPageChecks::checkIssuer(card, facture).statement->accountNumber.has_value(), stays) << number;
    }
}

// A bill collected by direct debit is due the day it is collected, where the sentence names that day
// before its verb ("Het bedrag wordt op 28-05-2026 afgeschreven"). A day something else is done on
// is none.
TEST_F(IndexerTest, ADayABillIsCollectedOnInAnyLanguageIsItsDueDate) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
        {"Polderstroom B.V.\nTe betalen € 84,36\nHet bedrag wordt op 28-05-2026 van uw rekening afgeschreven.",
         "2026-05-28"},
        {"Polderstroom B.V.\nTe betalen € 84,36\nWij schrijven het bedrag af rond 19-02-2026.", "2026-02-19"},
        {"Stadtwerke Au\nZu zahlen 84,36 €\nDer Betrag wird am 02.06.2026 von Ihrem Konto abgebucht.", "2026-06-02"},
        {"Tarrow Water\nAmount £42.10\nThis will be collected from your account on 3 June 2026.", "2026-06-03"},
        {"Aguas del Turia\nImporte 42,10 €\nEl importe se cargará en su cuenta el 03/06/2026.", "2026-06-03"},
        {"Acque Serene\nTotale 42,10 €\nL'importo verrà addebitato sul conto il 03/06/2026.", "2026-06-03"},
        {"Polderstroom B.V.\nTe betalen € 84,36\nDe meter wordt op 28-05-2026 vervangen.", std::nullopt},
        {"Stadtwerke Au\nZu zahlen 84,36 €\nDer Zähler wird am 02.06.2026 getauscht.", std::nullopt},
    };
    for (const auto& [page, due] : cases) {
        DocumentCard card;
        card.type = DocumentKind::utilityBill;
        EXPECT_EQ(textOf(PrintedPageChecks::checkDates(card, page, std::nullopt).dueDate), due) << page;
    }
}

// A small reader gives a document a category its pages never speak of ("Health" on a hardware
// shop's slip, "Rent" on a bike shop's reminder), and it went into the file name and the Info: a
// category stays only where a page prints a word of it, in the languages the library reads.
TEST_F(IndexerTest, ACategoryNoPageSpeaksOfIsNotKept) {
    const std::string hardware = "# Brackley Hardware\nClaw hammer 12.99\nWood screws 4.50\nTotal 17.49\nCash 20.00";
    const std::string radhaus = "# Radhaus Speiche GmbH\nFahrräder und Service\nZahlungserinnerung\n"
                                "Inspektion Ihres Rades\t120,00 €";
    const std::string hausverwaltung = "Hausverwaltung Kranich\nErhöhung der Nettokaltmiete ab 1. August\n";
    const std::string apotheke = "Stadtapotheke am Dom\nIbuprofen 400\t5,95\nSUMME EUR 5,95";
    const std::string pension = "Deutsche Rentenversicherung\nIhre Rente ab 1. Juli\t1.210,00 €";
    const std::vector<std::tuple<std::string, std::string, bool>> cases{
        {"Health", hardware, false},     {"Shopping", hardware, true},   {"Rent", radhaus, false},
        {"Transport", radhaus, true},    {"Rent", hausverwaltung, true}, {"Health", apotheke, true},
        {"Eating Out", apotheke, false}, {"Rent", pension, false},       {"Insurance", pension, true},
        {"Other", hardware, true},       {"Pets", hardware, false},
    };
    for (const auto& [category, page, kept] : cases) {
        DocumentCard card;
        card.type = DocumentKind::receipt;
        card.category = category;
        EXPECT_EQ(PrintedPageChecks::checkCategory(card, page).category.has_value(), kept) << category << " / " << page;
    }
    // Read through the stage, the saved card holds no category its page does not speak of.
    const std::int64_t id = document("hardware slip", {hardware});
    script = [](const GenerateRequest&) {
        json reply = receiptReply();
        reply["issuer"] = "Brackley Hardware";
        reply["category"] = "Health";
        return replyOf(reply.dump());
    };
    indexer.indexDocument(*store, id, slots);
    const auto saved = store->cards().card(id);
    ASSERT_TRUE(saved);
    EXPECT_FALSE(saved->category) << *saved->category;
}

// A small reader wrote "cash" for a slip that prints "Card payment 20.44": a payment's method is
// the means the pages print, in their words, or none where they print none or several.
TEST_F(IndexerTest, APaymentsMethodIsTheMeansThePagesPrint) {
    const std::vector<std::tuple<std::string, std::string, std::string>> cases{
        {"cash", "Fenwick Cycles\nTotal 20.44\nCard payment 20.44", "Card"},
        {"Visa", "Fenwick Cycles\nTotal 20.44\nVISA **** 4417  20.44", "Visa"},
        {"card", "Bäckerei Korn\nSUMME EUR 9,40\nBar 10,00\nRückgeld 0,60", "Bar"},
        {"Carte bancaire", "Boulangerie du Pont\nTotal TTC 9,70\nEspèces 10,00", "Espèces"},
        {"Girocard", "Tankstelle Nord\nGesamt 71,88\nGirocard 71,88", "Girocard"},
        {"cash", "Fenwick Cycles\nTotal 20.44\nThank you", ""},
        {"cash", "Fenwick Cycles\nTotal 20.44\nWe take cash or card", "cash"},
        {"cheque", "Fenwick Cycles\nTotal 20.44\nPaid: card or cash", ""},
    };
    for (const auto& [method, page, printed] : cases) {
        const std::vector<CardPayment> checked =
            PrintedPageChecks::printedMethods({CardPayment{method, std::nullopt, 2044, std::nullopt}}, page);
        ASSERT_EQ(checked.size(), 1u);
        EXPECT_EQ(checked.front().method, printed) << method << " / " << page;
        EXPECT_EQ(checked.front().cents, 2044);
    }
}

// A reminder the model reads as an invoice is a letter; as a letter it still asks the amount it
// prints as due, by the day it names, not the reminded invoice's sum above it.
TEST_F(IndexerTest, AReminderIsALetterThatAsksItsAmountDueByItsDay) {
    const std::vector<std::tuple<std::string, double, std::int64_t, std::string>> cases{
        {"# Tischlerei Brandl\nAuweg 4, 84028 Landshut\nFrau Eva Huber\nLandshut, 04.05.2026\n"
         "# Zahlungserinnerung\nRechnung Nr. 118 vom 02.04.2026\nSehr geehrte Frau Huber,\n"
         "Rechnungsbetrag\t318,00 €\nMahngebühr\t5,00 €\nOffener Betrag\t323,00 €\n"
         "Bitte überweisen Sie den offenen Betrag bis zum 18.05.2026.",
         318.0, 32300, "2026-05-18"},
        {"# Incasso Dijkstra\nPostbus 10, 9700 AA Groningen\nGroningen, 4 mei 2026\n# Betalingsherinnering\n"
         "Betreft: factuur 77 van Bouwbedrijf Smit\nGeachte heer Bos,\nFactuurbedrag\t€ 120,00\n"
         "Incassokosten\t€ 40,00\nTotaal te betalen\t€ 160,00\n"
         "Wij verzoeken u dit bedrag vóór 12-06-2026 over te maken.",
         120.0, 16000, "2026-06-12"},
    };
    for (const auto& [page, read, total, due] : cases) {
        const std::int64_t id = document("reminder " + due, {page});
        script = [&](const GenerateRequest&) {
            json reply = receiptReply();
            reply["document_type"] = "invoice";
            reply["total_amount"] = read;
            reply["date"] = nullptr;
            reply["due_date"] = nullptr;
            return replyOf(reply.dump());
        };
        indexer.indexDocument(*store, id, slots);
        const auto card = store->cards().card(id);
        ASSERT_TRUE(card) << page;
        EXPECT_EQ(card->type, DocumentKind::letter) << page;
        EXPECT_EQ(card->totalCents, total) << page;
        EXPECT_EQ(textOf(card->dueDate), due) << page;
    }
}

// A small reader took the card's network on a slip's payment line ("VISA **** 8812") for the shop,
// the author and the reader: a means of payment's words are no one's name on a sale's paper; the
// shop at the head then sends it. A card's statement may come from its network, and a shop's name
// that holds a card's word is a name.
TEST_F(IndexerTest, ACardsOrCashsWordIsNoSenderOrReaderOfASale) {
    const std::string slip = "# Velo Kurbel GmbH\nHafenweg 2, 24103 Kiel\n14.03.2026 15:22\n"
                             "Schlauch 28\t12,90\nSumme EUR\t12,90\nKartenzahlung\t12,90\nVISA **** 8812";
    DocumentCard card;
    card.type = DocumentKind::receipt;
    card.issuer = "VISA";
    card.author = "VISA";
    card.recipient = "Kartenzahlung";
    const DocumentCard checked = PrintedPageChecks::checkIssuer(card, slip);
    EXPECT_EQ(checked.issuer, "");
    EXPECT_FALSE(checked.author);
    EXPECT_FALSE(checked.recipient);
    EXPECT_EQ(PrintedPageChecks::letterheadIssuer(checked, slip).issuer, "Velo Kurbel GmbH");
    card.type = DocumentKind::cardStatement;
    EXPECT_EQ(PrintedPageChecks::checkIssuer(card, "# VISA\nCard statement\nNew balance 40.00").issuer, "VISA");
    card.type = DocumentKind::receipt;
    card.issuer = "Card Factory";
    EXPECT_EQ(PrintedPageChecks::checkIssuer(card, "# Card Factory\nBirthday card 2.50\nTotal 2.50\nCash 5.00").issuer,
              "Card Factory");
}

// Polish and Swedish papers label their own day, their due day and their total in their own words
// ("Data wystawienia", "Termin płatności", "Razem do zapłaty", "Förfallodatum", "Att betala"): the
// model's due day taken for the date gives way to the labelled one, and the total is the one due.
TEST_F(IndexerTest, PolishSwedishAndFinnishLabelsDateTheirPaperAndNameItsTotal) {
    const std::string faktura = "# Serwis Dętka Sp. z o.o.\nFaktura VAT nr FV/2026/05/12\n"
                                "Data wystawienia: 12.05.2026\nTermin płatności: 26.05.2026\nRazem netto\t400,00\n"
                                "VAT 23%\t92,00\nRazem do zapłaty\t492,00 zł";
    const std::string faktura2 = "# Målarfirma Ek AB\nFaktura 3310\nFakturadatum 2026-03-02\n"
                                 "Förfallodatum 2026-04-01\nMoms 25%\t1 250,00\nAtt betala\t6 250,00 kr";
    const std::string lasku = "# Kuopion Sähkötyö Oy\nLASKU 2026-0912\nLaskun päivämäärä: 3.11.2026\n"
                              "Eräpäivä: 17.11.2026\nVeroton yhteensä\t691,63\nALV 25,5 %\t176,37\nYhteensä\t868,00 €";
    // Recognition of English text reads "ł" as "t": "Termin ptatnosci", "Razem do zaptaty".
    const std::string scanned = "Serwis Detka Sp. z o.o.\nFaktura VAT nr FV/2026/05/12\nData wystawienia: 12.05.2026\n"
                                "Termin ptatnosci: 26.05.2026\nRazem netto 400,00\nRazem do zaptaty 492,00 zt";
    for (const auto& [page, date, due, total] : std::vector<std::tuple<std::string, std::string, std::string, Cents>>{
             {faktura, "2026-05-12", "2026-05-26", 49200},
             {faktura2, "2026-03-02", "2026-04-01", 625000},
             {scanned, "2026-05-12", "2026-05-26", 49200},
             {lasku, "2026-11-03", "2026-11-17", 86800}}) {
        DocumentCard card;
        card.type = DocumentKind::invoice;
        card.date = CardDay::fromText(due);
        const DocumentCard dated = PrintedPageChecks::checkDates(card, page, std::nullopt);
        EXPECT_EQ(textOf(dated.date), date) << page;
        EXPECT_EQ(textOf(dated.dueDate), due) << page;
        EXPECT_EQ(PrintedPageChecks::checkFigures(dated, 1, page).card.totalCents, total) << page;
    }
}

// A freelancer's invoice takes an income tax withheld off its total ("Retención IRPF 15% -225,00"):
// a small reader wrote that as its tax. A tax the pages print only on such a line is none; the
// tax they print beside its word stays.
TEST_F(IndexerTest, AnIncomeTaxWithheldIsNoTaxOfTheInvoice) {
    const std::string factura = "# Estudio Ruiz\nFACTURA Nº 2026-07\nBase imponible\t800,00 €\nIVA 21%\t168,00 €\n"
                                "Retención IRPF 15%\t-120,00 €\nTotal factura\t848,00 €";
    const std::string fattura = "# Studio Conti\nFattura n. 12/2026\nImponibile\t1.000,00 €\nIVA 22%\t220,00 €\n"
                                "Ritenuta d'acconto 20%\t-200,00 €\nTotale da pagare\t1.020,00 €";
    for (const auto& [page, withheld, tax, total] : std::vector<std::tuple<std::string, Cents, Cents, Cents>>{
             {factura, 12000, 16800, 84800}, {fattura, 20000, 22000, 102000}}) {
        DocumentCard card;
        card.type = DocumentKind::invoice;
        card.currency = "EUR";
        card.totalCents = total;
        card.taxCents = withheld;
        EXPECT_FALSE(PrintedPageChecks::checkFigures(card, 1, page).card.taxCents) << page;
        card.taxCents = tax;
        EXPECT_EQ(PrintedPageChecks::checkFigures(card, 1, page).card.taxCents, tax) << page;
    }
}

// A credit note's heading records the kind "other"; a small reader then took the note for an
// investment statement, which a recorded "other" lets through. The page, which holds no
// investments, says what it is; a statement that lists holdings stays one.
TEST_F(IndexerTest, ARecordedCreditNoteIsNoInvestmentStatementTheModelGuessed) {
    const std::string credit = "# Fernhill Nursery Ltd\n# Credit Note CN-118\nDate: 02/04/2026\n"
                               "Returned: planter\t-£24.00\nTotal credit\t-£24.00";
    const std::string holdings = "# Northgate Investments\nPortfolio statement\nISIN GB00B03MLX29\t120 units\t"
                                 "£2,400.00\nTotal value\t£2,400.00";
    for (const auto& [page, saved] : std::vector<std::pair<std::string, DocumentKind>>{
             {credit, DocumentKind::other}, {holdings, DocumentKind::investmentStatement}}) {
        const std::int64_t id = document("recorded " + page.substr(2, 8), {page}, "other");
        script = [](const GenerateRequest&) {
            json reply = receiptReply();
            reply["document_type"] = "investment_statement";
            reply["total_amount"] = nullptr;
            return replyOf(reply.dump());
        };
        indexer.indexDocument(*store, id, slots);
        const auto card = store->cards().card(id);
        ASSERT_TRUE(card) << page;
        EXPECT_EQ(card->type, saved) << page;
    }
}

// A slip's first line names its shop with a small word of its place ("Cykelverkstan i Lund AB",
// "Bakkerij aan de Markt"): with no issuer left, the card takes it, as it takes any shop's.
TEST_F(IndexerTest, AShopsNameWithASmallWordOfItsPlaceIsItsLetterhead) {
    for (const std::string shop : {"Cykelverkstan i Lund AB", "Bakkerij aan de Markt", "Libreria en la Plaza"}) {
        const std::string slip = shop + "\nStorgatan 4, 222 21 Lund\n2026-03-14 15:22\nSumma 129,00\nKort 129,00";
        DocumentCard card;
        card.type = DocumentKind::receipt;
        EXPECT_EQ(PrintedPageChecks::letterheadIssuer(card, slip).issuer, shop);
    }
}

// A small reader wrote a credit note's total, printed below zero, as an amount owed, and the list
// showed "£24.00" as if it were to pay: where the page's one total is the card's with a minus, the
// total is below zero. A total printed as it is stays.
TEST_F(IndexerTest, ATotalThePagePrintsBelowZeroIsBelowZero) {
    const std::string credit = "# Fernhill Nursery Ltd\n# Credit Note CN-118\nReturned: planter\t-£24.00\n"
                               "VAT 20%\t-£4.00\nTotal credit\t-£24.00";
    const std::string gutschrift = "Gartenmarkt Linde\nGutschrift Nr. 55\nRückgabe Pflanzkübel\t-24,00 €\n"
                                   "Gesamtbetrag\t-24,00 €";
    const std::string invoice = "# Fernhill Nursery Ltd\nInvoice 118\nPlanter\t£24.00\nTotal\t£24.00";
    for (const auto& [page, kind, total] :
         std::vector<std::tuple<std::string, DocumentKind, Cents>>{{credit, DocumentKind::other, -2400},
                                                                   {gutschrift, DocumentKind::other, -2400},
                                                                   {credit, DocumentKind::receipt, -2400},
                                                                   {invoice, DocumentKind::invoice, 2400}}) {
        DocumentCard card;
        card.type = kind;
        card.totalCents = 2400;
        EXPECT_EQ(PrintedPageChecks::checkFigures(card, 1, page).card.totalCents, total) << page;
    }
}

// A small reader read a photographed slip's sale time as its number and as two lines of goods
// priced at the card's last four digits, and its card network as the purchase's payee: a day
// with its time numbers and sells nothing, and a card's word is no payee.
TEST_F(IndexerTest, ASlipsDayAndTimeIsNoNumberOrGoodsAndItsCardNoPayee) {
    const std::string slip = "Velo Kurbel GmbH\n2026-03-14 15:22  Kasse 2\nSchlauch 28\t12,90\nSumme EUR\t12,90\n"
                             "Kartenzahlung\t12,90\nVISA **** 8812";
    DocumentCard card;
    card.type = DocumentKind::receipt;
    card.issuer = "Velo Kurbel GmbH";
    card.currency = "EUR";
    card.reference = "2026-03-14 15:22";
    for (const auto& [description, cents] :
         std::vector<std::pair<std::string, Cents>>{{"2026-03-14 15:22", 881200}, {"Schlauch 28", 1290}}) {
        CardItem item;
        item.description = description;
        item.cents = cents;
        card.items.push_back(item);
    }
    CardTransaction purchase;
    purchase.merchant = "VISA";
    purchase.cents = 1290;
    card.transactions = {purchase};
    std::vector<std::string> leftOut;
    const DocumentCard checked = PrintedPageChecks::checkLines(card, slip, leftOut);
    ASSERT_EQ(checked.items.size(), 1u);
    EXPECT_EQ(checked.items.front().description, "Schlauch 28");
    EXPECT_THAT(leftOut, ElementsAre(HasSubstr("item")));
    EXPECT_EQ(checked.transactions.front().merchant, "Velo Kurbel GmbH");
    // Nor is the reader the paper is for its payee.
    card.recipient = "Talleres Olmedo S.L.";
    card.transactions.front().merchant = "Talleres Olmedo S.L.";
    EXPECT_EQ(PrintedPageChecks::checkLines(card, slip + "\nCliente: Talleres Olmedo S.L.", leftOut)
                  .transactions.front()
                  .merchant,
              "Velo Kurbel GmbH");
    EXPECT_FALSE(PrintedPageChecks::checkReference(card, slip).reference);
    card.reference = "Kasse 2";
    EXPECT_EQ(PrintedPageChecks::checkReference(card, slip).reference, "Kasse 2");
}

// A small reader wrote a credit note's reader, labelled "Credit to:", as its author too: the reader
// is who it is for, not by.
TEST_F(IndexerTest, ACreditNotesReaderIsNoAuthor) {
    for (const std::string label : {"Credit to:", "Credited to:", "Refunded to:", "Nabywca:", "Kund:"}) {
        const std::string note = "# Fernhill Nursery Ltd\n3 Orchard Row, Ledbury HR8 1AA\n# Credit Note CN-118\n" +
                                 label + " Mr Owen Pritchard\nReturned: planter\t-£24.00\nTotal credit\t-£24.00";
        DocumentCard card;
        card.type = DocumentKind::other;
        card.issuer = "Fernhill Nursery Ltd";
        card.author = "Mr Owen Pritchard";
        card.recipient = "Mr Owen Pritchard";
        const DocumentCard checked = PrintedPageChecks::checkIssuer(card, note);
        EXPECT_FALSE(checked.author) << label << " " << *checked.author;
        EXPECT_EQ(checked.recipient, "Mr Owen Pritchard") << label;
    }
}

// A small reader titled a credit note by its registration line: a label with its number titles
// nothing. The note's own heading, and a name, stay.
TEST_F(IndexerTest, ARegistrationsLabelWithItsNumberIsNoTitle) {
    const std::string note = "# Fernhill Nursery Ltd\n3 Orchard Row, Ledbury HR8 1AA\nCompany VAT No. GB 771 2290 14\n"
                             "NIP 676-24-18-330\n# Credit Note CN-118\nReturned: planter\t-£24.00\n"
                             "Total credit\t-£24.00\nOrder 55612234";
    DocumentCard card;
    card.type = DocumentKind::other;
    card.issuer = "Fernhill Nursery Ltd";
    for (const auto& [title, stays] :
         std::vector<std::pair<std::string, bool>>{{"Company VAT No. GB 771 2290 14", false},
                                                   {"VAT No. GB 771 2290 14", false},
                                                   {"NIP 676-24-18-330", false},
                                                   {"Credit Note CN-118", true},
                                                   {"Order 55612234", true},
                                                   {"Fernhill Nursery Ltd", true}}) {
        card.title = title;
        EXPECT_EQ(PrintedPageChecks::checkTitle(card, note).title.empty(), !stays) << title;
    }
}

// A small reader wrote a collection agency's name with a legal form no page prints ("Van Lier & Co.,
// Ltd.") as the reminder's institution and its money line's payee: the name as printed, and the
// issuer. A name the page prints stays.
TEST_F(IndexerTest, ANameWithAWordNoPagePrintsIsThePrintedOne) {
    const std::string letter =
        "# Incasso Maasdijk & Co\nPostbus 812, 3000 AV Rotterdam\nDhr. P. Visser\n"
        "Utrecht, 3 juni 2026\n# Aanmaning\nGeachte heer Visser,\nNamens Rijwielhandel Kok B.V.:\n"
        "Openstaand bedrag\t€ 96,20\nMet vriendelijke groet,";
    DocumentCard card;
    card.type = DocumentKind::letter;
    card.issuer = "Incasso Maasdijk & Co";
    card.statement = CardStatement{};
    card.statement->institution = "INCASSO MAASDIJK & CO., LTD.";
    EXPECT_EQ(PrintedPageChecks::checkIssuer(card, letter).statement->institution, "Incasso Maasdijk & Co");
    card.statement->institution = "Rijwielhandel Kok B.V.";
    EXPECT_EQ(PrintedPageChecks::checkIssuer(card, letter).statement->institution, "Rijwielhandel Kok B.V.");
    CardTransaction line;
    line.merchant = "INCASSO MAASDIJK & CO., LTD.";
    line.cents = 9620;
    card.transactions = {line};
    std::vector<std::string> leftOut;
    EXPECT_EQ(PrintedPageChecks::checkLines(card, letter, leftOut).transactions.front().merchant,
              "Incasso Maasdijk & Co");
    card.transactions.front().merchant = "Rijwielhandel Kok B.V.";
    EXPECT_EQ(PrintedPageChecks::checkLines(card, letter, leftOut).transactions.front().merchant,
              "Rijwielhandel Kok B.V.");
}

// A small reader wrote the place a letter heads its day with, and the day, as its location: the
// place alone, or none where only the day is there.
TEST_F(IndexerTest, ALettersPlaceLosesTheDayBesideIt) {
    const std::string letter = "# Incasso Maasdijk & Co\nPostbus 812, 3000 AV Rotterdam\nDhr. P. Visser\n"
                               "Utrecht, 3 juni 2026\n# Aanmaning\nGeachte heer Visser,\n"
                               "Openstaand bedrag\t€ 96,20\nLyon, le 3 mars 2026\nMet vriendelijke groet,";
    DocumentCard card;
    card.type = DocumentKind::letter;
    card.issuer = "Incasso Maasdijk & Co";
    for (const auto& [place, kept] : std::vector<std::pair<std::string, std::optional<std::string>>>{
             {"Utrecht, 3 juni 2026", "Utrecht"},
             {"Lyon, le 3 mars 2026", "Lyon"},
             {"3 juni 2026", std::nullopt},
             {"Utrecht", "Utrecht"},
             {"Postbus 812, Rotterdam, 3 juni 2026", "Postbus 812, Rotterdam"}}) {
        card.location = place;
        EXPECT_EQ(PrintedPageChecks::checkIssuer(card, letter).location, kept) << place;
    }
}

// A small reader wrote a statement's reader, addressed by a title over the address, as its author
// too, and took a hotel folio's "Guest:" label for the reader and the guest for the author: a
// titled name written as both is the reader's, and a guest is who the folio is for.
TEST_F(IndexerTest, AReaderAddressedByATitleOrAsTheGuestIsNoAuthor) {
    const std::string statement = "# Brindle & Oak Store Card\nPO Box 90, York YO1 7ZZ\nMrs Ellen Marsh\n"
                                  "14 Heron Way, Selby YO8 4QT\n# Statement\nPrevious balance\t£120.00\n"
                                  "New balance\t£96.10\nMinimum payment\t£5.00";
    DocumentCard card;
    card.type = DocumentKind::cardStatement;
    card.issuer = "Brindle & Oak Store Card";
    card.author = "Mrs Ellen Marsh";
    card.recipient = "Mrs Ellen Marsh";
    DocumentCard checked = PrintedPageChecks::checkIssuer(card, statement);
    EXPECT_FALSE(checked.author) << *checked.author;
    EXPECT_EQ(checked.recipient, "Mrs Ellen Marsh");
    // A signer written as both, whom the page does not address so, stays.
    card.author = card.recipient = "Ellen Marsh";
    EXPECT_EQ(PrintedPageChecks::checkIssuer(card, statement + "\nEllen Marsh, manager").author, "Ellen Marsh");

    const std::string folio = "# The Gull Hotel\n2 Quay Street, Oban PA34 4LT\n# Guest Folio 881\n"
                              "Guest: Mr Tomas Berg\n12/06 Room 4\t£95.00\nTotal charges\t£95.00";
    for (const std::string reader : {"Guest", "Mr Tomas Berg"}) {
        DocumentCard stay;
        stay.type = DocumentKind::invoice;
        stay.issuer = "The Gull Hotel";
        stay.author = "Mr Tomas Berg";
        stay.recipient = reader;
        const DocumentCard read = PrintedPageChecks::checkIssuer(stay, folio);
        EXPECT_FALSE(read.author) << reader << ": " << *read.author;
        EXPECT_EQ(read.recipient, "Mr Tomas Berg") << reader;
    }
}

// A small reader wrote a collection agency's name with a legal form no page prints as the
// reminder's author: the name as printed.
TEST_F(IndexerTest, AnAuthorWithAWordNoPagePrintsIsThePrintedName) {
    const std::string letter = "# Incasso Maasdijk & Co\nPostbus 812, 3000 AV Rotterdam\nDhr. P. Visser\n"
                               "# Aanmaning\nGeachte heer Visser,\nOpenstaand bedrag\t€ 96,20\n"
                               "Met vriendelijke groet,\nJ. Smit";
    DocumentCard card;
    card.type = DocumentKind::letter;
    card.issuer = "Incasso Maasdijk & Co";
    card.author = "INCASSO MAASDIJK & CO., LTD.";
    EXPECT_EQ(PrintedPageChecks::checkIssuer(card, letter).author, "INCASSO MAASDIJK & CO.");
    card.author = "Incasso Maasdijk & Co";
    EXPECT_EQ(PrintedPageChecks::checkIssuer(card, letter).author, "Incasso Maasdijk & Co");
}

// A small reader wrote a registration line, the reader's name and words of three lines as
// locations: none of them is a place. A place a line prints stays.
TEST_F(IndexerTest, ARegistrationTheReaderOrWordsOfSeveralLinesAreNoPlace) {
    const std::string page = "# Elektro Igel GmbH\nHafenweg 3, 28217 Bremen\nUSt-IdNr. DE 811 204 377\n"
                             "Kunde: Jonas Brandt\n# Gutschrift Nr. 17\n02/06 Filiale Oldenburg, Werkzeug\t-12,00 €\n"
                             "Gutschriftsbetrag\t-12,00 €";
    DocumentCard card;
    card.type = DocumentKind::other;
    card.issuer = "Elektro Igel GmbH";
    card.recipient = "Jonas Brandt";
    for (const auto& [place, kept] : std::vector<std::pair<std::string, bool>>{{"USt-IdNr. DE 811 204 377", false},
                                                                               {"Jonas Brandt", false},
                                                                               {"Bremen, Oldenburg, Werkzeug", false},
                                                                               {"Bremen, Oldenburg", false},
                                                                               {"Bremen", true},
                                                                               {"Hafenweg 3, 28217 Bremen", true},
                                                                               {"Filiale Oldenburg", true}}) {
        card.location = place;
        EXPECT_EQ(PrintedPageChecks::checkIssuer(card, page).location.has_value(), kept) << place;
    }
}

// A Danish, Swedish or Polish letter opens with its greeting too: the greeted one is its reader, and
// a paper that greets and asks no money is a letter.
TEST_F(IndexerTest, ALetterGreetsItsReaderInDanishSwedishOrPolish) {
    for (const auto& [greeting, close] :
         std::vector<std::pair<std::string, std::string>>{{"Kære Karen Lund,", "Med venlig hilsen"},
                                                          {"Hej Karen Lund,", "Med vänliga hälsningar"},
                                                          {"Bästa Karen Lund,", "Vänliga hälsningar"}}) {
        const std::string letter = "# Odense Kommune\nBorgerservice, Flakhaven 2, 5000 Odense C\nKaren Lund\n"
                                   "Skolegade 3\n5000 Odense\n# Dit nye pas\n" +
                                   greeting + "\nVi har modtaget din ansøgning og sender dit pas.\n" + close +
                                   "\nOle Berg\nBorgerservice";
        EXPECT_EQ(PrintedType::printedKind(letter), DocumentKind::letter) << greeting;
        DocumentCard card;
        card.type = DocumentKind::letter;
        card.issuer = "Odense Kommune";
        card.author = "Borgerservice";
        card.recipient = "Borgerservice";
        EXPECT_EQ(PrintedPageChecks::checkIssuer(card, letter).recipient, "Karen Lund") << greeting;
    }
    EXPECT_TRUE(PrintedType::greets("Szanowna Pani Anno,"));
    EXPECT_TRUE(PrintedType::greets("Szanowny Panie,"));
}

// A scan's first line names its sender where it is a company's name written as one: the Polish
// "Sp. z o.o." and the Czech "s.r.o." are forms as the law writes them.
TEST_F(IndexerTest, AScansFirstLineWithAPolishOrCzechFormIsItsLetterhead) {
    for (const std::string shop : {"Warsztat Kowalski Sp. z o.o.", "Pekarna Novak s.r.o.",
                                   "Stolarstvi Dvorak spol. s r.o.", "Drukarnia Lis Sp.j."}) {
        const std::string scan = shop + "\nul. Polna 3, 00-950 Warszawa\nFaktura nr 12/2026\nRazem 120,00";
        DocumentCard card;
        card.type = DocumentKind::invoice;
        EXPECT_EQ(PrintedPageChecks::letterheadIssuer(card, scan).issuer, shop);
    }
}

// A small reader wrote a Czech invoice's address as its author and reader: a house's number and
// a Czech, Swedish or Polish postcode with its town make an address, no one's name.
TEST_F(IndexerTest, ACzechSwedishOrPolishAddressIsNoOnesName) {
    for (const std::string address :
         {"Palackého 18, 602 00 Brno", "Stora Torget 4, 222 23 Lund", "Długa 14, 31-147 Kraków"}) {
        const std::string page = "Tiskarna Vrba s.r.o.\n" + address + "\nFaktura 2026-0087\nCelkem 10 043,00 Kč";
        DocumentCard card;
        card.type = DocumentKind::invoice;
        card.issuer = "Tiskarna Vrba s.r.o.";
        card.author = address;
        card.recipient = address;
        const DocumentCard checked = PrintedPageChecks::checkIssuer(card, page);
        EXPECT_FALSE(checked.author) << address;
        EXPECT_FALSE(checked.recipient) << address;
        EXPECT_TRUE(PrintedName::isAddress(address)) << address;
    }
    EXPECT_FALSE(PrintedName::isAddress("Tiskarna Vrba s.r.o."));
}

// A translator's invoice in dollars prints the pounds it comes to for VAT, at a rate of four
// decimals; its text layer sets the figures' column after every label. A rate is no amount, and the
// sentence below "Total due" is not its figure: the small reader's 0.79 goes, its 1,250.00 stays.
TEST_F(IndexerTest, ARateIsNoAmountAndASentenceOfFiguresIsNoLabelsFigure) {
    const std::string columns = "### Kestrel Translation Services Ltd\nINVOICE KT-1187\nInvoice date: 10/07/2026\n"
                                "Proofreading\nTotal due\nFor VAT purposes: GBP 987.50 at 0.7900 GBP/USD\n"
                                "Please pay in US dollars.\nUSD 125.00\nUSD 1,250.00";
    const std::string beside =
        "INVOICE KT-1187\nTotal due\nUSD 1,250.00\nFor VAT purposes: GBP 987.50 at 0.7900 GBP/USD";
    const std::vector<std::tuple<std::string, std::optional<Cents>, std::optional<Cents>>> cases{
        {columns, 79, std::nullopt},
        {columns, 125000, 125000},
        {columns, std::nullopt, std::nullopt},
        // The pounds it comes to, printed beside the rate, are no total of it.
        {columns, 98750, std::nullopt},
        // The figure alone on the line below its label is its figure.
        {beside, std::nullopt, 125000},
        {beside, 79, 125000},
    };
    for (const auto& [page, read, total] : cases) {
        DocumentCard card;
        card.type = DocumentKind::invoice;
        card.currency = "USD";
        card.totalCents = read;
        CardTransaction bill;
        bill.cents = read.value_or(0);
        card.transactions = {bill};
        const DocumentCard checked = PrintedPageChecks::checkFigures(card, 1, page).card;
        EXPECT_EQ(checked.totalCents, total) << (read ? *read : -1) << " on " << page;
        EXPECT_EQ(checked.transactions.empty(), read == 98750 || read == 79 || !read) << (read ? *read : -1);
    }
    for (const char* line : {"at 0.7900 GBP/USD", "Arbeitspreis 0,2845 €/kWh", "rate 1.2345"})
        EXPECT_FALSE(FigureCheck::lineAmount(line)) << line;
    EXPECT_EQ(FigureCheck::lineAmount("For VAT purposes: GBP 987.50 at 0.7900 GBP/USD"), 98750);
}

} // namespace
} // namespace qor::test
