#include <gtest/gtest.h>

#include "cards/PrintedType.h"

#include <array>
#include <tuple>

namespace qor {
namespace {

std::string printed(std::string_view text) {
    const auto kind = PrintedType::printedKind(text);
    return kind ? std::string(kind->text()) : std::string("none");
}

TEST(PrintedTypeTest, AHeadingNamesItsKindInTheLanguagesTheLibraryReads) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"CORNER MARKET\nSales Receipt\nDate: 2024-03-05", "receipt"},
        {"Bäckerei Sonnenschein\nKassenbon\nSumme 7,40 EUR", "receipt"},
        {"Boulangerie du Port\nTicket de caisse\nTotal 7,40 €", "receipt"},
        {"Quittung Nr. 17\nBetrag erhalten: 50,00 EUR", "receipt"},
        {"Reçu n° 2026-031", "receipt"},
        {"**RECHNUNG**\nRechnungsnummer: 2024-17\nGesamtbetrag 119,00 €", "invoice"},
        {"Holzwerk GmbH\nRechnung Nr. 2024-17\nZu zahlen: 119,00 €", "invoice"},
        {"FACTURE N° F-2026-017\nMontant dû : 240,00 €", "invoice"},
        {"Invoice No. 1042\nTotal due $45.10", "invoice"},
        {"Angebot 2026/04", "quote"},
        {"Devis n° 88", "quote"},
        {"Stadtwerke Nordhafen\nStromrechnung\nVerbrauch 2.410 kWh", "utility_bill"},
        {"Jahresabrechnung 2025", "utility_bill"},
        {"Electricity bill\nAccount 5521-0098", "utility_bill"},
        {"# Facture d'électricité\nConsommation 412 kWh", "utility_bill"},
        {"# Énergie Bleue\nVotre facture d'électricité\nMontant à payer 130,58", "utility_bill"},
        {"Stadtwerke Talheim\nIhre Stromrechnung 2025", "utility_bill"},
        {"Kontoauszug Nr. 3/2026\nIBAN DE12 5001 0517 0648 4898 90", "bank_statement"},
        {"Relevé de compte\nPériode du 01/02/2026 au 28/02/2026", "bank_statement"},
        {"### Banque du Littoral\nRelevé de compte courant\nTitulaire : M. Julien Moreau", "bank_statement"},
        {"Kreditkartenabrechnung", "card_statement"},
        {"Credit Card Statement\nNew balance $331.51", "card_statement"},
        {"First Meridian Bank\n# Checking account statement", "bank_statement"},
        {"Relevé de carte bancaire", "card_statement"},
        {"Depotauszug", "investment_statement"},
        {"Statement\nPrevious balance $120.00", "account_statement"},
        {"Statement of Account", "account_statement"},
        {"Gutschrift Nr. 12", "other"},
        {"Quotation Q-17", "quote"},
        // A tax office's assessment and an insurer's account of a claim.
        {"Harbourne Tax Office\nIncome Tax - Notice of Assessment\nTax year 2025", "tax_document"},
        {"Notice of assessment 2025", "tax_document"},
        {"Einkommensteuerbescheid 2025", "tax_document"},
        {"Avis d'impôt sur le revenu 2025", "tax_document"},
        {"Bluepine Health Plan\nExplanation of Benefits\nTHIS IS NOT A BILL", "insurance"},
        {"Décompte de remboursements du 12/03/2026", "insurance"},
        // A year, a period, a day, a number or a remark in brackets after the kind's words.
        {"# Stadtwerke Talheim\nIhre Stromrechnung 2024 (Jahresabrechnung)\nKundennummer 400 219 83", "utility_bill"},
        {"Kontoauszug März 2025\nAlter Kontostand 1.204,10", "bank_statement"},
        {"Relevé de compte du 01/03/2025 au 31/03/2025", "bank_statement"},
        {"Statement for March 2025", "account_statement"},
        {"Rechnung 2025-118 vom 17.03.2025", "invoice"},
        {"Facture n° F-2025-064 (duplicata)", "invoice"},
        {"Water bill – April 2025", "utility_bill"},
        // What a bill is for, after its word or before it; a possessive within a statement's words.
        {"Energieversorgung Lohberg\nRechnung über Fernwärme\nKundennummer 88-310", "utility_bill"},
        {"Réseau Azimut\nFacture Internet + Téléphone\nRéf. client 55102", "utility_bill"},
        {"Facture d'électricité et de gaz", "utility_bill"},
        {"Bill for water and sewer – March 2025", "utility_bill"},
        {"Northgrid\nGas and electricity bill", "utility_bill"},
        {"Larkspur Mobile\nMobile phone bill", "utility_bill"},
        {"Home phone and broadband bill", "utility_bill"},
        {"Rechnung Strom und Gas 2025", "utility_bill"},
        {"Banque Orléa\nRelevé des opérations de votre carte\nTitulaire : Mme Inès Caron", "card_statement"},
        {"Abrechnung Ihrer Kreditkarte", "card_statement"},
        {"Relevé de votre compte", "bank_statement"},
        {"Kassenquittung", "receipt"},
        // A landlord's or a charity's receipt by its own words.
        {"Gareth Pryce\n27 Cathedral Road, Cardiff CF11 9HA\nRent receipt\nRent for May 2026\t£875.00", "receipt"},
        {"Riverbend Hospice Trust\nDonation receipt no. D-26-00871\nTotal donation\t£150.00", "receipt"},
        {"Mietquittung Mai 2026", "receipt"},
        {"Reçu fiscal n° 2026-118", "receipt"},
        {"Recibo de alquiler", "receipt"},
        {"Zilvermeeuw Creditcards B.V.\nOverzicht creditcard\nNieuw saldo\t€ 516,41", "card_statement"},
        {"Creditcardoverzicht mei 2026", "card_statement"},
        {"Beleg Nr. 0815", "receipt"},
        {"Ticket CB", "receipt"},
        // A heading of the services alone, over the period they were supplied.
        {"Northwave Telecom\nInternet + TV\nCustomer no. 60213\nBilling period 01/03/2026 - 31/03/2026",
         "utility_bill"},
        {"STADTWERKE AHRBERG\nStrom und Gas\nAbrechnungszeitraum 01.01.2025 - 31.12.2025", "utility_bill"},
        {"Électricité\nPériode du 01/02/2026 au 28/02/2026\nMontant TTC 61,20", "utility_bill"},
        // Or a supplier's name that ends with its service, over the period it bills.
        {"Kestrel Mobile\nBill date 3 June 2026\nBill period 3 May - 2 June 2026\nMonthly plan 30GB\t£22.00\n"
         "Total to pay\t£58.37",
         "utility_bill"},
        {"# Westmere Water\nBilling period 01/03/2026 - 31/03/2026\nAmount due £42.10", "utility_bill"},
        {"Harbour Energy\nSolar panels supplied and fitted\nTotal 4,200.00", "none"},
        {"Corner Mobile\nPhone case\t12.00\nTotal 12.00", "none"},
        {"Sanitär Brenner\nGas und Wasser\nLeistungszeitraum 03.2026\nSumme 420,00", "none"},
        {"Phone Corner\nMobile\nTotal 199.00", "none"},
        // A bill's word with work or goods after it is an invoice, or no title at all.
        {"Rechnung für Wasserinstallation", "none"},
        {"Invoice for water heater repair", "none"},
        {"Facture de plomberie", "none"},
        {"Facture", "invoice"},
        // Field labels and lines that only mention a kind name none.
        {"Rechnung folgt in 2 Wochen", "none"},
        {"Statement of our values 2025", "none"},
        {"Invoice questions? Call 0800 123 456", "none"},
        {"Quittung für 3 Monate", "none"},
        {"Facture de Jean Dupont", "none"},
        {"Invoice Number: 1042\n# Invoice Date: 2024-03-05", "none"},
        {"# Rechnungsdatum: 02.03.2026", "none"},
        {"# Rechnung Datum 02.03.2026", "none"},
        {"Your electricity bill explained on the back", "none"},
        {"Notice of assessment enclosed with this letter", "none"},
        {"Rent receipts are sent each month", "none"},
        {"1\n2\n3\n4\n5\n6\n7\n8\nReceipt", "none"},
    };
    for (const auto& [text, kind] : cases) EXPECT_EQ(printed(text), kind) << text;
}

TEST(PrintedTypeTest, AHeadingNamesItsKindInSpanishItalianDutchAndPortuguese) {
    const std::string kassabon = "### Bakkerij De Molen\nKerkstraat 9, 3811 CV Amersfoort\nKassabon\n"
                                 "Datum: 07-02-2026 Tijd: 09:42\nTotaal\t12,35\nPIN betaling 12,35";
    const std::string bolletta = "Energia Valdarno S.p.A. BOLLETTA LUCE\nEnergia Valdarno S.p.A.\nBOLLETTA LUCE\n"
                                 "Bolletta n. 2026/448812\nTotale da pagare 87,40 €";
    const std::vector<std::pair<std::string, std::string>> cases{
        {"### Talleres Ribera S.L.\tFACTURA\nCalle del Arenal 14", "invoice"},
        {"Fattura n. 2026/118\nTotale 240,00 €", "invoice"},
        {"Factuur 2026-0412", "invoice"},
        {"Fatura n. 88", "invoice"},
        {"REGNING 7714093\nI alt at betale 1.308,50 kr.", "invoice"},
        {"LASKU 2026-0912\nYhteensä 868,00 €", "invoice"},
        {bolletta, "utility_bill"},
        {"Recibo de la luz\nImporte 61,20 €", "utility_bill"},
        {"Fatura da eletricidade", "utility_bill"},
        {kassabon, "receipt"},
        {"Scontrino fiscale\nTotale 7,40", "receipt"},
        {"Supermercato Il Girasole\nP.IVA 09876540012\nDOCUMENTO COMMERCIALE di vendita o prestazione\n"
         "TOTALE COMPLESSIVO € 33,17",
         "receipt"},
        {"Documento commerciale\nTotale 7,40", "receipt"},
        {"Factura simplificada\nTotal 14,86 €", "receipt"},
        {"Preventivo 2026/04", "quote"},
        {"Offerte 117", "quote"},
        {"Estratto conto\nSaldo 1.204,10", "bank_statement"},
        {"Nota di credito n. 12", "other"},
        // A field's label or a sentence names no kind.
        {"Factura fecha 12/03/2026", "none"},
        {"Factura enviada por correo", "none"},
        {"Fattura elettronica inviata al cliente", "none"},
        {"Documento commerciale allegato alla fattura", "none"},
    };
    for (const auto& [text, kind] : cases) EXPECT_EQ(printed(text), kind) << text;
    // A small reader's guess of an invoice gives way to the printed kind.
    EXPECT_EQ(PrintedType::resolvedKind("invoice", kassabon), "receipt");
    EXPECT_EQ(PrintedType::resolvedKind("invoice", bolletta), "utility_bill");
}

// A text layer parts what a page's head sets side by side with a tab: the sender's name beside the
// document's title. The title is a heading of its own; a priced line or a sentence beside a name
// is none.
TEST(PrintedTypeTest, ATitleBesideTheSendersNameNamesTheKind) {
    const std::string waterBill = "### Westmere Water\tYour water bill\nPO Box 2210, Bristol\tBill date: 14 April "
                                  "2026\nPrevious balance\t£42.10\nPayment received, thank you\t-£110.00\n"
                                  "Balance\t-£23.40";
    const std::vector<std::pair<std::string, std::string>> cases{
        {waterBill, "utility_bill"},
        {"### Harrowgate Timber\tINVOICE\nUnit 4, Millbrook Trading Estate", "invoice"},
        {"Kiosk Nord\tKassenbon\nSUMME\t4,50", "receipt"},
        {"Brightline Energy\tStatement for March 2025", "account_statement"},
        {"Kiosk Nord\tRechnung folgt\nSUMME\t4,50", "none"},
        {"Oak boards\tInvoice questions? Call 0800 123 456", "none"},
    };
    for (const auto& [text, kind] : cases) EXPECT_EQ(printed(text), kind) << text;
    // The bill's payment of the last one makes it no receipt.
    EXPECT_EQ(PrintedType::resolvedKind("invoice", waterBill), "utility_bill");
}

TEST(PrintedTypeTest, ATitleIsTheKindsWordsWholeAndNoName) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"Kontoauszug", "bank_statement"},
        {"KONTOAUSZUG Nr. 9/2025", "bank_statement"},
        {"Relevé de compte", "bank_statement"},
        {"# Facture", "invoice"},
        {"Invoice.", "invoice"},
        {"Receipt", "receipt"},
        {"Statement", "account_statement"},
        {"Stromrechnung 2025", "utility_bill"},
        {"Kreditkartenabrechnung", "card_statement"},
        // A name with a kind's word in it or before it, a greeting, two lines: no title.
        {"Rechnung Holzmann GmbH", "none"},
        {"Statement Coffee Roasters", "none"},
        {"Rechnungshof Nord", "none"},
        {"Raiffeisen Oberland eG", "none"},
        {"Hello Fresh", "none"},
        {"Kontoauszug\nKreissparkasse Lohberg", "none"},
        {"", "none"},
    };
    for (const auto& [line, kind] : cases) {
        const auto named = PrintedType::titleKind(line);
        EXPECT_EQ(named ? std::string(named->text()) : std::string("none"), kind) << line;
    }
}

TEST(PrintedTypeTest, APaidInvoiceIsAReceiptInEveryLanguageUnlessSomethingIsStillDue) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"Tax Invoice\nPAID\nBalance due: $0.00", "receipt"},
        {"Invoice\nPaid by Visa ending 4242\nTotal due $45.10", "invoice"},
        {"Rechnung\nBetrag dankend erhalten\nSumme 80,00 €", "receipt"},
        {"Rechnung\nBezahlt\nZu zahlen: 80,00 €", "invoice"},
        {"Facture\nAcquittée\nTotal TTC 96,00 €", "receipt"},
        {"Facture\nPayé\nReste à payer : 12,00 €", "invoice"},
        // Paid by a card or in cash, in the words of the page's language.
        {"Rechnung Nr. 2026-04418\nGesamtbetrag\t648,10 €\nBezahlt mit Mastercard\t648,10\nOffener Betrag\t0,00",
         "receipt"},
        {"Rechnung\nBezahlt mit Visa\nZu zahlen: 80,00 €", "invoice"},
        {"Rechnung\nZahlbar per Karte\nGesamtbetrag 80,00 €", "invoice"},
        {"Factura\nPagado con tarjeta\nTotal 45,00 €", "receipt"},
        {"Factura\nMedio de pago\tTarjeta\nTotal 45,00 €", "invoice"},
        {"Factuur\nBetaald met pin\nTotaal € 45,00", "receipt"},
        {"Fattura\nPagato in contanti\nTotale 45,00 €", "receipt"},
    };
    for (const auto& [text, kind] : cases) EXPECT_EQ(printed(text), kind) << text;
}

TEST(PrintedTypeTest, APageThatGreetsItsReaderAndAsksNoMoneyIsALetter) {
    const std::string bankLetter = "Harborlight Bank\n1 Quay Street\nDana Whitlow\n42 Maple Lane\nSpringfield\n"
                                   "2 March 2026\nYour new card\nDear Ms Whitlow,\nYour purchase APR stays 24.99%.";
    const std::vector<std::pair<std::string, std::string>> cases{
        {bankLetter, "letter"},
        {"Stadtwerke\nFrau Müller\nIhr Vertrag\nSehr geehrte Frau Müller,\nwir passen Ihren Abschlag an.", "letter"},
        {"Mairie de Lyon\nObjet : votre demande\nMadame, Monsieur,\nnous avons bien reçu votre courrier.", "letter"},
        // A greeting over an amount due or a total is a bill or an invoice that greets.
        {"Oakline Plumbing\nDear Dana,\nthank you for your order.\nTotal 340.00\n", "none"},
        {"Stadtwerke\nSehr geehrte Frau Müller,\nZu zahlen: 84,12 €", "none"},
        {"Acme\nDear customer, thank you for shopping with us, we hope to see you again very soon at our store",
         "none"},
        // In Spanish, Italian, Dutch and Portuguese alike; a closing wish is no greeting.
        {"Ayuntamiento de Soria\nEstimada Sra. Roca:\nle informamos del nuevo horario.", "letter"},
        {"Comune di Prato\nGentile signora Conti,\nla biblioteca riapre a settembre.", "letter"},
        {"Gemeente Epe\nGeachte heer De Vries,\nde bibliotheek is gesloten.", "letter"},
        {"Câmara de Braga\nExma. Senhora,\ninformamos que o horário mudou.", "letter"},
        {"Energia Valdarno\nGentile cliente,\nTotale da pagare 87,40 €", "none"},
        {"Waterbedrijf Oost\nBeste klant,\nTe betalen: 42,10", "none"},
        {"Aguas do Norte\nPrezado cliente,\nValor a pagar 31,20 €", "none"},
        {"Stadtwerke Au\nIhr Zählerstand ist notiert.\nBeste Grüße\nIhr Team", "none"},
        // A sender's closing makes a letter where recognition lost the greeting's letters ("Kære").
        {"Kgbenhavns Kommune\nBorgerservice\nJens Holm\nKgbenhavn, 15. marts 2026\nKere Jens Holm,\n"
         "Vi har modtaget din ansggning.\nMed venlig hilsen\nMette Lund",
         "letter"},
        {"Urząd Miasta\nUprzejmie informujemy o zmianie godzin.\nZ poważaniem\nAnna Nowak", "letter"},
        {"Stadtwerke\nIhr Abschlag\nZu zahlen: 84,12 €\nMit freundlichen Grüßen", "none"},
        {"Marlow Outfitters\nRain jacket 89.00\nThank you for shopping with us", "none"},
    };
    for (const auto& [text, kind] : cases) EXPECT_EQ(printed(text), kind) << text;
}

TEST(PrintedTypeTest, ThePrintedKindReplacesOnlyTheKindsAGuessMayGetWrong) {
    const std::string kontoauszug = "Kontoauszug\nAlter Kontostand 1.204,10 EUR";
    EXPECT_EQ(PrintedType::resolvedKind("invoice", kontoauszug), "bank_statement");
    EXPECT_EQ(PrintedType::resolvedKind("other", "Stromrechnung"), "utility_bill");
    EXPECT_EQ(PrintedType::resolvedKind("pay_stub", kontoauszug), "bank_statement");
    EXPECT_EQ(PrintedType::resolvedKind("pay_stub", "Northgrid Energy\nElectricity bill"), "utility_bill");
    // A payslip a small reader took for an invoice or a letter.
    const std::string payslip = "# Harrow & Vale Logistics Ltd\nPayslip\nEmployee: Samir Haddad\nPay date: 27/11/2026\n"
                                "Gross pay\t3,068.11\nNet pay\t2,371.66";
    EXPECT_EQ(PrintedType::resolvedKind("invoice", payslip), "pay_stub");
    EXPECT_EQ(PrintedType::resolvedKind("letter", payslip), "pay_stub");
    EXPECT_EQ(PrintedType::resolvedKind("invoice", "Holzmann GmbH\nLohnabrechnung Oktober 2025\nNetto 2.418,30"),
              "pay_stub");
    EXPECT_EQ(PrintedType::resolvedKind("receipt", "Lønseddel\nUdbetalt 18.240,00"), "pay_stub");
    EXPECT_EQ(PrintedType::resolvedKind("invoice", "Invoice 17\nPayslip questions? Call us\nTotal 40.00"), "invoice");
    // An insurer's account of a claim and a tax office's assessment print what was billed or is
    // payable; their headings are no other kind's, whatever the guess.
    const std::string eob = "# Bluepine Health Plan\nExplanation of Benefits\nTHIS IS NOT A BILL\n"
                            "Amount billed $420.00\nPlan paid $208.00";
    const std::string assessment = "# Harbourne Tax Office\nIncome Tax - Notice of Assessment\nMr Conor Walsh\n"
                                   "Amount payable €362.20\nPlease pay by 15 June 2026.";
    for (const auto& [model, text, kind] :
         std::vector<std::array<std::string, 3>>{{"invoice", eob, "insurance"},
                                                 {"bank_statement", eob, "insurance"},
                                                 {"invoice", assessment, "tax_document"},
                                                 {"letter", assessment, "tax_document"}})
        EXPECT_EQ(PrintedType::resolvedKind(model, text), kind) << model << " / " << text;
    EXPECT_EQ(PrintedType::resolvedKind("bank_statement", "Statement\nPrevious balance $120.00"), "bank_statement");
    EXPECT_EQ(PrintedType::resolvedKind("receipt", "Tax Invoice"), "invoice");
    EXPECT_EQ(PrintedType::resolvedKind("account_statement", "Tax Invoice"), "account_statement");
    EXPECT_EQ(PrintedType::resolvedKind(std::nullopt, "A page without a title"), std::nullopt);
}

// A pay stub prints what it pays: a guess of one on a page that prints no pay, in any of the
// languages the library reads, gives way to the kind the page prints, or to none.
TEST(PrintedTypeTest, APayStubThatPrintsNoPayIsNoPayStub) {
    const std::string dentist = "Oakridge Dental Clinic\n42 Elm Avenue, Springfield\n2025-10-21\nDear Dana Whitfield,\n"
                                "This is a reminder of your check-up\non 2025-11-12 at 10:30 with Dr. Ruth Alvarez.\n"
                                "Please call us if you need to change it.\nKind regards, the Oakridge team";
    const std::vector<std::pair<std::string, std::string>> cases{
        {dentist, "letter"},
        {"Oakridge\nDear Dana,\nsee you soon.", "letter"},
        {"Gemeinde Au\nSehr geehrte Frau Roth,\ndie Bücherei ist im August zu.", "letter"},
        {"Harbor Web Studio\nINVOICE INV-2041\nTotal due $1,250.00", "invoice"},
        {"Parkhaus Mitte\nEinfahrt 08:12 Ausfahrt 10:40", "other"},
        // A page that prints its pay stays a pay stub, whatever else it prints.
        {"Acme Tools Inc.\nEmployee: Dana Whitfield\nPay period 2025-10-01 to 2025-10-15\nGross pay $3,200.00\n"
         "Net pay $2,410.12",
         "pay_stub"},
        {"Acme Tools Inc.\nDear Dana Whitfield,\nyour earnings and deductions for October are below.", "pay_stub"},
        {"Holzmann GmbH\nEntgeltabrechnung Oktober 2025\nAuszahlungsbetrag 2.418,30 €", "pay_stub"},
        {"Holzmann GmbH\nSehr geehrte Frau Roth,\nIhre Lohnsteuer für Oktober", "pay_stub"},
        {"Boulangerie Petit\nBulletin de paie\nNet à payer 1 812,40 €", "pay_stub"},
        {"Comune di Prato\nCedolino ottobre\nNetto 1.620,00", "pay_stub"},
        {"Bakkerij De Molen\nLoonstrook oktober\nNettoloon 1.980,00", "pay_stub"},
    };
    for (const auto& [page, kind] : cases) EXPECT_EQ(PrintedType::resolvedKind("pay_stub", page), kind) << page;
}

TEST(PrintedTypeTest, ALetterThatPrintsNoWordOfInsuranceIsNoInsurersPaper) {
    const std::string society = "# Ashgrove Bowls Club\nMr Tom Reyes\n4 Mill Row\nDear Mr Reyes,\n"
                                "the green opens again in April.\nYours sincerely,\nAnn Pike";
    const std::vector<std::tuple<std::string, std::string, std::string>> cases{
        {"insurance", society, "letter"},
        {"insurance", "Mairie de Vence\nMadame, Monsieur,\nla fête du village aura lieu en juin.", "letter"},
        {"insurance", "Gemeinde Au\nSehr geehrte Frau Roth,\ndie Bücherei ist im August zu.", "letter"},
        // An insurer's letter names its cover in any of these languages, and stays insurance.
        {"insurance", "Northway Mutual\nDear Mr Reyes,\nyour home policy renews in May.", "insurance"},
        {"insurance", "Allfinanz AG\nSehr geehrte Frau Roth,\nIhre Hausratversicherung läuft weiter.", "insurance"},
        {"insurance", "MAAF\nMadame, Monsieur,\nvotre contrat d'assurance habitation est reconduit.", "insurance"},
        {"insurance", "Fidelis\nEstimada Sra. Roca:\nsu póliza se renueva en mayo.", "insurance"},
        // A page that asks for money is no mere letter; nor is one without a greeting.
        {"insurance", "Ashgrove Bowls Club\nDear Mr Reyes,\nTotal 40.00", "insurance"},
        {"insurance", "Ashgrove Bowls Club\nthe green opens again in April.", "insurance"},
    };
    for (const auto& [model, text, kind] : cases) EXPECT_EQ(PrintedType::resolvedKind(model, text), kind) << text;
}

TEST(PrintedTypeTest, APageThatPrintsNoFigureIsNoSale) {
    const std::vector<std::tuple<std::string, std::string, std::string>> cases{
        {"invoice", "Notes", "other"},
        {"receipt", "Thank you\nSee you soon", "other"},
        {"quote", "# Garden plans\nroses by the wall, herbs by the door", "other"},
        // A figure anywhere, another kind of paper, or nothing read at all: the guess stands.
        {"invoice", "Notes\nTotal 12.00", "invoice"},
        {"insurance", "Notes", "insurance"},
        {"receipt", "", "receipt"},
    };
    for (const auto& [model, text, kind] : cases) EXPECT_EQ(PrintedType::resolvedKind(model, text), kind) << text;
}

TEST(PrintedTypeTest, AHeadingThatNamesAnInvoiceReceiptOrQuoteBeliesAGuessOfAnotherKindOfPaper) {
    const std::string invoice = "# Pixelgrove Design Studio\nUnit 5, Tannery Yard, Leeds\nINVOICE PG-2025-031\n"
                                "Invoice date: 3 February 2025";
    const std::string rechnung = "# Schreinerei Holzmann\nRechnung Nr. 2025-118\nZu zahlen: 3.909,15 €";
    const std::string recu = "# Garage du Centre\nReçu n° 2025-77\nPayé par carte";
    const std::string devis = "# Plomberie Martin\nDevis n° 88\nTotal TTC 1 240,00 €";
    const std::vector<std::tuple<std::string, std::string, std::string>> cases{
        {"pay_stub", invoice, "invoice"},
        {"letter", rechnung, "invoice"},
        {"notice", recu, "receipt"},
        {"financial_report", devis, "quote"},
        {"vehicle_title", "# Supermercato Il Girasole\nDOCUMENTO COMMERCIALE di vendita o prestazione\nTOTALE 33,17",
         "receipt"},
        {"letter",
         "# Gareth Pryce\n27 Cathedral Road, Cardiff CF11 9HA\n1 May 2026\nMs Leila Haddad\nFlat 2, 40 Pontcanna "
         "Street\nCardiff CF11 9HQ\nRent receipt\nDear Ms Haddad,\nAmount received\t£875.00",
         "receipt"},
        // A more particular kind that such a heading may head stays.
        {"utility_bill", rechnung, "utility_bill"},
        {"medical", invoice, "medical"},
        {"insurance", recu, "insurance"},
        {"bank_statement", invoice, "bank_statement"},
        // A tax paper prints a tax office's words; one headed so that prints none, only a sale's
        // tax line, is the guess.
        {"tax_document", rechnung + "\nFinanzamt Köln-Altstadt, Einkommensteuer 2025", "tax_document"},
        {"tax_document", "# Irongate Tax Advisers\nTax invoice 2291\nSelf assessment return 2024-25\nTotal £420.00",
         "tax_document"},
        {"tax_document", rechnung, "invoice"},
        {"tax_document", "# Menuiserie Vallet\nFacture n° F-2026-044\nTotal HT 2 330,00 €\nTVA 20 % 466,00 €",
         "invoice"},
        {"tax_document", "# Harbour Print Ltd\nTAX INVOICE 5531\nVAT 20% 80.00\nTotal due £480.00", "invoice"},
        // A card statement prints its minimum payment beside a limit or a balance; one that
        // prints neither under such a heading is the guess.
        {"card_statement", "# Carpintaria Roque, Lda.\nFATURA n.º FT 2026/7\nTotal a pagar 1.217,70 €", "invoice"},
        {"card_statement", devis, "quote"},
        {"card_statement", invoice + "\nMinimum payment £25.00\nNew balance £412.00", "card_statement"},
    };
    for (const auto& [model, text, kind] : cases) EXPECT_EQ(PrintedType::resolvedKind(model, text), kind) << model;
}

TEST(PrintedTypeTest, AnInvoiceTheModelReadFromAPagePaidAtTheCounterIsAReceipt) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"# Copper Kettle Café\n08/03/2025 09:42 Table 6\nTOTAL\t£12.30\nCard payment\t£12.30", "receipt"},
        {"# Bäckerei Sonnenkorn\nSUMME EUR\t9,40\nBar\t10,00\nRückgeld\t0,60", "receipt"},
        {"# Boulangerie du Pont Neuf\nTOTAL TTC\t9,70\nPayé par carte", "receipt"},
        {"# Hollis Hardware\nTOTAL\t130.01\nVISA ****4417\t130.01", "receipt"},
        {"AUTOHOF WESER\n14.02.2026 07:41\nDiesel 42,10 l\t71,15\nSumme EUR\t71,15\nGirocard", "receipt"},
        {"Café des Arts\nTOTAL 8,40\nCarte bancaire **** 1234", "receipt"},
        {"Kiosk Nord\nSumme 4,20\nKontaktlos", "receipt"},
        // Something still due, or no payment at all, keeps the model's invoice.
        {"# Oakline Plumbing\nCard payment\t50.00\nAmount due\t290.00", "invoice"},
        {"# Pixelgrove Design Studio\nTotal due GBP\t9,648.00\nPlease pay by bank transfer", "invoice"},
        {"# Oakline Plumbing\nCard payments accepted\nTotal\t290.00", "invoice"},
        {"# Bar Luna\nTotal\t42.00\nDue date 3 May", "invoice"},
        // A till's slip, timed at its sale and asking nothing later.
        {"The Lantern Inn\nTable 4\n21/02/2026 19:42\nFish pie\t14.50\nTOTAL\t£14.50", "receipt"},
        {"Café Lindgren\n2026-02-21 09:05\nCappuccino 3,80\nSumme 3,80", "receipt"},
        {"Oakline Plumbing\n21/02/2026 09:30\nBoiler service\t120.00\nTotal\t120.00\nPayment terms 14 days", "invoice"},
        {"Holzmann GmbH\n21.02.2026 09:30\nSumme 120,00\nIBAN DE12 5001 0517 0648 4898 90", "invoice"},
        {"Oakline Plumbing\nInvoice date 21/02/2026\nTotal\t120.00", "invoice"},
        {"# Oakline Plumbing\nTotal\t290.00\nVisa and Mastercard accepted", "invoice"},
        {"# Oakline Plumbing\nTotal due\t290.00\nVisa", "invoice"},
    };
    for (const auto& [text, kind] : cases) EXPECT_EQ(PrintedType::resolvedKind("invoice", text), kind) << text;
    // Other guesses no sale is give way only to a slip both timed at its sale and paid at the counter.
    const std::vector<std::tuple<std::string, std::string, std::string>> guesses{
        {"pay_stub", "Apotheke am Ring\n09.01.2025 11:47\nHustensaft 6,90\nSUMME 6,90\nGirocard 6,90", "receipt"},
        {"investment_statement", "Pharmacie Centrale\n09/01/2025 11:47\nSirop 6,90\nTOTAL 6,90\nCB 6,90", "receipt"},
        {"medical", "Elm Street Pharmacy\n01/09/2025 11:47\nCough syrup 6.90\nTOTAL 6.90\nVISA ****4417", "receipt"},
        // Nor is a slip that prints no pay a pay stub, paid or not.
        {"pay_stub", "Apotheke am Ring\n09.01.2025 11:47\nHustensaft 6,90\nSUMME 6,90", "other"},
        {"pay_stub", "Northwind Ltd\nPay period 01/01/2025 - 31/01/2025\nGross pay 2,400.00\nNet pay 1,850.00",
         "pay_stub"},
        {"letter", "Stadtwerke Talheim\n09.01.2025 11:47\nSumme 6,90\nBar 10,00\nZahlbar bis 20.01.2025", "letter"},
        // An investment statement prints what is held; a page that holds nothing is the sale or the
        // bill it reads as, and one that lists units held stays.
        {"investment_statement", "Eisenwaren Roth\nAkkuschrauber\t89,99\nSUMME\t89,99\nGirocard\t89,99", "receipt"},
        {"investment_statement",
         "Übersetzungsbüro Lind\nRechnung Nr. 2025-0412\nBeglaubigte Übersetzung\t110,00\n"
         "Endbetrag\t130,90\nZahlbar bis 30.10.2025",
         "invoice"},
        {"investment_statement", "Atelier Vasseur\nPrestation photo\t480,00\nTotal TTC\t576,00", "invoice"},
        {"investment_statement",
         "Northwind Funds\nQuarterly report\nISIN GB00B3X7QG63\t120 units\t1,204.50\n"
         "Total\t1,204.50",
         "investment_statement"},
        {"investment_statement", "Caisse Aurore\nReçu n° 12\nActions Aurore SA\t40 titres\t1 200,00",
         "investment_statement"},
    };
    for (const auto& [model, text, kind] : guesses) EXPECT_EQ(PrintedType::resolvedKind(model, text), kind) << text;
    // A statement prints its balances; a page paid at the counter that prints none is a receipt.
    const std::vector<std::pair<std::string, std::string>> statements{
        {"# Boulangerie du Pont Neuf\n12/04/2025 08:12 Caisse 2\nTOTAL TTC\t9,70\nPayé par carte", "receipt"},
        {"# Banque du Littoral\nCB 10/03 Supermarché des Dunes\t-96,45\nNouveau solde\t3 255,07", "bank_statement"},
    };
    for (const auto& [text, kind] : statements)
        EXPECT_EQ(PrintedType::resolvedKind("bank_statement", text), kind) << text;
    // A till slip taken for a handwritten note: its total and the card that paid it make it a
    // receipt; a note that only mentions a payment stays one.
    const std::vector<std::pair<std::string, std::string>> notes{
        {"Hollis Hardware\n04/19/2025 14:07 Reg 3\nSubtotal 133.74\nTOTAL 130.01\nVISA ****4417 130.01", "receipt"},
        {"Marché Saint-Roch\nTOTAL 18,40\nEspèces 20,00\nRendu 1,60", "receipt"},
        {"Call Sam about the boiler\npaid by card last week", "handwritten_note"},
        {"Groceries for Sunday\nTotal 23.85 so far", "handwritten_note"},
    };
    for (const auto& [text, kind] : notes) EXPECT_EQ(PrintedType::resolvedKind("handwritten_note", text), kind) << text;
    // Only the model's invoice, statement or note takes the turn.
    EXPECT_EQ(PrintedType::resolvedKind("utility_bill", "Energy Co\nTotal 40.00\nCard payment 40.00"), "utility_bill");
}

// A small reader filed a card statement and a water bill without a title as invoices.
TEST(PrintedTypeTest, AStatementOrABillNoHeadingNamesIsKnownByItsMinimumPaymentOrItsMeter) {
    const std::string lakeview = "Lakeview Card Services\nPlatinum Rewards\nCardholder: Sam Reyes\n"
                                 "New balance\t418.20\nMinimum payment due\t25.00\nCredit limit 5,000.00";
    const std::string nordlicht = "NORDLICHT BANK\nKarteninhaber: Jana Pohl\nNeuer Saldo\t212,40\nMindestbetrag\t21,24";
    const std::string horizon = "Banque Horizon\nTitulaire : M. Luc Arnaud\nNouveau solde\t310,00\n"
                                "Montant minimum à régler 30,00";
    const std::vector<std::tuple<std::optional<std::string>, std::string, std::optional<std::string>>> cases{
        {"invoice", lakeview, "card_statement"},
        {"other", nordlicht, "card_statement"},
        {std::nullopt, horizon, "card_statement"},
        {"invoice", "Zilvermeeuw B.V.\nNieuw saldo\t€ 516,41\nMinimaal te betalen\t€ 25,00", "card_statement"},
        {"invoice", "Tarjetas del Sur\nNuevo saldo 312,40 €\nPago mínimo 30,00 €", "card_statement"},
        {"invoice", "Carta Ambra\nLimite di credito 3.000,00\nNuovo saldo 212,40\nPagamento minimo 25,00",
         "card_statement"},
        // A kind no guess of a bill is stays, and a minimum alone, or no minimum, names no card.
        {"letter", lakeview, "letter"},
        {"bank_statement", nordlicht, "bank_statement"},
        {"invoice", "Oakline Supplies\nMinimum order 50.00\nTotal due 45.10", "invoice"},
        {"invoice", "Oakline Supplies\nNew balance 45.10\nCredit limit 500.00", "invoice"},
        {"invoice", "Webwinkel Noord\nMinimumbedrag gratis verzending 50,00\nTotaal 45,10", "invoice"},
        // A meter's reading is a supplier's; a meter's cabinet or an appliance's kWh is no reading.
        {"invoice", "Calder Valley Water\nAccount 77-310\nMeter reading 14/02/2026: 312 m3\nTotal 58.10",
         "utility_bill"},
        {"other", "Stadtwerke Ahrberg\nZählerstand alt 41.210 neu 43.620\nSumme 212,40", "utility_bill"},
        {"receipt", "Énergies du Lac\nIndex relevé 10 412 kWh\nTotal TTC 84,12", "utility_bill"},
        {"invoice", "Elektro Krause\nZählerschrank montiert 1\t640,00\nSumme 640,00", "invoice"},
        {"receipt", "Ladepark Mitte\n32,1 kWh\t15,41\nGirocard", "receipt"},
        {"letter", "Calder Valley Water\nDear Sam,\nMeter reading 312 m3 on 14/02/2026", "letter"},
        // The reads as a meter's line prints them, and in the other languages the library reads.
        {"invoice", "Ridgeview Utilities\nMeter 88127 Previous read Dec 4: 04512 Present read Mar 3: 04587",
         "utility_bill"},
        {"invoice", "Prairie Electric Cooperative\nMeter 5530712   Previous 31,842   Current 32,718   kWh used 876",
         "utility_bill"},
        {"invoice", "Elektro Krause\nSmart meter fitted, previous model removed, current rating 60 A", "invoice"},
        {"invoice", "Gas Appennino S.p.A.\nLettura precedente 31/12/2025 (effettiva) 4.812 Smc", "utility_bill"},
        {"invoice", "Aguas del Sur\nLectura anterior 1.204 m3", "utility_bill"},
        {"invoice", "Águas do Porto\nLeitura atual 22/01/2026: 3.310 m3", "utility_bill"},
        {"invoice", "Waterbedrijf Oost\nMeterstand 14-02-2026: 1.204 m3", "utility_bill"},
        {"invoice", "Fjernvarme Sydkysten A/S\nMåleraflæsning 28.02.2026: 41,872 MWh", "utility_bill"},
        {"invoice", "Kraftbolaget Nord\nMätarställning 2026-02-28: 41 872 kWh", "utility_bill"},
        // A book read, a meter's rent or a reading lamp is no meter's read.
        {"receipt", "Libreria Dante\nLettura consigliata 2 libri\t24,00", "receipt"},
        {"invoice", "Fjernvarme Syd\nMålerleje\t62,00", "invoice"},
        {"invoice", "Lampen Huis\nCurrent reading lamp 2\t89.00", "invoice"},
    };
    for (const auto& [model, text, kind] : cases)
        EXPECT_EQ(PrintedType::resolvedKind(model, text), kind) << model.value_or("none") << " / " << text;
    // A two-page statement prints its summary on the second page: the pages tell what the first alone
    // does not. A heading is the first page's still.
    const std::string first = "Marchmont Card Services\nMarchmont Platinum Mastercard\nCardholder: Ms Naomi Adeyemi\n"
                              "24 Mar Payment received - thank you -612.40\n26 Mar Clifton Village Grocer 58.21\n"
                              "Continued on page 2";
    const std::string second = "Marchmont Card Services - page 2 of 2\nAccount summary\nNew balance £464.92\n"
                               "Minimum payment £25.00\nCredit limit 4,500.00";
    const std::string both = first + "\n\f\n" + second;
    EXPECT_EQ(PrintedType::resolvedKind("receipt", first), "receipt");
    EXPECT_EQ(PrintedType::resolvedKind("receipt", first, both), "card_statement");
    EXPECT_EQ(PrintedType::resolvedKind("invoice", "Calder Valley Water\nAccount 77-310",
                                        "Calder Valley Water\nAccount 77-310\n\f\nMeter reading 14/02/2026: 312 m3"),
              "utility_bill");
    EXPECT_EQ(PrintedType::resolvedKind("invoice", "Invoice 1042\nTotal due 45.10", "Invoice 1042\n\f\n" + second),
              "invoice");
}

// A store card's "Monthly Statement" names no account: its minimum payment beside its limit or new
// balance makes it a card statement, whatever the model guessed; a plain statement stays one.
TEST(PrintedTypeTest, AStatementHeadedByNoAccountIsACardStatementWhereItPrintsACardAccount) {
    const std::string store = "Harlow & Finch\nStore Card\nMonthly Statement\nCardholder: Ms Anna Reid\n"
                              "Previous balance\t312.40\nNew balance\t186.75\nMinimum payment\t25.00\n"
                              "Credit limit\t1,500.00";
    const std::string plain = "Harlow & Finch\nStatement of account\nPrevious balance\t312.40\n"
                              "Invoice 2211\t186.75\nBalance owing\t186.75";
    const std::vector<std::tuple<std::optional<std::string>, std::string, std::optional<std::string>>> cases{
        {"account_statement", store, "card_statement"},
        {"invoice", store, "card_statement"},
        {std::nullopt, "Harlow & Finch\nStore Card Statement\nNew balance 186.75", "card_statement"},
        {"account_statement", plain, "account_statement"},
        {"invoice", plain, "account_statement"},
    };
    for (const auto& [model, text, kind] : cases)
        EXPECT_EQ(PrintedType::resolvedKind(model, text), kind) << model.value_or("none") << " / " << text;
}

// A reminder of an unpaid invoice, headed so in any of the languages the library reads, is a letter
// about that invoice, whichever line names the invoice: a second invoice would count the debt twice.
TEST(PrintedTypeTest, AReminderOfAnInvoiceIsALetterNotAnotherInvoice) {
    const std::vector<std::pair<std::string, std::string>> reminders{
        {"Radhaus Speiche GmbH\nHerrn Tim Bauer\n1. Mahnung\nRechnung Nr. 26-0412 vom 28.01.2026\n"
         "Offener Betrag 120,00 €",
         "letter"},
        {"Radhaus Speiche GmbH\nRechnung Nr. 26-0412 vom 28.01.2026\nZahlungserinnerung\nZu zahlen: 120,00 €",
         "letter"},
        {"Zahlungserinnerung zur Rechnung Nr. 26-0412\nOffener Betrag 120,00 €", "letter"},
        {"Fenwick Cycles Ltd\n# Payment reminder\nInvoice 1042 of 3 February 2026\nAmount due £85.00", "letter"},
        {"Final reminder\nBalance due £85.00", "letter"},
        {"Atelier Morel\nRelance\nFacture n° F-12 du 02/02/2026\nReste à payer 240,00 €", "letter"},
        {"Atelier Morel\n2e rappel\nMontant dû : 240,00 €", "letter"},
        {"Fietsenmaker Bos\nBetalingsherinnering\nFactuur 2026-31\nTe betalen € 85,00", "letter"},
        {"Cicli Rossi\nSollecito di pagamento\nFattura n. 31\nTotale da pagare 85,00 €", "letter"},
        {"Cykelverkstan AB\nBetalningspåminnelse\nFaktura 31\nAtt betala 850 kr", "letter"},
        // A bill's summary of what was used, and a reminder's word inside a sentence, are no reminder.
        {"Énergie Bleue\nFacture d'électricité\n# Rappel de vos consommations\nTotal TTC 84,12 €", "utility_bill"},
        {"Holzwerk GmbH\nRechnung Nr. 2024-17\nErinnerung: bitte Termin bestätigen\nZu zahlen: 119,00 €", "invoice"},
        {"Invoice 1042\nA reminder will follow if unpaid.\nAmount due £85.00", "invoice"},
    };
    for (const auto& [text, kind] : reminders) {
        EXPECT_EQ(printed(text), kind) << text;
        EXPECT_EQ(PrintedType::resolvedKind("invoice", text), kind) << text;
    }
    // A kind no guess may get wrong stays.
    EXPECT_EQ(PrintedType::resolvedKind("utility_bill", "Stadtwerke Au\n1. Mahnung\nOffener Betrag 84,00 €"),
              "utility_bill");
}

// A small reader filed a credit note as a legal paper: a page headed so is a sale's paper, filed
// as "other", whatever paper of another kind the model took it for; a bill stays.
TEST(PrintedTypeTest, ACreditNoteIsNoLegalPaperOrLetter) {
    const std::string credit = "# Fernhill Nursery Ltd\n# Credit Note CN-118\nDate: 02/04/2026\n"
                               "Returned: planter\t-£24.00\nTotal credit\t-£24.00";
    const std::string gutschrift = "Gartenmarkt Linde\nGutschrift Nr. 55\nRückgabe Pflanzkübel\t-24,00 €";
    for (const char* model : {"legal", "letter", "notice", "government_form"}) {
        EXPECT_EQ(PrintedType::resolvedKind(model, credit), "other") << model;
        EXPECT_EQ(PrintedType::resolvedKind(model, gutschrift), "other") << model;
    }
    EXPECT_EQ(PrintedType::resolvedKind("utility_bill", credit), "utility_bill");
}

} // namespace
} // namespace qor
