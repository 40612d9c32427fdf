// The benchmark's German paperwork: Kassenbons, Rechnungen, Abrechnungen, Kontoauszüge and Briefe.
#include "bench/reading/KnownDocuments.h"

namespace qor::bench {

// Builds the German test documents, each as printed page lines together with the facts and search
// texts expected for them. Each block starts from the document helper, fills one or two pages and
// appends the finished record to one list, which is returned in the order written. Some blocks add
// up item prices in integer cents and print the sums from there, while others carry their figures
// as literal text. The answers are literal strings everywhere, so a changed price, date or name
// has to be carried by hand into totals, questions and answers. Blocks share no data, so each can
// be changed alone.
std::vector<KnownDocument> germanDocuments() {
    using Source = KnownDocument::Source;
    using Layout = KnownDocument::Layout;
    using printed::itemLines;
    // Amounts stay whole cents until they are printed, so sums carry no floating-point error; 940
    // cents comes out in German form as 9,40.
    const auto money = [](std::int64_t cents) { return printed::amount(cents, "de"); };
    // Binds the language to "de" so that no block can pass another one. The date is given in ISO
    // form here, while the page text repeats it in German form, and the two have to name the same
    // day.
    const auto document = [](const char* kind, const char* issuer, const char* date, const char* currency,
                             Source source, Layout layout) {
        return printed::document("de", kind, issuer, date, currency, source, layout);
    };
    std::vector<KnownDocument> all;
    {
        KnownDocument d = document("receipt", "Bäckerei Sonnenkorn", "2025-02-14", "EUR", Source::text, Layout::table);
        KnownDocument::Lines p{"# Bäckerei Sonnenkorn", "Konviktstraße 12, 79098 Freiburg",
                               "14.02.2025  07:58  Kasse 1"};
        // The call writes the item lines into p and returns their sum, here 420 + 190 + 330 = 940
        // cents. It has to come after the heading lines and before the total, since the page keeps
        // the order in which lines are added. The price of "Laugenbrezel x2" is for both pieces
        // and is not multiplied.
        const std::int64_t total =
            itemLines(p, {{"Dinkelvollkornbrot", 420}, {"Laugenbrezel x2", 190}, {"Milchkaffee", 330}}, "de");
        p.push_back("SUMME EUR\t" + money(total));
        p.push_back("Bar\t10,00");
        // Change is worked out from the 10,00 in the line above, so 1000 - 940 gives 0,60. The
        // item total must stay at or below 1000 cents, or the change turns negative.
        p.push_back("Rückgeld\t" + money(1000 - total));
        // The tax is already inside the total, so it is 940 * 7 / 107 = 61.49 cents, printed as
        // 0,61. This is literal text and does not follow a price change.
        p.push_back("MwSt 7% enthalten 0,61");
        p.push_back("Vielen Dank für Ihren Einkauf!");
        d.totalCents = total;
        d.pages = {p};
        d.query = "Brot und Gebäck zum Frühstück";
        d.question = "Wie viel habe ich bei der Bäckerei Sonnenkorn bezahlt?";
        // The same amount with a decimal comma and with a decimal point, as a reply may use either
        // form.
        d.answers = {"9,40", "9.40"};
        all.push_back(d);
    }
    {
        KnownDocument d =
            document("receipt", "Drogeriemarkt Lindenhof", "2025-05-06", "EUR", Source::photo, Layout::table);
        KnownDocument::Lines p{"# Drogeriemarkt Lindenhof", "Lindenstraße 40, 50674 Köln", "06.05.2025  18:22"};
        const std::int64_t items = itemLines(p,
                                             {{"Zahnpasta Kräuter", 195},
                                              {"Duschgel 250 ml", 245},
                                              {"Waschmittel 20 WL", 595},
                                              {"Sonnencreme LSF 30", 895}},
                                             "de");
        p.push_back("Zwischensumme\t" + money(items));
        p.push_back("Rabatt Kundenkarte 10%\t-1,93");
        // The items add up to 1930 cents, and ten percent of that is the 193 taken off, leaving
        // 1737. The reduction is written by hand in the text above and in each subtraction, so a
        // new item price means changing all of them and the answers.
        p.push_back("SUMME EUR\t" + money(items - 193));
        p.push_back("EC-Karte\t" + money(items - 193));
        d.totalCents = items - 193;
        d.pages = {p};
        d.query = "toiletries and laundry products with a loyalty reduction";
        d.question = "Was war die Summe bei Drogeriemarkt Lindenhof?";
        d.answers = {"17,37", "17.37"};
        all.push_back(d);
    }
    {
        KnownDocument d = document("receipt", "Tankstelle Nordring", "2025-03-21", "EUR", Source::scan, Layout::table);
        // The outer braces hold the pages and the inner ones the lines of a page. The figures
        // agree with each other: 38,21 l at 1,769 is 67,59, plus 3,99 gives 71,58, and the 19%
        // contained in that is 7158 * 19 / 119, or 11,43.
        d.pages = {{"# Tankstelle Nordring", "Nordring 88, 90409 Nürnberg", "21.03.2025  12:03  Beleg 4471",
                    "Säule 5  Super E10", "38,21 l x 1,769 EUR/l\t67,59", "Scheibenreiniger\t3,99", "Gesamt EUR\t71,58",
                    "Darin MwSt 19%\t11,43", "Girocard"}};
        // Repeats the printed 71,58 in cents; nothing derives one from the other.
        d.totalCents = 7158;
        d.query = "Benzin fürs Auto getankt";
        d.question = "Wie viel hat das Tanken an der Tankstelle Nordring gekostet?";
        d.answers = {"71,58", "71.58"};
        all.push_back(d);
    }
    {
        KnownDocument d =
            document("invoice", "Schreinerei Holzmann GmbH", "2025-03-17", "EUR", Source::text, Layout::letterhead);
        d.dueDate = "2025-03-31";
        KnownDocument::Lines first{"# Schreinerei Holzmann GmbH",
                                   "Meisterbetrieb seit 1978",
                                   "Am Sägewerk 3, 72070 Tübingen",
                                   "Rechnung Nr. 2025-118",
                                   "Rechnungsdatum: 17.03.2025",
                                   "Lieferdatum: 10.03.2025",
                                   "Kunde: Familie Brenner, Weinbergstraße 9, 72072 Tübingen",
                                   "Pos. Beschreibung\tBetrag"};
        // Covers the first page only: 285000 + 39000 = 324000 cents. The variable is not const
        // because the second page adds to it.
        std::int64_t sum = itemLines(
            first, {{"1 Einbauschrank Eiche, nach Maß", 285000}, {"2 Montage vor Ort, 6 Stunden", 39000}}, "de");
        first.push_back("Übertrag auf Seite 2\t" + money(sum));
        // The carried-over amount has to be printed before the next call raises sum, so both pages
        // show 3.240,00. This page names the invoice number but not the issuer.
        KnownDocument::Lines second{"Rechnung Nr. 2025-118, Seite 2", "Übertrag\t" + money(sum)};
        sum += itemLines(second, {{"3 Anfahrt", 4500}}, "de");
        second.push_back("Nettobetrag\t" + money(sum));
        // Integer division drops fractions of a cent. Here it is exact: 328500 * 19 / 100 = 62415.
        // Prices that leave a remainder would be rounded down, which can differ by a cent from the
        // usual rounding.
        second.push_back("MwSt 19%\t" + money(sum * 19 / 100));
        second.push_back("Rechnungsbetrag\t" + money(sum + sum * 19 / 100));
        second.push_back("Zahlbar ohne Abzug bis 31.03.2025.");
        second.push_back("IBAN DE44 6415 0020 0001 2345 67");
        // Uses the same expression as the printed total, so the expected value and the page agree
        // at 328500 + 62415 = 390915 cents.
        d.totalCents = sum + sum * 19 / 100;
        d.pages = {first, second};
        d.query = "a made-to-measure wardrobe built by a carpenter";
        // Made of words that stand on the pages themselves, whereas the query above describes the
        // same purchase in English without using them.
        d.wordQuery = "Schreinerei Holzmann Einbauschrank Rechnung";
        // The issuer's name is on the first page and the final amount on the second, so the answer
        // draws on both.
        d.question = "Wie hoch ist der Rechnungsbetrag der Schreinerei Holzmann?";
        // From a thousand upwards the grouping mark varies too, so the amount is listed in German
        // and English style, each with and without it.
        d.answers = {"3.909,15", "3909,15", "3,909.15", "3909.15"};
        // The page carries three dates: invoice, delivery and due date. This question wants the
        // last one, which must equal dueDate, and the next question wants the invoice date. Each
        // is accepted in German, English and ISO forms.
        d.dayQuestions.push_back({"Wann ist die Rechnung der Schreinerei Holzmann fällig?",
                                  {"31.03.2025", "31. März 2025", "March 31, 2025", "2025-03-31"}});
        d.dayQuestions.push_back({"Von wann ist die Rechnung der Schreinerei Holzmann?",
                                  {"17.03.2025", "17. März 2025", "March 17, 2025", "2025-03-17"}});
        all.push_back(d);
    }
    {
        KnownDocument d = document("invoice", "Elektro Brandt", "2025-06-04", "EUR", Source::scan, Layout::table);
        // The final payment date, not the earlier 11.06.2025 on the page, which only ends the
        // discount period.
        d.dueDate = "2025-06-18";
        KnownDocument::Lines p{
            "# Elektro Brandt",  "Elektroinstallationen aller Art", "Hauptstraße 17, 04109 Leipzig", "RECHNUNG 6612",
            "Datum: 04.06.2025", "Leistungszeitraum: 02.06.2025",   "Kunde: Herr Jonas Weber"};
        const std::int64_t sum = itemLines(p,
                                           {{"Austausch Sicherungskasten", 48000},
                                            {"Material (FI-Schutzschalter, Kabel)", 12650},
                                            {"Arbeitszeit 3 Std. à 58,00", 17400}},
                                           "de");
        p.push_back("Summe netto\t" + money(sum));
        // 19% of 78050 is 14829.5 cents, rounded up to 148,30. Integer division as used for the
        // carpenter's invoice would give 14829, so the tax is written out here and added as 14830
        // below.
        p.push_back("MwSt 19%\t148,30");
        p.push_back("Gesamtbetrag\t" + money(sum + 14830));
        p.push_back("Zahlbar bis 18.06.2025. Bei Zahlung bis 11.06.2025 2% Skonto.");
        // The full amount of 92880 cents; the 2% for early payment is not taken off.
        d.totalCents = sum + 14830;
        d.pages = {p};
        // Describes the job in everyday German; Handwerker, Strom and Haus do not occur as words
        // on the page.
        d.query = "Handwerker hat den Strom im Haus erneuert";
        d.question = "Wie viel verlangt Elektro Brandt?";
        d.answers = {"928,80", "928.80"};
        all.push_back(d);
    }
    {
        KnownDocument d =
            document("invoice", "Übersetzungsbüro Wortwerk", "2025-10-08", "EUR", Source::photo, Layout::lines);
        d.dueDate = "2025-10-22";
        KnownDocument::Lines p{
            "# Übersetzungsbüro Wortwerk",      "Beeidigte Übersetzungen Deutsch - Englisch - Französisch",
            "Schillerplatz 2, 55116 Mainz",     "Rechnung WW-25-203",
            "Rechnungsdatum 08.10.2025",        "Fällig am 22.10.2025",
            "Auftraggeberin: Frau Clara Jansen"};
        const std::int64_t sum = itemLines(p,
                                           {{"Übersetzung Geburtsurkunde", 6500},
                                            {"Übersetzung Zeugnis, 2 Seiten", 11000},
                                            {"Beglaubigung", 2500},
                                            {"Porto", 450}},
                                           "de");
        p.push_back("Zwischensumme\t" + money(sum));
        // Another half cent: 19% of 20450 is 3885.5, printed as 38,86. The 3886 in the lines below
        // has to match this text.
        p.push_back("MwSt 19%\t38,86");
        p.push_back("Endbetrag\t" + money(sum + 3886));
        d.totalCents = sum + 3886;
        d.pages = {p};
        d.query = "certified translation of my birth certificate";
        d.question = "Wie viel kostet die Rechnung von Wortwerk?";
        d.answers = {"243,36", "243.36"};
        all.push_back(d);
    }
    {
        KnownDocument d =
            document("utility_bill", "Stadtwerke Talheim", "2025-01-20", "EUR", Source::text, Layout::letterhead);
        d.dueDate = "2025-02-10";
        // The figures form a chain over two pages. The meter readings differ by 3.390 kWh, which
        // costs 1.057,68; with the 154,80 base price the net is 1.212,48, and tax brings it to
        // 1.442,85. Taking off twelve payments of 110,00 leaves 122,85. Changing one figure means
        // recalculating those after it.
        d.pages = {{"# Stadtwerke Talheim", "Ihre Stromrechnung 2024 (Jahresabrechnung)", "Kundennummer 400 219 83",
                    "Rechnungsdatum: 20.01.2025", "Abrechnungszeitraum: 01.01.2024 - 31.12.2024",
                    "Verbrauchsstelle: Kirchgasse 5, 74388 Talheim", "Zählerstand alt 41.220 kWh, neu 44.610 kWh",
                    "Verbrauch\t3.390 kWh", "Arbeitspreis 3.390 kWh x 0,3120 EUR\t1.057,68",
                    "Grundpreis 12 Monate x 12,90 EUR\t154,80", "Fortsetzung auf Seite 2"},
                   {"Stadtwerke Talheim - Seite 2", "Summe netto\t1.212,48", "MwSt 19%\t230,37",
                    "Gesamtkosten 2024\t1.442,85", "Abzüglich Abschläge (12 x 110,00 EUR)\t-1.320,00",
                    "Nachzahlung\t122,85", "Der Betrag wird am 10.02.2025 von Ihrem Konto abgebucht.",
                    "Neuer Abschlag ab Februar 2025: 122,00 EUR"}};
        // The amount still owed, not the yearly cost of 1.442,85 that is printed just above it.
        d.totalCents = 12285;
        d.query = "was mich mein Haushaltsstrom letztes Jahr gekostet hat";
        // Stromrechnung stands only on the first page and Nachzahlung only on the second, so the
        // words cover both.
        d.wordQuery = "Stadtwerke Talheim Stromrechnung Nachzahlung";
        d.question = "Wie hoch ist die Nachzahlung bei den Stadtwerken Talheim?";
        d.answers = {"122,85", "122.85"};
        d.dayQuestions.push_back({"Wann wird die Nachzahlung der Stadtwerke Talheim abgebucht?",
                                  {"10.02.2025", "10. Februar 2025", "February 10, 2025", "2025-02-10"}});
        all.push_back(d);
    }
    {
        KnownDocument d =
            document("utility_bill", "Gasversorgung Rheinau", "2025-11-03", "EUR", Source::scan, Layout::table);
        d.dueDate = "2025-11-17";
        // Net is 161,32 + 11,50 + 8,14 = 180,96, and tax of 34,38 makes 215,34. The bill is dated
        // November but covers October, which is the month the question names.
        d.pages = {{"# Gasversorgung Rheinau", "Rechnung für Erdgas", "Vertragskonto 7712-0045", "Datum 03.11.2025",
                    "Zeitraum 01.10.2025 - 31.10.2025", "Verbrauch 1.480 kWh x 0,1090 EUR\t161,32", "Grundpreis\t11,50",
                    "CO2-Abgabe\t8,14", "Netto\t180,96", "MwSt 19%\t34,38", "Rechnungsbetrag\t215,34",
                    "Fällig am 17.11.2025"}};
        d.totalCents = 21534;
        d.query = "fuel for warming the house in autumn";
        d.question = "Was kostet die Gasrechnung der Gasversorgung Rheinau für Oktober?";
        d.answers = {"215,34", "215.34"};
        all.push_back(d);
    }
    {
        KnownDocument d =
            document("utility_bill", "Mobilfunk Weitblick", "2025-07-05", "EUR", Source::photo, Layout::lines);
        d.dueDate = "2025-07-15";
        // The lines already include tax, so they add up directly to the total: 19,99 + 0,00 + 3,49
        // - 5,00 = 18,48. The credit has to keep its minus sign for that.
        d.pages = {{"# Mobilfunk Weitblick", "Ihre Mobilfunkrechnung Juni 2025", "Kundennummer MW-882013",
                    "Rufnummer 0171 2345678", "Rechnungsdatum 05.07.2025", "Tarif Weitblick M (10 GB)\t19,99",
                    "Roaming EU-Ausland\t0,00", "Sonderrufnummern\t3,49", "Gutschrift Treuebonus\t-5,00",
                    "Gesamtbetrag inkl. MwSt\t18,48", "Abbuchung am 15.07.2025"}};
        d.totalCents = 1848;
        d.query = "my cell phone plan";
        d.question = "Wie hoch ist die Mobilfunkrechnung von Weitblick für Juni?";
        d.answers = {"18,48", "18.48"};
        all.push_back(d);
    }
    {
        KnownDocument d =
            document("bank_statement", "Sparkasse Ebertal", "2025-04-30", "EUR", Source::text, Layout::table);
        // The entries lead from the old balance to the new one: 1.874,20 + 2.640,00 - 890,00 -
        // 110,00 - 73,45 - 150,00 = 3.290,75. A changed entry changes the closing balance and the
        // answers. A statement asks for no payment, so neither totalCents nor dueDate is set.
        d.pages = {{"# Sparkasse Ebertal", "Kontoauszug Nr. 4/2025", "Girokonto  IBAN DE12 6005 0101 0004 4556 77",
                    "Kontoinhaberin: Lena Hoffmann", "Auszugsdatum: 30.04.2025",
                    "Alter Kontostand vom 31.03.2025\t1.874,20", "01.04. Gehalt Brückner Logistik\t2.640,00",
                    "03.04. Miete Wohnbau Ebertal\t-890,00", "08.04. Lastschrift Stadtwerke\t-110,00",
                    "15.04. Kartenzahlung Supermarkt\t-73,45", "22.04. Überweisung an T. Hoffmann\t-150,00",
                    "Neuer Kontostand vom 30.04.2025\t3.290,75"}};
        d.query = "my wages and household spending in spring";
        d.wordQuery = "Sparkasse Ebertal Kontoauszug Gehalt";
        d.question = "Wie hoch war der neue Kontostand bei der Sparkasse Ebertal Ende April?";
        d.answers = {"3.290,75", "3290,75", "3,290.75", "3290.75"};
        // The page also shows 31.03.2025, the day of the old balance, and the day of each entry;
        // the expected one is the statement date.
        d.dayQuestions.push_back({"Von wann ist der Kontoauszug der Sparkasse Ebertal?",
                                  {"30.04.2025", "30. April 2025", "April 30, 2025", "2025-04-30"}});
        all.push_back(d);
    }
    {
        KnownDocument d =
            document("bank_statement", "Volksbank Mittelgau eG", "2025-09-30", "EUR", Source::scan, Layout::lines);
        // The balance runs from 5.412,88 through one deposit and three debits to 6.458,68.
        d.pages = {{"# Volksbank Mittelgau eG", "Kontoauszug", "Konto 4471 2290 00", "Inhaber: Stefan und Maria Keller",
                    "Zeitraum 01.09.2025 - 30.09.2025", "Kontostand am 31.08.2025\t5.412,88",
                    "02.09. Rentenzahlung\t1.745,30", "05.09. Krankenversicherung\t-412,60",
                    "12.09. Baumarkt Kessler\t-86,90", "19.09. Dauerauftrag Sparplan\t-200,00",
                    "Kontostand am 30.09.2025\t6.458,68"}};
        // Says Pension and Ehepaar where the page has Rentenzahlung and two first names, so it
        // matches by meaning rather than by wording.
        d.query = "Geldeingang der Pension eines Ehepaars";
        d.question = "Wie viel Rente wurde im September auf das Konto bei der Volksbank Mittelgau gezahlt?";
        // The answer is one entry of the statement, not either of the balances.
        d.answers = {"1.745,30", "1745,30", "1,745.30", "1745.30"};
        all.push_back(d);
    }
    {
        KnownDocument d =
            document("card_statement", "Hanse Kreditkarten", "2025-08-20", "EUR", Source::photo, Layout::table);
        d.dueDate = "2025-09-05";
        // Last month's balance and its payment cancel out, so the new balance is just the three
        // purchases: 238,00 + 64,90 + 57,40 = 360,30.
        d.pages = {{"# Hanse Kreditkarten", "Kreditkartenabrechnung", "Karteninhaber: Paul Schröder",
                    "Kartennummer **** **** **** 3306", "Abrechnungsdatum 20.08.2025", "Saldo Vormonat\t412,35",
                    "Zahlung erhalten\t-412,35", "25.07. Hotel Seeblick, Konstanz\t238,00", "02.08. Bahnticket\t64,90",
                    "11.08. Restaurant Zum Anker\t57,40", "Neuer Saldo\t360,30",
                    "Der Betrag wird am 05.09.2025 von Ihrem Girokonto eingezogen."}};
        d.totalCents = 36030;
        d.query = "credit card bill for a holiday by the lake";
        d.wordQuery = "Hanse Kreditkartenabrechnung Hotel Seeblick";
        d.question = "Wie hoch ist der neue Saldo der Hanse Kreditkarten?";
        d.answers = {"360,30", "360.30"};
        all.push_back(d);
    }
    {
        KnownDocument d =
            document("letter", "Hausverwaltung Kranich", "2025-05-12", "", Source::text, Layout::letterhead);
        // The amounts stand inside sentences rather than after a tab, and the old rent of 780,00
        // comes right before the new one.
        d.pages = {{"# Hausverwaltung Kranich", "Goethestraße 21, 60313 Frankfurt am Main", "Frankfurt, 12. Mai 2025",
                    "Herrn Ali Yilmaz", "Bergerstraße 140, 60385 Frankfurt am Main", "Mieterhöhung nach § 558 BGB",
                    "Sehr geehrter Herr Yilmaz,", "wir bitten Sie um Zustimmung zur Erhöhung der Nettokaltmiete",
                    "von 780,00 EUR auf 835,00 EUR monatlich ab dem 1. August 2025.",
                    "Die neue Miete liegt im Rahmen des örtlichen Mietspiegels.",
                    "Bitte senden Sie uns Ihre Zustimmung bis zum 30. Juni 2025.", "Mit freundlichen Grüßen",
                    "Sabine Kranich"}};
        d.query = "landlord wants more money for the apartment";
        d.question = "Wie hoch soll die neue Kaltmiete der Hausverwaltung Kranich ab August sein?";
        // The bare 835 is listed too, since a round amount may be given without cents.
        d.answers = {"835,00", "835.00", "835"};
        all.push_back(d);
    }
    {
        KnownDocument d =
            document("letter", "Krankenkasse Vitalis", "2025-11-28", "", Source::scan, Layout::letterhead);
        // Both rates are in one sentence, 2,5 % before and 2,9 % after the rise; the question asks
        // for the later one.
        d.pages = {{"# Krankenkasse Vitalis", "Postfach 10 20 30, 20095 Hamburg", "Hamburg, 28.11.2025",
                    "Frau Merve Aydin", "Lerchenweg 7, 22307 Hamburg", "Ihr Zusatzbeitrag ab 1. Januar 2026",
                    "Sehr geehrte Frau Aydin,", "zum 1. Januar 2026 steigt unser Zusatzbeitrag von 2,5 % auf 2,9 %.",
                    "Sie haben deshalb ein Sonderkündigungsrecht bis zum 31. Januar 2026.",
                    "Ihr Versicherungsschutz bleibt unverändert.", "Mit freundlichen Grüßen",
                    "Ihre Krankenkasse Vitalis"}};
        d.query = "health insurer raising its contribution rate";
        d.question = "Auf wie viel Prozent steigt der Zusatzbeitrag der Krankenkasse Vitalis?";
        // Only the number is listed, without the percent sign, in comma and point form.
        d.answers = {"2,9", "2.9"};
        all.push_back(d);
    }
    {
        KnownDocument d =
            document("letter", "Lichtblick Solar AG", "2025-02-25", "", Source::photo, Layout::letterhead);
        // Here the point groups thousands, so 62.000 means sixty-two thousand. The letter also
        // holds other numbers and dates that are not the salary.
        d.pages = {{"# Lichtblick Solar AG", "Personalabteilung, Am Hafen 4, 28217 Bremen", "Bremen, 25. Februar 2025",
                    "Herrn Nils Petersen", "Sehr geehrter Herr Petersen,",
                    "wir freuen uns, Ihnen die Stelle als Projektingenieur anzubieten.",
                    "Ihr Jahresgehalt beträgt 62.000 EUR brutto bei 30 Urlaubstagen.",
                    "Arbeitsbeginn ist der 1. April 2025.", "Bitte bestätigen Sie bis zum 10. März 2025.",
                    "Mit freundlichen Grüßen", "Dr. Anja Vogt, Personalleiterin"}};
        d.query = "an employment offer with the yearly pay";
        d.question = "Welches Jahresgehalt bietet Lichtblick Solar an?";
        // The point and the comma are both grouping marks here, unlike in the answers with cents,
        // where the last mark sets off the decimals.
        d.answers = {"62.000", "62000", "62,000"};
        all.push_back(d);
    }
    return all;
}

} // namespace qor::bench
