/*
 * Recognises the words that banks print in their files in many languages: what a column header
 * names, whether a cell means money in or out, whether it begins a balance or total row, and
 * whether it marks a line as not booked. Cell text and word lists both go through folded() before
 * they are compared, so case, accents and outer blanks make no difference. For headers,
 * headerCell() prepares the cell once and rank() is then asked per Column; the lists overlap, so
 * one cell can rank under several columns and the choice is left to the caller. The lists are
 * function-local statics, built on first use and only read afterwards.
 */
#include "bank/BankWords.h"

#include "base/DayReading.h"
#include "base/Regex.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <set>

namespace qor::BankWords {

namespace {

// Letters that no decomposition takes apart.
const std::map<UChar32, const char*>& plainLetters() {
    // folded() looks letters up after case folding and decomposition, so the keys need only the
    // small letter: "Ø" arrives here as "ø" and leaves as "o". A letter such as "é" needs no
    // entry, because decomposition splits it into "e" and a mark that folded() drops. Values may
    // be longer than one letter, which is how "hævet" comes to equal the list entry "haevet".
    static const std::map<UChar32, const char*> table{{U'ø', "o"},  {U'æ', "ae"}, {U'œ', "oe"},
                                                      {U'ß', "ss"}, {U'ł', "l"},  {U'đ', "d"},
                                                      {U'ð', "d"},  {U'þ', "th"}, {U'ı', "i"}};
    return table;
}

// Decides where headerCell() cuts a header into words: whatever is neither letter nor number
// separates them. "Debit/Credit" therefore gives the words "debit" and "credit", and "+/-" gives
// none, which is why such entries are held against the full text instead.
bool isWordChar(UChar32 c) { return isLetterChar(c) || isNumberChar(c); }

// The tables are written as banks spell their words; each is folded once, on first use.
struct Table {
    // The order is part of the data: rank() returns a position in this list, so moving or
    // inserting an entry changes the ranks of those behind it.
    std::vector<std::string> entries;
    // Entries have to go through the same folding as the cells, or they could not meet. That goes
    // beyond accents: decomposition also splits Korean syllables into their single letters, so a
    // raw "금액" would differ byte for byte from the folded cell that reads the same.
    explicit Table(std::initializer_list<const char*> words) {
        for (const char* word : words) {
            // A leading "=" is a mark for matches() and no part of the word, so it is taken off
            // before folding and put back after. The "*" marks need no such care, as folding
            // leaves them where they are.
            const bool whole = word[0] == '=';
            std::string entry = folded(whole ? word + 1 : word);
            entries.push_back(whole ? "=" + entry : entry);
        }
    }
};

// Holds one header against one entry, whose form picks the test. "=x" wants the full cell, an
// entry with a blank or slash does too, "*x" wants a word ending in x, "x*" a word beginning with
// x, and a plain entry a word equal to it, with or without a final "s". The order matters: "=d/c"
// also holds a slash and has to lose its "=" first.
bool matches(const HeaderCell& cell, const std::string& entry) {
    if (entry.starts_with('=')) return cell.text == std::string_view(entry).substr(1);
    // Words hold letters and numbers only, so an entry with a blank or slash could not equal one
    // of them and is compared with the full text. "paid out" thus fits the header "Paid out" but
    // not "Paid out EUR".
    if (entry.find_first_of(" /") != std::string::npos) return cell.text == entry;
    if (entry.starts_with('*')) {
        const std::string_view tail = std::string_view(entry).substr(1);
        // For compounds written as one word: "*datum" fits "boekdatum", and also plain "datum",
        // since a word ends in itself. The second test drops one final "s", so that "*dag" fits
        // "boekdags" as well.
        return std::any_of(cell.words.begin(), cell.words.end(), [&](const std::string& w) {
            return w.ends_with(tail) ||
                   (w.ends_with('s') && std::string_view(w).substr(0, w.size() - 1).ends_with(tail));
        });
    }
    // The mirror case, where the telling part comes first: "buchungs*" fits "buchungsdatum" and
    // "buchungstag". It also serves scripts written without blanks, where a whole phrase is one
    // word: "入金*" fits a header that begins with those characters.
    if (entry.ends_with('*')) {
        const std::string_view head = std::string_view(entry).substr(0, entry.size() - 1);
        return std::any_of(cell.words.begin(), cell.words.end(),
                           [&](const std::string& w) { return w.starts_with(head); });
    }
    return std::any_of(cell.words.begin(), cell.words.end(),
                       [&](const std::string& w) { return w == entry || w == entry + "s"; });
}

// The lists stand ahead of the switch, so the first call builds the whole set, whichever column is
// asked for; later calls only pick one. The references returned stay valid until the program ends.
// A word may stand in several lists, because each column is ranked by itself.
const Table& table(Column column) {
    // Plain forms stand before their "*" forms, so the bare word ranks ahead of the compound:
    // "Datum" gives 4 by "datum", "Boekdatum" gives 5 by "*datum". This list only says that a
    // header speaks of a date; which date it is comes from the two lists below, so "Valutadatum"
    // ranks 5 here and is found in otherDate through "valuta*".
    static const Table date{
        "date",   "timestamp", "created", "datetime",   "datum",  "*datum", "dato",     "*dato", "data",   "fecha",
        "datums", "kuupaev",   "*paev",   "paivamaara", "*paiva", "pvm",    "*tag",     "*dag",  "*data",  "datuma",
        "дата",   "*дата",     "датум",   "ημερομηνια", "tarih",  "tarihi", "日付",     "*日付", "取引日", "日期",
        "*日期",  "交易日",    "記帳日",  "일자",       "*일자",  "거래일", "거래일시", "날짜"};
    // These words tell the kind of date and mostly say nothing of a date by themselves.
    // "Transaction Date" ranks 0 here by "transaction" and 0 in the date list by "date", while
    // "Transaction Type" ranks here alone of the two. A hit in this list is therefore no proof of
    // a date column.
    static const Table moving{
        "transaction",    "trans",      "txn",         "booking",    "booked",       "book",      "posting",
        "posted",         "post",       "entry",       "operation",  "purchase",     "trade",     "completed",
        "started",        "boek*",      "transactie*", "buchung*",   "buchungs*",    "umsatz*",   "operacion",
        "operazione",     "operation",  "movimiento",  "movimento",  "contable",     "contabile", "comptable",
        "contabilistica", "lancamento", "bokforing*",  "bogforing*", "transaktion*", "kirjaus*",  "tapahtuma*",
        "operacijos",     "operacijas", "tehingu*",    "darijuma",   "transakcijas", "registo",   "konyveles",
        "tranzakcio",     "операции",   "транзакции",  "проводки",   "операції",     "islem",     "συναλλαγης",
        "取引",           "交易",       "거래"};
    // Like the list above, these qualify a date without proving one. Some are amount or currency
    // words elsewhere: "valor" stands here and under amount, "valuta" here and under currency.
    static const Table otherDate{
        "period",        "statement",   "value",       "valuta",    "initial",     "start",       "end",
        "from",          "to",          "opening",     "closing",   "available",   "due",         "settlement",
        "settled",       "effective",   "payout",      "expiry",    "expiration",  "birth",       "issue",
        "issued",        "cycle",       "billing",     "last",      "next",        "first",       "update",
        "updated",       "modified",    "export",      "exported",  "printed",     "report",      "valuta*",
        "wertstellung*", "wert",        "valeur",      "valor",     "arvo*",       "rente*",      "afschrift*",
        "auszug*",       "releve",      "estratto",    "extracto",  "extrato",     "kontoutdrag", "kontoudtog",
        "tiliote",       "israsas",     "izraksts",    "valjavote", "vencimiento", "scadenza",    "echeance",
        "vervaldatum",   "faelligkeit", "valor*",      "valutadag", "valordato",   "rentedato",   "списания",
        "валютирования", "отражения",   "валютування", "αξιας",     "valor"};
    // Files often have several text columns, and the position tells them apart: "Payee" gives 1,
    // "Memo" 2, "Name" 9. "Buchungstext" has an entry of its own at 18, ahead of "*text" at 24,
    // which would fit it too. "counter party" is listed beside "counterparty" because a header in
    // two words is cut into "counter" and "party", and neither is an entry.
    static const Table description{"description",
                                   "payee",
                                   "memo",
                                   "details",
                                   "narrative",
                                   "merchant",
                                   "counterparty",
                                   "counter party",
                                   "particulars",
                                   "name",
                                   "text",
                                   "omschrijving",
                                   "mededelingen",
                                   "mededeling",
                                   "naam",
                                   "tegenpartij",
                                   "begunstigde",
                                   "verwendungszweck",
                                   "buchungstext",
                                   "beschreibung",
                                   "empfanger",
                                   "auftraggeber",
                                   "zahlungsempfanger",
                                   "beguenstigter",
                                   "*text",
                                   "libelle",
                                   "beneficiaire",
                                   "motif",
                                   "detail",
                                   "tiers",
                                   "descrizione",
                                   "causale",
                                   "beneficiario",
                                   "dettagli",
                                   "concepto",
                                   "descripcion",
                                   "detalle",
                                   "descricao",
                                   "descritivo",
                                   "historico",
                                   "beskrivning",
                                   "meddelande",
                                   "mottagare",
                                   "rubrik",
                                   "tekst",
                                   "beskrivelse",
                                   "modtager",
                                   "mottaker",
                                   "forklaring",
                                   "selite",
                                   "kuvaus",
                                   "viesti",
                                   "saaja",
                                   "maksaja",
                                   "paskirtis",
                                   "aprasymas",
                                   "gavejas",
                                   "moketojas",
                                   "apraksts",
                                   "sanemejs",
                                   "merkis",
                                   "informacija",
                                   "selgitus",
                                   "kirjeldus",
                                   "maksja",
                                   "teema",
                                   "popis",
                                   "nazev",
                                   "zprava",
                                   "poznamka",
                                   "opis",
                                   "tytul",
                                   "kontrahent",
                                   "odbiorca",
                                   "nadawca",
                                   "nev",
                                   "partnername",
                                   "описание",
                                   "назначение",
                                   "наименование",
                                   "примечание",
                                   "комментарий",
                                   "контрагент",
                                   "получатель",
                                   "плательщик",
                                   "опис",
                                   "призначення",
                                   "одержувач",
                                   "περιγραφη",
                                   "αιτιολογια",
                                   "aciklama",
                                   "摘要",
                                   "*摘要",
                                   "内容",
                                   "*内容",
                                   "备注",
                                   "說明",
                                   "说明",
                                   "적요",
                                   "내용",
                                   "*내용"};
    // Overlaps with description by way of "name": "Cardholder name" ranks 1 here and 9 there.
    // "cardholder" needs its own entry since plain "holder" fits only a separate word, as in "Card
    // holder", which ranks 0.
    static const Table holder{"holder",         "cardholder",  "member",     "owner",         "customer",
                              "short",          "inhaber",     "titular",    "titulaire",     "intestatario",
                              "rekeninghouder", "kontohavare", "kontohaver", "tilinomistaja", "savininkas",
                              "ipasnieks",      "omanik"};
    // "Betrag" gives 3 and "Rechnungsbetrag" 4, by "betrag" and "*betrag". Chinese and Japanese
    // compounds such as "交易金额" are spelled out, because they form one word that the plain entry
    // "金额" does not equal.
    static const Table amount{"amount",   "bedrag",     "*bedrag", "betrag",   "*betrag", "umsatz",   "montant",
                              "importo",  "importe",    "monto",   "cantidad", "valor",   "montante", "quantia",
                              "belopp",   "*belopp",    "belob",   "belop",    "summa",   "maara",    "suma",
                              "sum",      "objem",      "castka",  "kwota",    "osszeg",  "iznos",    "сумма",
                              "сума",     "ποσο",       "tutar",   "tutari",   "金额",    "交易金额", "金額",
                              "取引金額", "ご利用金額", "금액",    "거래금액"};
    static const Table net{"net", "netto", "netto*", "neto", "netbedrag"};
    static const Table gross{"gross", "brutto", "brutto*", "bruto", "brut", "lordo"};
    // Words that can turn an amount header into something other than the amount of the line.
    // Several have a list of their own as well: "Balance" ranks 16 here and 0 under balance, and
    // "Fee" ranks 8 here and 0 under fee. A new word for a fee, balance or foreign amount may
    // therefore belong in two lists.
    static const Table partAmount{
        "shipping", "postage",  "delivery",    "handling", "tax",      "taxes",      "vat",       "gst",
        "fee",      "fees",     "commission",  "refund",   "refunded", "discount",   "tip",       "tips",
        "balance",  "original", "foreign",     "exchange", "local",    "conversion", "converted", "rate",
        "saldo",    "*saldo",   "kontostand",  "solde",    "likutis",  "atlikums",   "jaak",      "gebuhr*",
        "gebuehr*", "frais",    "commissione", "comision", "comissao", "taxa",       "avgift",    "gebyr",
        "palkkio",  "kurs",     "taux",        "cambio",   "tasso",    "original*",  "ursprung*", "fremd*",
        "mwst",     "btw",      "iva",         "tva",      "moms",     "alv",        "kosten",    "spese",
        "gastos",   "despesas", "kulut",       "mokestis", "komisija", "tasu",       "остаток",   "баланс",
        "υπολοιπο", "bakiye",   "残高",        "*残高",    "余额",     "*余额",      "잔액",      "*잔액"};
    // "gebuhr*" and "gebuehr*" are both needed: folding turns "ü" into "u", not "ue", so
    // "Gebühren" becomes "gebuhren" and ranks 3, while a bank that writes "Gebuehren" is met by
    // the other entry.
    static const Table fee{"fee",      "fees",        "commission",  "gebuhr*",  "gebuehr*",   "entgelt",
                           "frais",    "commissione", "commissioni", "comision", "comisiones", "comissao",
                           "tarifa",   "provisie",    "*kosten",     "avgift",   "gebyr",      "palkkio",
                           "mokestis", "komisija",    "tasu",        "prowizja", "oplata",     "poplatek"};
    // Short everyday words carry "=" so that they count only as the full header. "Af" ranks 5
    // here, but "Af Bij", a direction column, is not taken for a debit column; without the mark
    // its first word would be enough.
    static const Table debit{
        "debit",    "withdrawal", "paid out", "money out",  "outflow",     "=af",      "debet",       "uitgaven",
        "uitgave",  "soll",       "ausgang",  "belastung",  "lastschrift", "depenses", "retrait",     "dare",
        "addebiti", "addebito",   "uscite",   "uscita",     "cargo",       "debe",     "debito",      "salida",
        "saida",    "uttag",      "=ut",      "udbetaling", "haevet",      "uttak",    "ut av konto", "ut fra konto",
        "veloitus", "otto",       "debetas",  "islaidos",   "debets",      "deebet",   "valjaminek",  "=out",
        "расход",   "списание",   "дебет",    "видаток",    "видатки",     "χρεωση",   "borc",        "お支払*",
        "お引出*",  "出金*",      "*出金",    "支出*",      "*支出",       "借方*",    "출금*",       "찾으신*"};
    // "=in" guards against the commonest trap: as a plain entry it would fit the second word of
    // "Amount in EUR" and make a credit column of it. "=inn" and "=bij" are marked for the same
    // reason, and "paid in" is compared with the full text because it holds a blank.
    static const Table credit{
        "credit",     "deposit",     "paid in",     "money in", "inflow",   "=bij",         "inkomsten",  "haben",
        "eingang",    "gutschrift",  "recettes",    "depot",    "avere",    "accrediti",    "accredito",  "entrate",
        "entrata",    "abono",       "haber",       "credito",  "ingreso",  "entrada",      "insattning", "=in",
        "kredit",     "indbetaling", "indsat",      "=inn",     "innskudd", "inn pa konto", "hyvitys",    "pano",
        "kreditas",   "pajamos",     "kredits",     "ienakumi", "kreedit",  "sissetulek",   "приход",     "поступление",
        "зачисление", "кредит",      "надходження", "πιστωση",  "alacak",   "お預*",        "入金*",      "*入金",
        "収入*",      "收入*",       "*收入",       "贷方*",    "貸方*",    "存入",         "입금*",      "맡기신*"};
    // Headers of a column that says in or out for each line; direction() reads the cells beneath.
    // "Debit/Credit" is found here through its slash entry, but its two words also rank 0 under
    // debit and under credit, so a rank in those lists does not rule out a direction column.
    static const Table direction{"direction",
                                 "sign",
                                 "richting",
                                 "richtung",
                                 "sentido",
                                 "riktning",
                                 "retning",
                                 "suunta",
                                 "kryptis",
                                 "virziens",
                                 "suund",
                                 "kennzeichen",
                                 "sens",
                                 "segno",
                                 "signo",
                                 "sinal",
                                 "tecken",
                                 "fortegn",
                                 "etumerkki",
                                 "=d/c",
                                 "=dr/cr",
                                 "=s/h",
                                 "=d/k",
                                 "=+/-",
                                 "=cd",
                                 "=dc",
                                 "=dk",
                                 "debit/credit",
                                 "credit/debit",
                                 "af bij",
                                 "af/bij",
                                 "soll/haben",
                                 "dare/avere",
                                 "debe/haber",
                                 "cargo/abono",
                                 "debito/credito",
                                 "debet/kredit",
                                 "debetas/kreditas",
                                 "debets/kredits",
                                 "deebet/kreedit"};
    static const Table balance{"balance",  "saldo",   "*saldo",  "kontostand", "solde",    "balans",  "likutis",
                               "atlikums", "jaak",    "balanse", "zustatek",   "egyenleg", "остаток", "баланс",
                               "сальдо",   "залишок", "салдо",   "υπολοιπο",   "bakiye",   "残高",    "*残高",
                               "余额",     "*余额",   "餘額",    "*餘額",      "잔액",     "*잔액"};
    // "Valuta" can head a currency or a value date, depending on the language. It ranks 3 here and
    // 3 in otherDate, so comparing the two ranks does not settle it.
    static const Table currency{"currency", "ccy",    "=cur",   "valuta",   "wahrung", "devise",  "monnaie",
                                "divisa",   "moneda", "moeda",  "valuutta", "valiuta", "valuuta", "mynt",
                                "waehrung", "mena",   "waluta", "penznem",  "валюта",  "νομισμα", "doviz",
                                "币种",     "幣別",   "通貨",   "통화"};
    // Shares words with partAmount, and its headers tend to hold an amount word too: "Original
    // amount" ranks 0 here, 17 under partAmount and 0 under amount.
    static const Table foreign{"original",   "foreign", "original*", "ursprung*", "fremd*", "exchange",    "converted",
                               "conversion", "origine", "originale", "origen",    "origem", "alkuperainen"};
    static const Table status{"status", "state",  "estado",  "statut", "stato",   "etat",
                              "tila",   "busena", "statuss", "olek",   "zustand", "tilstand"};
    switch (column) {
    case Column::date:
        return date;
    case Column::movingDate:
        return moving;
    case Column::otherDate:
        return otherDate;
    case Column::description:
        return description;
    case Column::holder:
        return holder;
    case Column::amount:
        return amount;
    case Column::net:
        return net;
    case Column::gross:
        return gross;
    case Column::partAmount:
        return partAmount;
    case Column::fee:
        return fee;
    case Column::debit:
        return debit;
    case Column::credit:
        return credit;
    case Column::direction:
        return direction;
    case Column::balance:
        return balance;
    case Column::currency:
        return currency;
    case Column::foreign:
        return foreign;
    case Column::status:
        return status;
    }
    // Reached only for a value that none of the cases names, since each case returns. The function
    // has to give back a reference to some table, and that is the date list.
    return date;
}

// The phrase is kept folded, so it can be compared directly with a folded cell. The word is the
// answer handed out for it, and summary() fills in the rest of that answer for the cell at hand.
struct SummaryEntry {
    std::string phrase;
    SummaryWord word;
};

// Builds the full list of phrases once for summary(). Both the folding and the order of the result
// matter: summary() takes the first phrase that fits, so a phrase that begins with another one has
// to come before it.
std::vector<SummaryEntry> summaryTable() {
    // The flag marks words that say little on their own, such as "balance", "total" or "stan
    // konta", as against phrases that name their row, such as "closing balance". Nothing here acts
    // on it; it travels with the answer to the caller.
    const auto add = [](std::vector<SummaryEntry>& to, Summary kind, bool bare,
                        std::initializer_list<const char*> phrases) {
        for (const char* phrase : phrases) to.push_back({folded(phrase), {kind, bare}});
    };
    std::vector<SummaryEntry> entries;
    add(entries, Summary::opening, false,
        {"opening balance",
         "balance brought forward",
         "brought forward",
         "previous balance",
         "start balance",
         "starting balance",
         "beginsaldo",
         "begin saldo",
         "saldo begin",
         "oud saldo",
         "vorig saldo",
         "anfangssaldo",
         "anfangsbestand",
         "alter kontostand",
         "alter saldo",
         "saldo alt",
         "solde initial",
         "solde de départ",
         "ancien solde",
         "solde précédent",
         "solde début",
         "saldo iniziale",
         "saldo precedente",
         "saldo inicial",
         "saldo anterior",
         "ingående saldo",
         "ingående balans",
         "primosaldo",
         "primo saldo",
         "indgående saldo",
         "inngående saldo",
         "alkusaldo",
         "pradinis likutis",
         "likutis pradžiai",
         "sākuma atlikums",
         "sākotnējais atlikums",
         "algsaldo",
         "alguse saldo",
         "saldo początkowe",
         "saldo poczatkowe",
         "počáteční zůstatek",
         "počiatočný zostatok",
         "nyitó egyenleg",
         "sold inițial",
         "sold initial",
         "početno stanje",
         "входящий остаток",
         "остаток на начало",
         "входящее сальдо",
         "сальдо на начало",
         "вхідний залишок",
         "залишок на початок",
         "начално салдо",
         "αρχικό υπόλοιπο",
         "υπόλοιπο έναρξης",
         "devir bakiye",
         "önceki bakiye",
         "açılış bakiyesi",
         "前月繰越",
         "期初余额",
         "이월잔액"});
    add(entries, Summary::closing, false, {"closing balance",    "balance carried forward",
                                           "carried forward",    "new balance",
                                           "end balance",        "ending balance",
                                           "final balance",      "eindsaldo",
                                           "saldo eind",         "nieuw saldo",
                                           "endsaldo",           "neuer kontostand",
                                           "neuer saldo",        "schlusssaldo",
                                           "saldo neu",          "solde final",
                                           "nouveau solde",      "solde de clôture",
                                           "solde fin",          "saldo finale",
                                           "saldo final",        "saldo de cierre",
                                           "saldo cierre",       "utgående saldo",
                                           "utgående balans",    "ultimosaldo",
                                           "ultimo saldo",       "udgående saldo",
                                           "loppusaldo",         "galutinis likutis",
                                           "likutis pabaigai",   "beigu atlikums",
                                           "noslēguma atlikums", "lõppsaldo",
                                           "saldo końcowe",      "saldo koncowe",
                                           "konečný zůstatek",   "konečný zostatok",
                                           "záró egyenleg",      "sold final",
                                           "završno stanje",     "исходящий остаток",
                                           "остаток на конец",   "исходящее сальдо",
                                           "сальдо на конец",    "вихідний залишок",
                                           "залишок на кінець",  "крайно салдо",
                                           "τελικό υπόλοιπο",    "kapanış bakiyesi",
                                           "dönem sonu bakiye",  "期末余额",
                                           "statement balance",  "closing statement balance"});
    add(entries, Summary::moneyOut, false,
        {"total debit",     "total debits", "debit total",          "debit turnover",   "total withdrawals",
         "total paid out",  "totaal af",    "totaal debet",         "debetomzet",       "summe soll",
         "umsatz soll",     "soll umsatz",  "summe lastschriften",  "total des débits", "totale dare",
         "totale addebiti", "total cargos", "total debe",           "total débitos",    "summa uttag",
         "debet i alt",     "sum debet",    "veloitukset yhteensä", "debeto apyvarta",  "debeta apgrozījums",
         "deebetkäive",     "deebeti käive"});
    add(entries, Summary::moneyIn, false,
        {"total credit",     "total credits", "credit total",        "credit turnover",   "total deposits",
         "total paid in",    "totaal bij",    "totaal credit",       "creditomzet",       "summe haben",
         "umsatz haben",     "haben umsatz",  "summe gutschriften",  "total des crédits", "totale avere",
         "totale accrediti", "total abonos",  "total haber",         "total créditos",    "summa insättningar",
         "kredit i alt",     "sum kredit",    "hyvitykset yhteensä", "kredito apyvarta",  "kredīta apgrozījums",
         "kreeditkäive",     "kreediti käive"});
    add(entries, Summary::total, false,
        {"turnover",
         "insgesamt",
         "totaux",
         "total des opérations",
         "totale movimenti",
         "total movimientos",
         "total movimentos",
         "omsättning",
         "omsætning",
         "i alt",
         "omsetning",
         "yhteensä",
         "apyvarta",
         "iš viso",
         "apgrozījums",
         "käive",
         "kokku",
         "обороты",
         "итого",
         "всего",
         "разом",
         "σύνολο",
         "toplam",
         "obroty",
         "obraty",
         "forgalom",
         "合計",
         "合计",
         "총계"});
    // From here on the words are bare ones. Many are also the beginning of a phrase above, as
    // "solde" is of "solde final", and only the sort below keeps them from winning over it.
    add(entries, Summary::balance, true,
        {"balance", "saldo", "solde", "kontostand", "likutis", "atlikums", "jääk", "balans", "balanse"});
    add(entries, Summary::total, true,
        {"total", "totals", "sum", "summa", "somme", "totaal", "totale", "summe", "gesamt", "kopā", "suma", "umsatz",
         "umsätze", "omzet"});
    add(entries, Summary::balance, true,
        {"остаток", "сальдо", "баланс", "залишок", "салдо", "υπόλοιπο", "bakiye", "zůstatek", "zostatok", "egyenleg",
         "stan konta", "残高", "余额", "잔액"});
    // The longest phrase that fits wins: "total debit" before "total".
    std::stable_sort(entries.begin(), entries.end(),
                     [](const SummaryEntry& a, const SummaryEntry& b) { return a.phrase.size() > b.phrase.size(); });
    // Length is counted in bytes, which is enough: the order matters only where one phrase begins
    // another, and then the longer one has more bytes in whatever script. For the cell "Solde
    // final 31.03.", "solde final" with 11 bytes is tried before "solde" with 5, so the answer is
    // closing and not balance. Phrases of equal length keep the order in which they were added.
    return entries;
}

} // namespace

// Gives the form in which words are compared: outer blanks gone, case folded, accents dropped, a
// few special letters spelled out. " Booking Date " becomes "booking date", "Währung" becomes
// "wahrung". Inner blanks and signs stay, so list entries with a blank need exactly that blank in
// the cell. Empty or blank text gives an empty string.
std::string folded(std::string_view text) {
    // Most cells are ASCII, folded without a copy into UTF-16.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        const auto blank = [](char c) {
            return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
        };
        // Both loops stop where start and end meet, so a cell of blanks only leaves an empty range
        // and an empty result.
        std::size_t start = 0, end = text.size();
        while (start < end && blank(text[start])) ++start;
        while (end > start && blank(text[end - 1])) --end;
        std::string out(text.substr(start, end - start));
        // The cast to unsigned char is the form std::tolower asks for, as a negative char would be
        // undefined there. ASCII has no accents to drop, so lower case is all that is left to do.
        for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return out;
    }
    UErrorCode status = U_ZERO_ERROR;
    // The instance is ICU's own shared one and must not be deleted. Should fetching it or
    // normalizing fail, the text is used with its case folded but undecomposed: accented letters
    // then keep their accents, and nothing is thrown.
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    UText16 input = trimmed(u16(text));
    // Comes before the lookup in plainLetters(), which knows small letters only. It can also
    // lengthen the text: the Turkish "İ" folds to "i" and a combining dot, and the loop below
    // drops that dot.
    input.foldCase(U_FOLD_CASE_DEFAULT);
    const UText16 decomposed = U_SUCCESS(status) ? nfd->normalize(input, status) : input;
    const UText16& from = U_SUCCESS(status) ? decomposed : input;
    UText16 out;
    // Steps by whole code points, since a character outside the basic plane takes two UTF-16 units
    // and would be torn apart by stepping one unit at a time.
    for (int32_t i = 0; i < from.length(); i = from.moveIndex32(i, 1)) {
        const UChar32 c = from.char32At(i);
        // After decomposition an accent is a character of its own, so leaving it out turns "é"
        // into "e". The same step applies beyond Latin script: Cyrillic "й" becomes "и" and
        // Japanese "ご" becomes "こ". List entries lose the same marks, so they still meet.
        if (u_charType(c) == U_NON_SPACING_MARK) continue;
        if (const auto plain = plainLetters().find(c); plain != plainLetters().end())
            out.append(UText16::fromUTF8(plain->second));
        else
            out.append(c);
    }
    return utf8(out);
}

// Prepares a header for rank(), so that the folding and cutting are done once and not for each
// column asked. "Amount (EUR)" gives the text "amount (eur)" and the words "amount" and "eur". The
// words are cut from the folded text, as the entries they are compared with are folded too.
HeaderCell headerCell(std::string_view cell) {
    HeaderCell header{folded(cell), {}};
    for (const UText16& word : runsOf(u16(header.text), isWordChar)) header.words.push_back(utf8(word));
    return header;
}

// Returns the position of the first entry that fits, or nullopt if none does. Position 0 is a hit
// like the others, so callers must test whether there is a value and not whether it is zero. A
// lower number means an earlier entry of the same list; numbers from different lists have no
// common scale. An empty header fits no entry.
std::optional<std::size_t> rank(const HeaderCell& cell, Column column) {
    const std::vector<std::string>& entries = table(column).entries;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (matches(cell, entries[i])) return i;
    return std::nullopt;
}

// Reads a cell of a direction column. The full folded cell has to equal an entry, which is what
// allows single letters and signs here: "D", "S" and "-" mean out, "C", "H" and "+" mean in. The
// entries are compared as they stand, without matches(), so "=" and "*" would have no special
// meaning in these lists. An empty or unknown cell gives nullopt and not a default side. No entry
// is in both lists, and none may be, as out is looked up first.
std::optional<Direction> direction(std::string_view cell) {
    static const Table out{"debit",   "debits",     "dr",         "d",        "dbit",      "db",     "debet",
                           "debetas", "debets",     "deebet",     "débito",   "debe",      "dare",   "cargo",
                           "soll",    "s",          "af",         "uit",      "out",       "ut",     "uttag",
                           "-",       "débit",      "withdrawal", "charge",   "addebito",  "uscita", "salida",
                           "saída",   "udbetaling", "veloitus",   "išlaidos", "väljaminek"};
    static const Table in{"credit",      "credits", "cr",      "c",         "crdt",      "kredit",     "kreditas",
                          "kredīts",     "kreedit", "crédito", "haber",     "avere",     "a",          "abono",
                          "haben",       "h",       "bij",     "in",        "inn",       "insättning", "+",
                          "k",           "crédit",  "deposit", "accredito", "entrata",   "ingreso",    "entrada",
                          "indbetaling", "hyvitys", "pajamos", "ienākumi",  "sissetulek"};
    const std::string text = folded(cell);
    if (text.empty()) return std::nullopt;
    if (std::find(out.entries.begin(), out.entries.end(), text) != out.entries.end()) return Direction::out;
    if (std::find(in.entries.begin(), in.entries.end(), text) != in.entries.end()) return Direction::in;
    return std::nullopt;
}

// Tells whether a cell begins with a summary phrase and which kind it is. The cheap tests come
// first, so that most amounts and dates are turned away before anything is folded: in "-12.50" the
// sign is skipped, and no phrase begins with "1".
std::optional<SummaryWord> summary(std::string_view cell) {
    // By first byte, so that a cell is held against the few phrases that can begin it.
    static const std::array<std::vector<SummaryEntry>, 256> byFirst = [] {
        // Entries are moved over in the order of the sorted list, so each group still has its
        // longest phrases first, which the loop below relies on.
        std::array<std::vector<SummaryEntry>, 256> out;
        for (SummaryEntry& entry : summaryTable())
            out[static_cast<unsigned char>(entry.phrase[0])].push_back(std::move(entry));
        return out;
    }();
    // Asked of every cell of every row: a cell no phrase can begin is passed over before it is folded,
    // and only as much of it is folded as the longest phrase needs.
    // The words may follow marks: "|SALDO FINALE", "** Closing balance".
    std::size_t start = 0;
    // Only ASCII marks are skipped. A byte of 0x80 or more may begin a letter, as in "Önceki
    // bakiye", and therefore ends the skipping.
    while (start < cell.size() && static_cast<unsigned char>(cell[start]) < 0x80 &&
           !std::isalnum(static_cast<unsigned char>(cell[start])))
        ++start;
    if (start == cell.size()) return std::nullopt;
    const auto first = static_cast<unsigned char>(cell[start]);
    // The shortcut holds for ASCII alone. Folding can change the first byte of other letters:
    // "Önceki" begins with a byte above 0x7F but is filed under "o", so such cells go on to be
    // folded.
    if (first < 0x80 && byFirst[static_cast<unsigned char>(std::tolower(first))].empty()) return std::nullopt;
    // Counts 64 bytes of the raw cell, not characters. The listed phrases fit well within that
    // even in Cyrillic or Greek at two bytes a letter; a phrase that needed more could not be
    // found, so a longer one would call for a larger limit here and in the test of whole below.
    const std::string text = folded(cell.substr(start, 64));
    if (text.empty()) return std::nullopt;
    // Uses the first byte of the folded text, as the groups were formed from folded phrases. The
    // first phrase that passes both tests is the answer.
    for (const SummaryEntry& entry : byFirst[static_cast<unsigned char>(text[0])]) {
        if (!text.starts_with(entry.phrase)) continue;
        // The phrase ends the cell or is followed by what is no letter: "Saldo iniziale al 01.03.".
        SummaryWord word = entry.word;
        const UText16 rest = u16(std::string_view(text).substr(entry.phrase.size()));
        // Keeps a phrase from fitting the front of a longer word: "Summary" begins with "summa"
        // and "sum", but a letter follows each, so it is no summary. The search goes on instead of
        // giving up, as a shorter phrase may still fit: in "Total debitor" the phrase "total
        // debit" fails on the "o", and "total" is then found, followed by a blank.
        if (!rest.isEmpty() && isLetterChar(rest.char32At(0))) continue;
        // True when the cell says nothing in words beyond the phrase. "Closing balance: 120.50" is
        // whole, as only signs and digits follow; "Saldo iniziale al 01.03." is not, because of
        // "al". The length is tested too, since letters past the 64 bytes were cut off and would
        // go unseen in the rest.
        word.whole = cell.size() - start <= 64 && !hasLetter(rest);
        return word;
    }
    return std::nullopt;
}

// The words for months are not kept in a list here. The word is handed on as given, without
// folding.
std::optional<int> month(std::string_view word) { return DayReading::bankMonth(word); }

// True only if the full folded cell equals one of the phrases: "Pending" and "À venir" do,
// "Pending since Monday" does not. An empty or unknown cell gives false, so false means that none
// of these phrases was found and not that the line is known to be booked. Each wording a bank uses
// needs its own entry, as neither word endings nor parts of a cell are considered.
bool notBooked(std::string_view cell) {
    static const Table words{"pending",
                             "pending approval",
                             "not approved",
                             "unapproved",
                             "authorised",
                             "authorized",
                             "authorisation",
                             "authorization",
                             "on hold",
                             "hold",
                             "not booked",
                             "unbooked",
                             "unposted",
                             "reserved",
                             "reservation",
                             "declined",
                             "rejected",
                             "failed",
                             "cancelled",
                             "canceled",
                             "in behandeling",
                             "nog niet verwerkt",
                             "gereserveerd",
                             "geweigerd",
                             "vorgemerkt",
                             "vormerkung",
                             "ausstehend",
                             "nicht gebucht",
                             "in bearbeitung",
                             "abgelehnt",
                             "en attente",
                             "en cours",
                             "à venir",
                             "non comptabilisé",
                             "refusé",
                             "in sospeso",
                             "in attesa",
                             "non contabilizzato",
                             "rifiutato",
                             "pendiente",
                             "retenido",
                             "no contabilizado",
                             "rechazado",
                             "pendente",
                             "não contabilizado",
                             "cativo",
                             "recusado",
                             "väntande",
                             "reserverad",
                             "ej bokförd",
                             "avvisad",
                             "afventer",
                             "reserveret",
                             "ikke bogført",
                             "afvist",
                             "venter",
                             "reservert",
                             "ikke bokført",
                             "avvist",
                             "odottaa",
                             "varaus",
                             "katevaraus",
                             "kirjaamaton",
                             "hylätty",
                             "laukiama",
                             "rezervuota",
                             "neįvykdyta",
                             "atmesta",
                             "gaida",
                             "rezervēts",
                             "noraidīts",
                             "ootel",
                             "broneeritud",
                             "kinnitamata",
                             "tagasi lükatud"};
    const std::string text = folded(cell);
    return !text.empty() && std::find(words.entries.begin(), words.entries.end(), text) != words.entries.end();
}

} // namespace qor::BankWords
