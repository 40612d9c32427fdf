/*
 * Checks a guessed spending category against a document's text by searching the pages for words
 * typical of that category. The text is first reduced to one string of plain lower-case words,
 * each between single blanks, so that finding a word, a beginning or an ending becomes a plain
 * substring search. The word table must be written in the same reduced form, because its entries
 * are compared as they stand and only their stars are interpreted. One match anywhere is enough,
 * and categories are not weighed against each other: the answer says that a guess is plausible,
 * not that it is the best one. The table is built once and then only read.
 */
#include "cards/PrintedCategory.h"

#include "base/Regex.h"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>

#include <map>
#include <string>
#include <vector>

namespace qor::PrintedCategory {

namespace {

// Each category's words, folded (no accents, "ß" as "ss") and lower-cased, in English, German,
// French and the plainest of Spanish, Italian, Dutch, Portuguese, Swedish and Polish. A word is
// matched whole; "x*" matches the words that begin with x, "*x" those that end with it (German
// compounds: "Stadtapotheke", "Nettokaltmiete"). Words that most paperwork prints whatever it is
// for ("tax", "service", "total") are none of them.
const std::map<std::string, std::vector<std::string>, std::less<>>& categoryWords() {
    // Entries are never folded at run time, so each has to be typed the way foldedWords() leaves
    // page text: "kase" for "Käse", and "taxe d habitation" for "taxe d'habitation", since an
    // apostrophe turns into a blank. An entry with an accent, a capital or a hyphen would match
    // nothing. Blanks count, which is why "payslip" and "pay slip" both stand under Payroll. The
    // same word may serve several categories ("bakery" for groceries and for eating out), and the
    // order of words or categories doesn't change an answer. Keys must equal the category names
    // callers pass, letter for letter.
    static const std::map<std::string, std::vector<std::string>, std::less<>> words{
        {"Groceries & Supplies",
         {"supermarket*", "supermarche*", "supermarkt*", "supermercado*", "supermercato*", "hypermarche*",
          "grocery",      "groceries",    "grocer*",     "epicerie*",     "lebensmittel*", "alimentation",
          "alimentari",   "alimentacion", "mercearia",   "kruidenier*",   "livsmedel*",    "spozywcz*",
          "market",       "markets",      "markt",       "marche",        "mercado",       "mercato",
          "getranke*",    "*getranke",    "drogerie*",   "droguerie*",    "drugstore",     "household",
          "haushalt*",    "tierbedarf",   "tiernahrung", "animalerie",    "pet food",      "biomarkt",
          "bioladen",     "milk",         "milch",       "lait",          "bread",         "brot",
          "eggs",         "eier",         "oeufs",       "cheese",        "kase",          "fromage",
          "fruit",        "obst",         "vegetables",  "gemuse",        "legumes",       "bananas",
          "bananen",      "apples",       "apfel",       "butter",        "beurre",        "bakery",
          "backerei",     "*backerei",    "boulangerie", "panaderia",     "bakkerij",      "padaria",
          "*brot",        "*milch",       "*kase"}},
        {"Eating Out",
         {"restaurant*", "*restaurant", "cafe",        "cafes",      "cafeteria",  "coffee",     "kaffee",
          "espresso",    "cappuccino",  "latte",       "bistro*",    "brasserie",  "pub",        "pizzeria",
          "pizza",       "trattoria",   "osteria",     "ristorante", "taverna",    "imbiss",     "gasthaus",
          "gasthof",     "gaststatte",  "wirtshaus",   "kneipe",     "takeaway",   "take away",  "diner",
          "grill",       "kebab",       "doner",       "sushi",      "burger*",    "bakery",     "backerei",
          "*backerei",   "boulangerie", "patisserie",  "konditorei", "panaderia",  "panetteria", "bakkerij",
          "padaria",     "table",       "tisch",       "couvert*",   "coperto",    "trinkgeld",  "pourboire",
          "tip",         "gratuity",    "menu",        "tapas",      "croissant*", "breakfast",  "lunch",
          "dinner",      "fruhstuck",   "mittagessen", "dejeuner",   "kantine",    "cantine",    "mensa",
          "beer",        "bier",        "wine",        "wein"}},
        {"Bills & Utilities",
         {"electricity", "electric",    "energy",         "gas",         "water",         "sewer*",
          "sewage",      "internet",    "broadband",      "fibre",       "fiber",         "phone",
          "telephone",   "mobile",      "telecom*",       "cable",       "utility",       "utilities",
          "strom",       "*strom",      "energie*",       "*energie",    "erdgas",        "wasser",
          "*wasser",     "abwasser",    "mull*",          "abfall*",     "telefon*",      "mobilfunk*",
          "festnetz",    "dsl",         "glasfaser",      "rundfunk*",   "electricite",   "gaz",
          "eau",         "eaux",        "assainissement", "ordures",     "luz",           "electricidad",
          "agua",        "luce",        "acqua",          "bolletta",    "stroom",        "elektriciteit",
          "kwh",         "council tax", "property tax",   "grundsteuer", "taxe fonciere", "taxe d habitation",
          "impot*"}},
        {"Rent",
         {"rent",
          "rents",
          "rental",
          "rented",
          "renting",
          "*miete",
          "miet*",
          "vermiet*",
          "nebenkosten*",
          "betriebskosten*",
          "hausverwaltung*",
          "*hausverwaltung",
          "loyer*",
          "bail",
          "locataire*",
          "bailleur*",
          "charges locatives",
          "alquiler*",
          "arrendamiento*",
          "arrendatario*",
          "inquilino*",
          "affitto*",
          "locazione",
          "huur*",
          "aluguel*",
          "aluguer*",
          "renda",
          "hyra",
          "hyran",
          "czynsz*",
          "mortgage*",
          "hypothek*",
          "hypotheque*",
          "hipoteca*",
          "mutuo",
          "hypotheek*",
          "landlord*",
          "tenant*",
          "tenancy",
          "letting*",
          "lease"}},
        {"Transport",
         {"fuel",        "petrol",        "diesel",   "gasoline",    "parking",    "car park",    "toll",
          "tolls",       "transit",       "taxi*",    "rail*",       "train",      "trains",      "bus",
          "metro",       "tram",          "subway",   "garage",      "tyre*",      "tire",        "tires",
          "vehicle*",    "car wash",      "auto",     "autos",       "autohaus*",  "kfz*",        "tankstelle*",
          "*tankstelle", "tanken",        "benzin*",  "kraftstoff*", "e10",        "parkhaus*",   "parken",
          "parkschein*", "maut*",         "bahn",     "*bahn",       "fahrkarte*", "fahrschein*", "fahrrad*",
          "*fahrrad",    "*fahrrader",    "bike",     "bikes",       "bicycle*",   "cycle",       "cycles",
          "cycling",     "velo",          "velos",    "carburant*",  "essence",    "gazole",      "gasoil",
          "peage*",      "stationnement", "voiture*", "vehicule*",   "pneu*",      "combustible", "gasolina*",
          "gasolinera",  "aparcamiento",  "peaje",    "coche",       "carburante", "benzina",     "parcheggio",
          "pedaggio",    "brandstof",     "benzine",  "tankstation", "parkeren",   "fiets*",      "bicicleta*",
          "bicicletta*", "werkstatt",     "reifen*",  "*reifen",     "fahrzeug*",  "*fahrzeug"}},
        {"Shopping",
         {"shop",          "shops",       "shopping",    "store",         "stores",       "boutique*",
          "retail*",       "electronics", "elektronik*", "*elektronik",   "clothing",     "apparel",
          "fashion",       "kleidung",    "*kleidung",   "textil*",       "schuh*",       "*schuhe",
          "shoes",         "hardware",    "baumarkt*",   "*baumarkt",     "heimwerker*",  "eisenwaren*",
          "quincaillerie", "bricolage",   "ferreteria",  "ferramenta",    "bouwmarkt*",   "ijzerwaren*",
          "magasin*",      "tienda*",     "negozio",     "winkel",        "loja",         "kaufhaus*",
          "warenhaus*",    "furniture",   "mobel*",      "meubles",       "bookshop",     "bookstore",
          "buchhandlung",  "librairie",   "libreria",    "livraria",      "boekhandel",   "spielwaren*",
          "toys",          "jouets",      "sports",      "garden centre", "gartencenter", "home improvement"}},
        {"Health",
         {"pharmacy",    "pharmacie",     "apotheke",    "*apotheke",   "apotheek",    "farmacia",    "farmacie",
          "chemist",     "drugstore",     "doctor*",     "arzt",        "*arzt",       "arztin",      "*arztin",
          "arztpraxis",  "praxis",        "medecin*",    "medic*",      "medizin*",    "medisch*",    "clinic*",
          "klinik*",     "*klinik",       "clinique",    "clinica",     "kliniek",     "hospital*",   "krankenhaus*",
          "hopital",     "ospedale",      "ziekenhuis",  "dental",      "dentist*",    "zahnarzt*",   "dentiste",
          "dentista",    "tandarts*",     "optician*",   "optiker*",    "opticien*",   "optica",      "ottica",
          "lunettes",    "glasses",       "lab",         "laboratory",  "labor",       "laboratoire", "laboratorio",
          "patient*",    "health*",       "gesundheit*", "sante",       "salud",       "salute",      "saude",
          "gezondheid*", "physio*",       "therap*",     "kranken*",    "tablets",     "tabletten",   "rezept*",
          "ordonnance",  "prescription*", "receta",      "ricetta",     "medicament*", "medikament*", "vet",
          "veterinary",  "tierarzt*",     "veterinaire", "veterinario", "dierenarts"}},
        {"Insurance",
         {"insur*", "*insurance", "assur*", "*assurance", "versicher*", "*versicherung", "mutuelle", "seguro*",
          "poliza", "assicura*", "polizza", "verzeker*", "forsakring*", "ubezpiecz*", "policy", "premium", "premie",
          "pramie"}},
        {"Subscriptions",
         {"subscription*", "subscribe*", "abonnement*", "abo", "*abo", "membership*", "mitglied*", "adhesion",
          "cotisation", "suscripcion*", "abbonamento", "lidmaatschap", "assinatura", "prenumeration", "streaming",
          "renews", "renewal"}},
        {"Office & Supplies",
         {"office",           "buro*",         "*buro",    "bureau*",    "fourniture*", "papeterie", "stationery",
          "stationer*",       "schreibwaren*", "software", "postage",    "porto",       "shipping",  "versand*",
          "affranchissement", "toner",         "printer*", "drucker*",   "paper",       "papier",    "kopier*",
          "cancelleria",      "papeleria",     "kantoor*", "envelopes",  "ink",         "tinte",     "encre",
          "stamps",           "briefmarke*",   "timbres",  "cartridge*", "patrone*"}},
        {"Professional Services",
         {"consult*",       "berat*",       "*beratung",     "conseil*",     "advies*",         "consulenza",
          "asesor*",        "lawyer*",      "attorney*",     "solicitor*",   "rechtsanwalt*",   "anwalt*",
          "kanzlei",        "avocat*",      "abogado*",      "avvocato",     "advocaat",        "notary",
          "notar*",         "notaire",      "notario",       "notaio",       "accountant*",     "accounting",
          "bookkeeping",    "steuerberat*", "buchhaltung",   "comptab*",     "gestoria",        "commercialista",
          "boekhoud*",      "plumb*",       "klempner*",     "sanitar*",     "installateur*",   "heizung*",
          "plombier*",      "plomberie",    "fontanero",     "idraulico",    "loodgieter*",     "electrician*",
          "elektriker*",    "elektro*",     "electricien*",  "electricista", "elettricista",    "contractor*",
          "builder*",       "handwerk*",    "schreiner*",    "*schreinerei", "tischler*",       "zimmerei",
          "maler*",         "painter*",     "decorator*",    "carpent*",     "joiner*",         "menuisier*",
          "menuiserie",     "carpinter*",   "falegname*",    "timmer*",      "translat*",       "ubersetz*",
          "*ubersetzung",   "traduct*",     "traduzione",    "vertal*",      "design*",         "studio",
          "photograph*",    "fotograf*",    "photographe",   "cleaning",     "reinigung*",      "*reinigung",
          "nettoyage",      "limpieza",     "pulizie",       "schoonmaak*",  "gardening",       "gartenbau",
          "garten*",        "jardin*",      "paysag*",       "landscap*",    "repair*",         "reparatur*",
          "reparation",     "reparacion",   "riparazione",   "reparatie",    "dienstleistung*", "prestation*",
          "honorar*",       "honoraires",   "honorarios",    "onorari*",     "labour",          "arbeitszeit",
          "arbeitsstunden", "stunden",      "hours",         "heures",       "horas",           "uren",
          "main d oeuvre",  "mano de obra", "manodopera",    "montage",      "installation*",   "wartung",
          "maintenance",    "entretien",    "mantenimiento", "manutenzione", "onderhoud",       "architect*",
          "architekt*",     "ingenieur*",   "engineer*",     "agency",       "agentur*",        "agence"}},
        {"Payroll", {"payroll",    "salary",   "salaries", "wage",         "wages",     "payslip",    "pay slip",
                     "pay stub",   "paystub",  "gehalt*",  "*gehalt",      "lohn*",     "*lohn",      "verdienst*",
                     "salaire*",   "paie",     "nomina",   "salario",      "stipendio", "busta paga", "cedolino",
                     "loonstrook", "salaris*", "holerite", "wynagrodzenie"}},
        {"Travel", {"travel*",    "trip",       "flight*",     "airline*",      "airport",       "airways",
                    "hotel*",     "hostel*",    "motel*",      "booking",       "accommodation", "lodging",
                    "car hire",   "car rental", "rental car",  "reise*",        "*reise",        "flug*",
                    "*flug",      "flughafen",  "unterkunft",  "ubernachtung*", "ferienwohnung", "mietwagen",
                    "voyage*",    "aeroport",   "sejour",      "nuitee*",       "hebergement",   "location de voiture",
                    "viaje*",     "vuelo*",     "alojamiento", "viaggio",       "volo",          "albergo",
                    "alloggio",   "reizen",     "vlucht*",     "overnachting*", "viagem",        "voo",
                    "hospedagem", "flyg",       "boarding",    "night",         "nights",        "nacht",
                    "nachte",     "nuit",       "nuits"}},
        {"Bank Fees",
         {"fee",           "fees",      "bank charges", "interest",  "overdraft", "gebuhr*", "*gebuhr",  "*gebuhren",
          "kontofuhrung*", "zinsen",    "*zinsen",      "sollzins*", "frais",     "agios",   "interets", "commission*",
          "comision*",     "intereses", "commissione",  "interessi", "rente",     "spese",   "gastos"}},
        {"Marketing",
         {"advertising", "advert*", "marketing", "promotion*", "werbung", "*werbung", "anzeige*", "publicite",
          "publicidad", "pubblicita", "reclame", "flyer*", "campaign*", "kampagne*", "campagne*", "banner*", "seo",
          "social media"}},
        {"Income", {"refund*",   "erstattung*", "*erstattung",   "gutschrift*", "remboursement*", "avoir",
                    "reembolso", "rimborso",    "terugbetaling", "restitution", "deposit*",       "einzahlung*",
                    "income",    "einkommen*",  "einnahme*",     "revenu*",     "ingreso*",       "entrata",
                    "inkomsten", "dividend*",   "honorarnote",   "credit note", "nota de credito"}},
        {"Transfer",
         {"transfer*", "uberweisung*", "umbuchung*", "virement*", "transferencia*", "bonifico", "giroconto",
          "overboeking*", "overschrijving*", "przelew*", "overforing*"}},
    };
    // The map is a function-local static, initialised on the first call and kept until the program
    // ends, so the reference and iterators taken from it stay valid between calls.
    return words;
}

// The pages' words, folded as the category words are, between single blanks: " apotheke am markt ".
std::string foldedWords(std::string_view pages) {
    // ICU calls report failure through this status and do nothing when it already holds an error,
    // so one variable covers both fetching the normalizer and using it.
    UErrorCode status = U_ZERO_ERROR;
    // The instance belongs to ICU and must not be deleted.
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    const UText16 text = u16(pages);
    // Canonical decomposition splits "ä" into "a" and a combining mark, which lets the loop below
    // drop the mark and keep the letter. The status is tested before the pointer is used, since a
    // failed lookup gives no normalizer. Letters without such a decomposition, for example "ł" or
    // "ø", pass through unchanged, and a table entry for a word with one would have to keep it.
    UText16 decomposed = U_SUCCESS(status) ? nfd->normalize(text, status) : text;
    // Falls back to the undecomposed text if either ICU step failed. Matching then still works for
    // words printed without accents, while a precomposed "ä" stays one letter and "Getränke" no
    // longer meets "getranke*".
    if (U_FAILURE(status)) decomposed = text;
    // Full case folding rather than plain lower-casing, because it also turns "ß" into "ss":
    // "Straße" and "STRASSE" both become "strasse". The default option maps "I" to a dotted "i",
    // whatever language the page is in.
    decomposed.foldCase(U_FOLD_CASE_DEFAULT);
    // Starts with a blank so that the very first word of the pages has one before it, as entries
    // without a leading star require. Empty pages therefore end up as a single blank, in which no
    // word of the table is found.
    UText16 joined(u" ");
    // Steps by whole code points, so a character stored as a surrogate pair is classified once as
    // itself and not as two halves.
    for (int32_t i = 0; i < decomposed.length(); i = decomposed.moveIndex32(i, 1)) {
        const UChar32 c = decomposed.char32At(i);
        // Skipping the mark without writing a blank keeps the word in one piece: "Käse" becomes
        // "kase". This test has to come before the letter test. A combining diaeresis is no
        // letter, so it would otherwise be taken for a separator and give "ka se", while some
        // other marks do count as alphabetic and would be kept.
        if (u_charType(c) == U_NON_SPACING_MARK) continue;
        // Digits stay part of a word, so "E10" is found as "e10". It also means "350 kWh" prints
        // the word "kwh" but "350kWh" is the single word "350kwh" and does not match that entry.
        // Everything else, including hyphens, apostrophes and line breaks, separates words, and a
        // run of separators leaves just one blank. A phrase such as "council tax" is thus found
        // even when it is broken across two lines.
        if (u_isUAlphabetic(c) || u_isdigit(c))
            joined.append(c);
        else if (!joined.endsWith(u" "))
            joined.append(u' ');
    }
    // Gives the last word its closing blank, without which a page ending in "rent" would miss the
    // entry "rent". Text that ended in punctuation already has the blank, and a second one is not
    // added.
    if (!joined.endsWith(u" ")) joined.append(u' ');
    // The root locale keeps the result independent of the language settings of the machine.
    return utf8(joined.toLower(icu::Locale::getRoot()));
}

// Looks for one table entry in the folded words by turning its stars into the absence of a blank.
// A blank at an end of the search text pins that end to a word boundary, and a star leaves it
// open. `words` must come from foldedWords(), whose single blanks around and between words make
// this work.
bool printsWord(const std::string& words, std::string_view entry) {
    // The names tell which part of a word the entry gives: "miet*" is a prefix, with its star at
    // the end, and "*miete" is a suffix, with its star in front. An entry with both stars would
    // match anywhere inside a word.
    const bool prefix = entry.ends_with('*'), suffix = entry.starts_with('*');
    // Cuts off the stars: "*miete" has six characters, so five are taken from position 1, and
    // "miet*" gives four from position 0. An entry needs some text besides its stars, since a bare
    // "*" would leave an empty string, which is found in any page.
    std::string word(entry.substr(suffix ? 1 : 0, entry.size() - (suffix ? 1 : 0) - (prefix ? 1 : 0)));
    // Without a leading star the match must begin a word: "miet*" becomes " miet", which is found
    // in " mietvertrag " but not in " nettokaltmiete ".
    if (!suffix) word.insert(0, " ");
    // Without a trailing star the match must end a word: "*miete" becomes "miete ", which is found
    // in " nettokaltmiete 850 " and in " miete ", but not in " mieter ". An entry with no star
    // gets both blanks, so "rent" does not match "current" or "rental".
    if (!prefix) word += ' ';
    return words.find(word) != std::string::npos;
}

} // namespace

// Looks the category up first and folds the pages only for a known one, then tries its entries
// until one matches. With empty pages the answer is false for every category but "Other".
bool supported(std::string_view category, std::string_view pages) {
    // Has to come before the lookup: "Other" has no row in the table and would be refused as an
    // unknown name.
    if (category == "Other") return true;
    // The comparison is exact, so a name in other capitals or with extra blanks is not found. The
    // map's transparent comparator lets the string_view be looked up without building a string.
    const auto found = categoryWords().find(category);
    // Both calls return the same static map, which is what makes comparing this iterator with
    // end() valid.
    if (found == categoryWords().end()) return false;
    // Folded once before the loop, as the work grows with the length of the pages and the result
    // is the same for each entry.
    const std::string words = foldedWords(pages);
    for (const std::string& entry : found->second)
        if (printsWord(words, entry)) return true;
    return false;
}

} // namespace qor::PrintedCategory
