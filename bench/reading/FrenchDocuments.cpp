// The benchmark's French paperwork: tickets de caisse, factures, relevés and courriers.
#include "bench/reading/KnownDocuments.h"

namespace qor::bench {

// Builds the French papers in the same way for every kind: a block fills one KnownDocument with
// pages, facts, search phrases and a question with its answers, then appends it to the result.
// Some blocks add up their items with itemLines and print totals from that sum, while others are
// plain text whose figures have to be kept consistent by hand. Pages and questions are French, but
// after the first paper the query is English, so finding those papers means matching across
// languages. Receipts, invoices, utility bills and letters each appear once as text, scan and
// photo.
std::vector<KnownDocument> frenchDocuments() {
    using Source = KnownDocument::Source;
    using Layout = KnownDocument::Layout;
    using printed::itemLines;
    // The French form has a decimal comma, so 970 cents are printed as 9,70. The same "fr" is
    // passed to itemLines, so that items and totals on one page look alike.
    const auto money = [](std::int64_t cents) { return printed::amount(cents, "fr"); };
    const auto document = [](const char* kind, const char* issuer, const char* date, const char* currency,
                             Source source, Layout layout) {
        return printed::document("fr", kind, issuer, date, currency, source, layout);
    };
    std::vector<KnownDocument> all;
    {
        KnownDocument d =
            document("receipt", "Boulangerie du Pont Neuf", "2025-04-12", "EUR", Source::text, Layout::table);
        // Numeric dates are day first throughout these papers: 12/04/2025 is 12 April, the
        // 2025-04-12 passed above.
        KnownDocument::Lines p{"# Boulangerie du Pont Neuf", "8 quai Saint-Vincent, 69001 Lyon",
                               "12/04/2025  08:12  Caisse 2"};
        // The croissant line is the price of all three. 130 + 360 + 480 = 970.
        const std::int64_t total =
            itemLines(p, {{"Baguette tradition", 130}, {"Croissant x3", 360}, {"Tarte aux pommes", 480}}, "fr");
        p.push_back("TOTAL TTC\t" + money(total));
        // The tax is already inside the total: 9.70 x 5.5 / 105.5 = 0.506, printed as 0,51. It is
        // fixed text and goes stale when a price changes.
        p.push_back("dont TVA 5,5 %\t0,51");
        p.push_back("Payé par carte");
        p.push_back("Merci et à bientôt !");
        d.totalCents = total;
        d.pages = {p};
        d.query = "petit déjeuner acheté chez un artisan boulanger";
        d.question = "Combien ai-je payé à la Boulangerie du Pont Neuf ?";
        // Takes the decimal comma as printed and also a point, since a reply may be given in
        // English style.
        d.answers = {"9,70", "9.70"};
        all.push_back(d);
    }
    {
        KnownDocument d =
            document("receipt", "Pharmacie des Tilleuls", "2025-01-09", "EUR", Source::photo, Layout::table);
        KnownDocument::Lines p{"# Pharmacie des Tilleuls", "24 avenue Jean Jaurès, 31000 Toulouse",
                               "09/01/2025  11:47"};
        // 218 + 690 + 475 + 1240 = 2623 before the loyalty discount.
        const std::int64_t items = itemLines(p,
                                             {{"Paracétamol 1000 mg", 218},
                                              {"Sirop pour la toux", 690},
                                              {"Spray nasal", 475},
                                              {"Crème hydratante", 1240}},
                                             "fr");
        p.push_back("Sous-total\t" + money(items));
        p.push_back("Remise fidélité\t-2,00");
        // The 200 is the 2,00 discount from the line above in cents. It is repeated in the card
        // line and in totalCents, so all four places change together: 2623 - 200 = 2423.
        p.push_back("TOTAL\t" + money(items - 200));
        p.push_back("CB\t" + money(items - 200));
        d.totalCents = items - 200;
        d.pages = {p};
        d.query = "medicine for a cough and a blocked nose";
        d.question = "Quel est le total du ticket de la Pharmacie des Tilleuls ?";
        d.answers = {"24,23", "24.23"};
        all.push_back(d);
    }
    {
        KnownDocument d =
            document("receipt", "Librairie La Plume d'Or", "2025-12-06", "EUR", Source::scan, Layout::table);
        KnownDocument::Lines p{"# Librairie La Plume d'Or", "15 rue des Carmes, 35000 Rennes", "06/12/2025  16:05"};
        const std::int64_t total = itemLines(
            p, {{"Roman poche", 890}, {"Atlas de France", 2450}, {"Carte de voeux x4", 760}, {"Marque-page", 200}},
            "fr");
        p.push_back("TOTAL EUR\t" + money(total));
        p.push_back("Espèces\t50,00");
        // 50,00 in cash for 43,00 leaves 7,00. The cash is the largest amount on the page but not
        // what was spent, and the item sum has to stay within 5000 cents for the change to make
        // sense.
        p.push_back("Rendu\t" + money(5000 - total));
        d.totalCents = total;
        d.pages = {p};
        d.query = "books and greeting cards as Christmas gifts";
        d.question = "Combien ai-je dépensé à la Librairie La Plume d'Or ?";
        d.answers = {"43,00", "43.00"};
        all.push_back(d);
    }
    {
        KnownDocument d =
            document("invoice", "Atelier Lumière Photographie", "2025-06-30", "EUR", Source::text, Layout::letterhead);
        d.dueDate = "2025-07-30";
        // Invoice date and day of the work both stand on this page, and the due date follows on
        // the second. The document's date is the invoice date, 30/06/2025.
        KnownDocument::Lines first{"# Atelier Lumière Photographie",
                                   "12 rue de la République, 13001 Marseille",
                                   "SIRET 812 345 678 00019",
                                   "FACTURE N° F-2025-064",
                                   "Date de facture : 30/06/2025",
                                   "Date de la prestation : 21/06/2025",
                                   "Client : Mme Sophie Laurent, 4 allée des Pins, 13008 Marseille",
                                   "Désignation\tMontant HT"};
        // The first page comes to 145000 + 38000 = 183000, and sum stays open for the second page
        // to add to.
        std::int64_t sum = itemLines(
            first, {{"Reportage mariage, journée complète", 145000}, {"Album photo 30 x 30, 40 pages", 38000}}, "fr");
        first.push_back("Suite page 2");
        KnownDocument::Lines second{"Facture F-2025-064 - page 2"};
        // 183000 + 18000 = 201000. All totals are printed after this, on the second page, so the
        // first page alone cannot answer the question.
        sum += itemLines(second, {{"Tirages d'art 20 x 30 (x10)", 12000}, {"Frais de déplacement", 6000}}, "fr");
        second.push_back("Total HT\t" + money(sum));
        // Exact in whole cents, as 201000 / 5 = 40200, which gives 241200 with tax. A sum that is
        // not a multiple of 5 would be rounded down.
        second.push_back("TVA 20 %\t" + money(sum / 5));
        second.push_back("Total TTC\t" + money(sum + sum / 5));
        second.push_back("Échéance : 30/07/2025");
        second.push_back("Règlement par virement. Merci de votre confiance.");
        d.totalCents = sum + sum / 5;
        d.pages = {first, second};
        d.query = "wedding pictures taken by a professional";
        d.wordQuery = "facture Atelier Lumière reportage mariage";
        d.question = "Quel est le total TTC de la facture de l'Atelier Lumière ?";
        // Covers thousands written with a space, with nothing and with an English comma, plus the
        // bare amount without cents.
        d.answers = {"2 412,00", "2412,00", "2,412.00", "2412.00", "2 412"};
        d.dayQuestions.push_back({"Quelle est la date d'échéance de la facture de l'Atelier Lumière ?",
                                  {"30/07/2025", "30 juillet 2025", "July 30, 2025", "2025-07-30"}});
        all.push_back(d);
    }
    {
        KnownDocument d =
            document("invoice", "Plomberie Martin & Fils", "2025-02-18", "EUR", Source::scan, Layout::table);
        d.dueDate = "2025-03-18";
        KnownDocument::Lines p{"# Plomberie Martin & Fils",       "Dépannage - Chauffage - Sanitaire",
                               "7 rue Victor Hugo, 44000 Nantes", "Facture n° 2025-0211",
                               "Nantes, le 18/02/2025",           "Intervention du 14/02/2025",
                               "Client : M. Karim Benali"};
        // 89000 + 24000 + 3500 = 116500 before discount and tax.
        const std::int64_t sum = itemLines(
            p, {{"Remplacement chauffe-eau 200 L", 89000}, {"Main d'oeuvre 4 h", 24000}, {"Déplacement", 3500}}, "fr");
        p.push_back("Total HT\t" + money(sum));
        // The minus sign is part of the text, because money is given the positive amount 11650.
        p.push_back("Remise 10 %\t-" + money(sum / 10));
        p.push_back("Net HT\t" + money(sum - sum / 10));
        // Tax applies to what is left after the discount: 116500 - 11650 = 104850, and a tenth of
        // that is 10485. Discount and tax are both 10% but not the same amount.
        p.push_back("TVA 10 %\t" + money((sum - sum / 10) / 10));
        p.push_back("Net à payer\t" + money(sum - sum / 10 + (sum - sum / 10) / 10));
        p.push_back("À régler avant le 18/03/2025");
        // Repeats the formula of the "Net à payer" line, so the two have to be edited together:
        // 104850 + 10485 = 115335, the 1 153,35 in answers.
        d.totalCents = sum - sum / 10 + (sum - sum / 10) / 10;
        d.pages = {p};
        d.query = "new hot water tank fitted at home";
        d.question = "Combien dois-je payer à Plomberie Martin & Fils ?";
        d.answers = {"1 153,35", "1153,35", "1,153.35", "1153.35"};
        all.push_back(d);
    }
    {
        KnownDocument d =
            document("invoice", "Cabinet Comptable Delorme", "2025-04-25", "EUR", Source::photo, Layout::lines);
        d.dueDate = "2025-05-25";
        // Typed out without itemLines: 1 800,00 + 250,00 = 2 050,00, plus 20% tax of 410,00 gives
        // 2 460,00. totalCents and the answers repeat that last figure by hand.
        d.pages = {{"# Cabinet Comptable Delorme", "Expert-comptable inscrit à l'Ordre",
                    "3 place Bellecour, 69002 Lyon", "Facture H-2025-77", "Date : 25/04/2025",
                    "Client : SARL Les Jardins de Clara", "Honoraires bilan 2024\t1 800,00",
                    "Déclaration de TVA annuelle\t250,00", "Total HT\t2 050,00", "TVA 20 %\t410,00",
                    "Total TTC\t2 460,00", "Payable à 30 jours, soit le 25/05/2025"}};
        d.totalCents = 246000;
        d.query = "fees for preparing the yearly books of a small company";
        d.question = "Combien facture le Cabinet Comptable Delorme ?";
        d.answers = {"2 460,00", "2460,00", "2,460.00", "2460.00"};
        all.push_back(d);
    }
    {
        KnownDocument d = document("utility_bill", "Énergie Bleue", "2025-03-04", "EUR", Source::text, Layout::table);
        d.dueDate = "2025-03-19";
        // The earlier balance is cancelled by its payment, so the amount due is this period's
        // lines alone: 83,06 + 16,20 + 11,47 + 19,85 = 130,58. The usage line is 412 x 0,2016
        // rounded to cents.
        d.pages = {{"# Énergie Bleue", "Votre facture d'électricité", "Référence client 1002 448 913",
                    "Date de facture : 04/03/2025", "Période : du 01/02/2025 au 28/02/2025", "Solde précédent\t88,40",
                    "Paiement reçu le 12/02/2025\t-88,40", "Consommation 412 kWh x 0,2016 €\t83,06",
                    "Abonnement 9 kVA\t16,20", "Taxes et contributions\t11,47", "TVA\t19,85", "Montant à payer\t130,58",
                    "Prélèvement le 19/03/2025"}};
        d.totalCents = 13058;
        d.query = "what keeping the lights on cost in February";
        d.wordQuery = "facture électricité Énergie Bleue";
        d.question = "Quel est le montant à payer de la facture Énergie Bleue ?";
        d.answers = {"130,58", "130.58"};
        // The page shows several dates, among them the bill date, the day the last payment arrived
        // and the debit day; the debit day is the one to pay by.
        d.dayQuestions.push_back({"Quand dois-je payer la facture Énergie Bleue ?",
                                  {"19/03/2025", "19 mars 2025", "March 19, 2025", "2025-03-19"}});
        // 04/03/2025 is 4 March; read month first it would become 3 April, which none of the
        // answers accept.
        d.dayQuestions.push_back(
            {"De quand date la facture Énergie Bleue ?", {"04/03/2025", "4 mars 2025", "March 4, 2025", "2025-03-04"}});
        all.push_back(d);
    }
    {
        KnownDocument d =
            document("utility_bill", "Eau du Val de Loire", "2025-07-15", "EUR", Source::scan, Layout::lines);
        d.dueDate = "2025-08-05";
        // 312,44 + 248,20 + 34,00 + 42,15 + 32,62 = 669,41. The meter reading of 146 m3 stands
        // among the text lines and is no amount.
        d.pages = {{"# Eau du Val de Loire", "Facture d'eau", "Contrat n° 55 201 887", "Date : 15/07/2025",
                    "Relevé du compteur : 146 m3 sur le semestre", "Consommation eau potable\t312,44",
                    "Assainissement collectif\t248,20", "Abonnement\t34,00", "Redevances\t42,15", "TVA\t32,62",
                    "Total TTC\t669,41", "À payer avant le 05/08/2025"}};
        d.totalCents = 66941;
        d.query = "drinking supply and sewage for half a year";
        d.question = "Quel est le total de la facture d'Eau du Val de Loire ?";
        d.answers = {"669,41", "669.41"};
        all.push_back(d);
    }
    {
        KnownDocument d =
            document("utility_bill", "Télécom Horizon", "2025-10-02", "EUR", Source::photo, Layout::table);
        d.dueDate = "2025-10-12";
        // The bundle discount is negative: 34,99 + 15,99 - 6,00 + 5,00 = 49,98.
        d.pages = {{"# Télécom Horizon", "Facture Box + Mobile", "N° client TH-7730121", "Date : 02/10/2025",
                    "Période : octobre 2025", "Box Fibre 1 Gb/s\t34,99", "Forfait mobile 100 Go\t15,99",
                    "Remise offre groupée\t-6,00", "Option TV\t5,00", "Total TTC\t49,98", "Prélevé le 12/10/2025"}};
        d.totalCents = 4998;
        d.query = "home internet and cell phone package";
        d.question = "Combien coûte la facture Télécom Horizon d'octobre ?";
        d.answers = {"49,98", "49.98"};
        all.push_back(d);
    }
    {
        KnownDocument d =
            document("bank_statement", "Banque du Littoral", "2025-03-31", "EUR", Source::text, Layout::table);
        // Money out is negative: 1 932,10 + 2 410,00 - 780,00 - 96,45 - 130,58 - 80,00 = 3 255,07.
        // Old and new balance have nearly the same label and differ in their dates. No total or
        // due date is set, as nothing is to be paid.
        d.pages = {{"# Banque du Littoral", "Relevé de compte courant", "Titulaire : M. Julien Moreau",
                    "IBAN FR76 3000 4000 0312 3456 7890 143", "Relevé du 01/03/2025 au 31/03/2025",
                    "Ancien solde au 28/02/2025\t1 932,10", "03/03 Virement salaire Atlantique Logistique\t2 410,00",
                    "05/03 Loyer Agence Océane\t-780,00", "10/03 Carte Supermarché des Dunes\t-96,45",
                    "18/03 Prélèvement Énergie Bleue\t-130,58", "25/03 Retrait DAB\t-80,00",
                    "Nouveau solde au 31/03/2025\t3 255,07"}};
        d.query = "my pay and day-to-day spending in March";
        d.wordQuery = "relevé de compte Banque du Littoral";
        d.question = "Quel est le nouveau solde du relevé de la Banque du Littoral ?";
        d.answers = {"3 255,07", "3255,07", "3,255.07", "3255.07"};
        d.dayQuestions.push_back({"Quelle est la date du relevé de la Banque du Littoral ?",
                                  {"31/03/2025", "31 mars 2025", "March 31, 2025", "2025-03-31"}});
        all.push_back(d);
    }
    {
        KnownDocument d =
            document("bank_statement", "Banque Rivemont", "2025-11-30", "EUR", Source::scan, Layout::lines);
        // 8 640,00 + 3 x 300,00 + 54,60 = 9 594,60. Both balances carry the same label, so the
        // date alone tells opening from closing.
        d.pages = {{"# Banque Rivemont", "Relevé de compte d'épargne", "Livret de Mme Chloé Garnier",
                    "Compte n° 0048 1120 339", "Période du 01/09/2025 au 30/11/2025", "Solde au 01/09/2025\t8 640,00",
                    "15/09 Versement\t300,00", "15/10 Versement\t300,00", "15/11 Versement\t300,00",
                    "30/11 Intérêts\t54,60", "Solde au 30/11/2025\t9 594,60"}};
        d.query = "how my savings pot grew over the autumn";
        // Asks for the interest line, so a balance or one of the deposits is a wrong answer.
        d.question = "Combien d'intérêts la Banque Rivemont a-t-elle versés ?";
        d.answers = {"54,60", "54.60"};
        all.push_back(d);
    }
    {
        KnownDocument d = document("card_statement", "Carte Azur", "2025-05-15", "EUR", Source::photo, Layout::table);
        d.dueDate = "2025-05-31";
        // The old balance is settled in full, so the three purchases make the new one: 189,00 +
        // 312,50 + 58,30 = 559,80.
        d.pages = {{"# Carte Azur", "Relevé de votre carte de crédit", "Titulaire : M. Hugo Lefèvre",
                    "Carte n° **** 8812", "Arrêté au 15/05/2025", "Solde précédent\t645,20", "Votre règlement\t-645,20",
                    "18/04 Air Provence, billet Nice-Paris\t189,00", "27/04 Hôtel du Port, Nice\t312,50",
                    "09/05 Station-service\t58,30", "Nouveau solde à régler\t559,80", "Prélèvement le 31/05/2025"}};
        d.totalCents = 55980;
        d.query = "charges on my plastic from a trip to the coast";
        d.wordQuery = "relevé Carte Azur Hôtel du Port";
        d.question = "Quel est le nouveau solde de la Carte Azur ?";
        d.answers = {"559,80", "559.80"};
        all.push_back(d);
    }
    {
        KnownDocument d =
            document("letter", "Mairie de Saint-Aubin", "2025-06-19", "", Source::text, Layout::letterhead);
        // No amount appears on this letter, so its question asks for a time limit instead.
        d.pages = {{"# Mairie de Saint-Aubin", "Service de l'urbanisme, 1 place de la Mairie, 91190 Saint-Aubin",
                    "Saint-Aubin, le 19 juin 2025", "Madame et Monsieur Roux", "6 chemin des Vignes, 91190 Saint-Aubin",
                    "Objet : permis de construire PC 091 538 25 00012", "Madame, Monsieur,",
                    "J'ai le plaisir de vous informer que votre demande de permis de construire",
                    "pour l'extension de votre maison est accordée, sous réserve des prescriptions jointes.",
                    "Les travaux doivent commencer dans un délai de trois ans.",
                    "Veuillez agréer, Madame, Monsieur, l'expression de mes salutations distinguées.",
                    "Le Maire, Bernard Colin"}};
        d.query = "approval to build an addition to my house";
        d.question = "Dans quel délai les travaux autorisés par la Mairie de Saint-Aubin doivent-ils commencer ?";
        // The page spells the number out as "trois ans"; the digit and the English wording are
        // accepted because a reply may translate or shorten it.
        d.answers = {"trois ans", "three years", "3 ans", "3 years"};
        all.push_back(d);
    }
    {
        KnownDocument d = document("letter", "Mutuelle Horizon", "2025-10-14", "", Source::scan, Layout::letterhead);
        // Old and new contribution share a sentence, and the question wants the new one, 64,80.
        // The two later dates are when the contract renews and until when it can be ended, not the
        // date of the letter.
        d.pages = {{"# Mutuelle Horizon", "Service adhérents, 40 rue Nationale, 59000 Lille",
                    "Lille, le 14 octobre 2025", "Mme Inès Dubois", "Objet : votre cotisation 2026", "Madame,",
                    "votre contrat santé sera reconduit au 1er janvier 2026.",
                    "Votre cotisation mensuelle passera de 61,20 € à 64,80 €.",
                    "Vous pouvez résilier votre contrat jusqu'au 30 novembre 2025.",
                    "Nous vous prions d'agréer, Madame, nos salutations distinguées.", "Le service adhérents"}};
        d.query = "health cover premium going up next year";
        d.question = "Quelle sera la nouvelle cotisation mensuelle de la Mutuelle Horizon ?";
        d.answers = {"64,80", "64.80"};
        all.push_back(d);
    }
    {
        KnownDocument d =
            document("letter", "Cabinet dentaire du Dr Morel", "2025-08-28", "", Source::photo, Layout::letterhead);
        // The appointment, 16 September, is in the body, while the document's date is the 28
        // August of the heading. The 48 hours are notice for cancelling and no part of the answer.
        d.pages = {{"# Cabinet dentaire du Dr Morel", "22 boulevard Gambetta, 06000 Nice", "Nice, le 28 août 2025",
                    "M. Lucas Bernard", "Madame, Monsieur,", "Nous vous rappelons votre rendez-vous de contrôle",
                    "le mardi 16 septembre 2025 à 9 h 30.",
                    "Merci de prévenir au moins 48 heures à l'avance en cas d'empêchement.", "Bien cordialement,",
                    "Le secrétariat"}};
        d.query = "checkup with the tooth doctor";
        d.question = "Quand est mon rendez-vous chez le Dr Morel ?";
        // French and English wording without a year, plus two numeric forms with one, so a reply
        // in either language fits.
        d.answers = {"16 septembre", "16 September", "September 16", "16/09/2025", "2025-09-16"};
        all.push_back(d);
    }
    return all;
}

} // namespace qor::bench
