#include "QorPages/PageReader.h"
#include "QorPages/RecognitionLanguages.h"
#include "QorPages/SamplePDF.h"
#include "QorPages/tests/TempFolder.h"

#include <gtest/gtest.h>

using namespace qor;
using namespace qor::test;

TEST(RecognitionLanguages, TheLocalesLanguageFirstThenEnglishGermanAndFrenchAsInstalled) {
    const std::vector<std::string> all{"deu", "eng", "fra", "ita", "nld", "osd", "por", "spa"};
    struct Case {
        const char* locale;
        std::vector<std::string> installed;
        const char* languages;
    } cases[] = {
        {"C.UTF-8", all, "eng+deu+fra"},
        {"", all, "eng+deu+fra"},
        {"de_DE.UTF-8", all, "deu+eng+fra"},
        {"fr_CH", all, "fra+eng+deu"},
        {"es_ES.UTF-8@euro", all, "spa+eng+deu+fra"},
        {"pt_BR", all, "por+eng+deu+fra"},
        {"ja_JP.UTF-8", all, "eng+deu+fra"},
        {"es_ES.UTF-8", {"eng", "osd"}, "eng"},
        {"de_DE.UTF-8", {"eng", "fra"}, "eng+fra"},
        {"de_DE.UTF-8", {}, "eng"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RecognitionLanguages::joined(RecognitionLanguages::chosen(c.locale, c.installed)), c.languages)
            << c.locale;
}

TEST(RecognitionLanguages, APageIsReadAgainInTheLanguageItsWordsArePlainlyIn) {
    const std::vector<std::string> loaded{"eng", "deu", "fra"};
    struct Case {
        const char* text;
        std::vector<std::string> languages;
        std::optional<std::string> plain;
    } cases[] = {
        {"Sehr geehrte Frau Muller, bitte uberweisen Sie den Betrag, mit freundlichen Grussen", loaded, "deu"},
        {"Veuillez trouver le releve des frais pour vous et votre famille", loaded, "fra"},
        {"Please pay the amount due to our office by the end of the month", loaded, std::nullopt},
        // English words as many as German ones: the first language stands.
        {"Die Rechnung and the total, und for you", loaded, std::nullopt},
        {"Rechnung Nr. 2024-55817 Betrag 85,16 EUR", loaded, std::nullopt},
        {"Sehr geehrte Frau, bitte zahlen Sie den Betrag mit der Karte", {"eng"}, std::nullopt},
        {"Sehr geehrte Frau, bitte zahlen Sie den Betrag mit der Karte", {"deu", "eng"}, std::nullopt},
        {"La factura del mes para usted con el importe", {"eng", "spa"}, "spa"},
        // An invoice's own words count, read with or without their letters' marks.
        {"Zaklad dané 10 290,00 Ké\nDPH 21% 2 160,90 Ké\nCelkem k Uhradé 12 450,90 Ké",
         {"eng", "deu", "fra", "ces"},
         "ces"},
        {"FACTURE 2291\nMontant HT 100,00\nTVA 20 % 20,00\nTotal TTC 120,00", loaded, "fra"},
        {"Invoice 2291\nAmount due 120.00\nTotal 120.00", {"eng", "fra"}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(RecognitionLanguages::plainLanguage(c.text, c.languages), c.plain) << c.text;
    EXPECT_EQ(RecognitionLanguages::joined(RecognitionLanguages::withFirst(loaded, "fra")), "fra+eng+deu");
}

namespace {

// Each page scanned at 200 dpi and recognised holds each of its words, as printed.
void expectScannedWords(const std::vector<SamplePDF::Lines>& pages,
                        const std::vector<std::vector<const char*>>& words) {
    TempFolder folder;
    SamplePDF::writeScan(pages, folder / "scan.pdf", 12, 200);
    const auto pdf = readFile(folder / "scan.pdf");
    for (std::int64_t page = 0; page < std::int64_t(pages.size()); ++page) {
        const auto reply = PageReader::read(PageRequest{page, 200, false, false, std::nullopt, true}, pdf);
        ASSERT_FALSE(reply.error) << *reply.error;
        ASSERT_TRUE(reply.visionLines);
        std::string read;
        for (const auto& line : *reply.visionLines) read += line.text + "\n";
        for (const char* word : words[std::size_t(page)])
            EXPECT_NE(read.find(word), std::string::npos) << word << " not in:\n" << read;
    }
}

} // namespace

// A German letter and a French bill scanned, read with their own letters: umlauts, ß and accents
// are what English-only recognition reads wrong ("Muller", "HauptstraBe", "Electricite").
TEST(RecognitionLanguages, GermanAndFrenchScansReadWithTheirOwnLetters) {
    const std::vector<SamplePDF::Lines> pages{
        {
            "Stadtwerke Lindenau, Hauptstraße 14, 04177 Leipzig",
            "Sehr geehrte Frau Müller,",
            "für den Zeitraum vom 01.01.2023 bis 31.12.2023 berechnen wir",
            "Ihnen den Stromverbrauch wie folgt. Die Nachzahlung ist fällig",
            "am 17.02.2024. Bitte überweisen Sie den Betrag auf unser Konto.",
            "Mit freundlichen Grüßen, Ihr Kundenservice",
        },
        {
            "Électricité de Provence, Facture n° 7731",
            "Madame Hélène Lefèvre, veuillez trouver le relevé de votre",
            "consommation pour la période du 1er décembre au 31 janvier.",
            "Date d'échéance : 2 mars 2024, par prélèvement automatique.",
            "Nous vous remercions de votre confiance.",
        },
    };
    const std::vector<std::vector<const char*>> words{
        {"Hauptstraße", "Müller", "für", "fällig", "überweisen", "Grüßen"},
        {"Électricité", "Hélène", "Lefèvre", "relevé", "période", "décembre", "d'échéance", "prélèvement"},
    };
    expectScannedWords(pages, words);
}

// A Polish and a Swedish scan under a locale of neither: each is read again in its own language,
// loaded for it. In English "zł" reads "zt", "Sp. z o.o." reads "Sp. z 0.0." and "Umeå" loses its ring.
TEST(RecognitionLanguages, PolishAndSwedishScansReadWithTheirOwnLettersWhateverTheLocale) {
    const std::vector<std::string> installed{"deu", "eng", "fra", "osd", "pol", "swe"};
    EXPECT_EQ(RecognitionLanguages::joined(RecognitionLanguages::chosen("pl_PL.UTF-8", installed)), "pol+eng+deu+fra");
    EXPECT_EQ(RecognitionLanguages::joined(RecognitionLanguages::chosen("sv_SE", installed)), "swe+eng+deu+fra");
    EXPECT_EQ(RecognitionLanguages::joined(RecognitionLanguages::readable(installed)), "eng+deu+fra+pol+swe");
    EXPECT_EQ(RecognitionLanguages::joined(RecognitionLanguages::withFirst({"eng", "deu", "fra"}, "pol")),
              "pol+eng+deu+fra");
    // A Polish company's "Sp. z o.o." and "do" are Portuguese words too; its street and its form aren't.
    EXPECT_EQ(RecognitionLanguages::plainLanguage("Serwis Sp. z o.o., ul. Polna 3\nRazem do zapłaty 92,50 zł",
                                                  {"eng", "por", "pol"}),
              "pol");
    EXPECT_EQ(RecognitionLanguages::mendedLine("Fala Sp. z 0.0., ul. Polna 3"), "Fala Sp. z o.o., ul. Polna 3");
    EXPECT_EQ(RecognitionLanguages::mendedLine("Sp. z 0.5 kg"), "Sp. z 0.5 kg");

    const std::vector<SamplePDF::Lines> pages{
        {
            "Usługi Telekomunikacyjne Fala Sp. z o.o.",
            "ul. Żeglarska 7, 80-864 Gdańsk",
            "Szanowny Panie, przesyłamy fakturę za usługi",
            "w okresie od 01.03.2026 do 31.03.2026.",
            "Kwota do zapłaty: 89,99 zł, termin płatności 14.04.2026.",
            "Prosimy o wpłatę na rachunek podany poniżej.",
            "Dziękujemy za terminową płatność.",
        },
        {
            "Elbolaget Norrsken AB, Storgatan 5, 903 26 Umeå",
            "Hej! Här kommer din faktura för perioden mars 2026.",
            "Att betala: 1 245,00 kr senast den 30 april 2026.",
            "Tack för att du är kund hos oss och välkommen tillbaka.",
            "Vid frågor om din faktura når du oss på telefon.",
        },
    };
    const std::vector<std::vector<const char*>> words{
        {"Sp. z o.o.", "89,99 zł", "Usługi", "Żeglarska", "Gdańsk", "zapłaty", "płatności", "Dziękujemy", "wpłatę"},
        {"Umeå", "Här", "för", "är", "välkommen", "når", "på"},
    };
    expectScannedWords(pages, words);
}

// A Czech and a Danish scan under a locale of neither, each read again in its own language. In
// English "Kč" reads "Ké" and "Smlouva č." loses its caron, and "Købmand" and "beløb" their ø.
TEST(RecognitionLanguages, CzechAndDanishScansReadWithTheirOwnLettersWhateverTheLocale) {
    const std::vector<std::string> installed{"ces", "dan", "deu", "eng", "fra", "osd", "pol", "swe"};
    EXPECT_EQ(RecognitionLanguages::joined(RecognitionLanguages::chosen("cs_CZ.UTF-8", installed)), "ces+eng+deu+fra");
    EXPECT_EQ(RecognitionLanguages::joined(RecognitionLanguages::chosen("da_DK", installed)), "dan+eng+deu+fra");
    EXPECT_EQ(RecognitionLanguages::joined(RecognitionLanguages::readable(installed)), "eng+deu+fra+pol+swe+ces+dan");
    // Czech shares "na", "za" and "od" with Polish, Danish "vi", "det" and "med" with Swedish.
    const std::vector<std::string> loaded{"eng", "deu", "fra", "pol", "swe", "ces", "dan"};
    EXPECT_EQ(RecognitionLanguages::plainLanguage("Dodavatel Teplo s.r.o., fakturujeme za dodavku podle smlouvy, "
                                                  "celkem k uhrade 1 250 Kc, splatnost ze dne 5. 3.",
                                                  loaded),
              "ces");
    EXPECT_EQ(RecognitionLanguages::plainLanguage(
                  "Vi har modtaget din betaling, og det er vi glade for. Med venlig hilsen fra os til dig", loaded),
              "dan");
    EXPECT_EQ(RecognitionLanguages::plainLanguage("Vi har fatt din betalning och det ar bra, tack till dig", loaded),
              "swe");

    expectScannedWords(
        {
            {
                "Teplárna Vltava s.r.o., Křižíkova 12, 186 00 Praha 8",
                "Vážený zákazníku, zasíláme Vám vyúčtování za dodávku tepla",
                "podle smlouvy č. 4471 ze dne 14. 1. 2026.",
                "Celkem k úhradě: 2 318,00 Kč, splatnost do 28. 2. 2026.",
                "Děkujeme, že jste s námi, a přejeme hezký den.",
            },
            {
                "Købmand Ærø ApS, Søndergade 9, 5970 Ærøskøbing",
                "Kære kunde, vi har modtaget din bestilling og sender den i dag.",
                "Det samlede beløb er 1.245,00 kr., som bedes betalt inden fem dage.",
                "Tak fordi du handler hos os. Med venlig hilsen fra butikken på øen.",
            },
        },
        {
            {"2 318,00 Kč", "Křižíkova", "Vážený", "zákazníku", "vyúčtování", "dodávku", "č. 4471", "úhradě",
             "Děkujeme", "přejeme"},
            {"Købmand", "Ærø", "Søndergade", "Kære", "beløb", "på", "øen"},
        });
}

// Paperwork says little in whole sentences: a Czech invoice's scan holds its language's words of
// bills and sums, read without their letters in English ("Celkem k Uhradé", "DPH", "Ké"), and is
// read again in Czech, its letterhead and its currency with their own letters.
TEST(RecognitionLanguages, AScannedInvoiceIsReadInTheLanguageOfItsPaperworkWords) {
    expectScannedWords({{
                           "Reklamní studio Brázda s.r.o.",
                           "Husova 41, 602 00 Brno",
                           "IČO: 27345618  DIČ: CZ27345618",
                           "FAKTURA - DAŇOVÝ DOKLAD č. 2026-0417",
                           "Odběratel: Pavel Dvořák, Lidická 8, 602 00 Brno",
                           "Datum vystavení: 2. 4. 2026",
                           "Datum splatnosti: 16. 4. 2026",
                           "Grafický návrh katalogu   6 400,00 Kč",
                           "Tisk katalogu 500 ks   3 890,00 Kč",
                           "Základ daně   10 290,00 Kč",
                           "DPH 21 %   2 160,90 Kč",
                           "Celkem k úhradě   12 450,90 Kč",
                           "Bankovní spojení: 2801234567/2010",
                       }},
                       {{"Reklamní", "Brázda", "DAŇOVÝ", "Dvořák", "vystavení", "Základ daně", "úhradě", "12 450,90 Kč",
                         "Bankovní spojení"}});
}
