#include "cards/PrintedType.h"

#include "base/DocumentKind.h"
#include "base/Regex.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace qor::PrintedType {

namespace {

// A kind word followed by one of these is a field's label ("invoice date:", "Rechnungsbetrag" is
// one word already), not a title.
const char* const fieldLabel = R"((?:\s+(?:number|no\b|date|total|amount|details|to\b|from\b|nummer|datum|betrag|)"
                               R"(an\b|von\b|num[ée]ro|montant|n[úu]mero|fecha|data\b|importe|totale|bedrag)|:))";

// The document's own number after its kind: "#1042", "INV-1042", "Nr. 2024-17", "n° 17/2026",
// "n.º FT 2026/118" (a series' letters before it).
const char* const documentNumber =
    R"((?:\s*(?:#|no\.?|nr\.?|n\.?[°º]\.?|n\.|n[úu]m\.)?\s*(?:\p{L}{1,4}\s+)?[\w/-]*\d[\w/.-]*)?)";

// What a heading may print after its kind's words and number, and nothing else: a year, a period
// or a day ("2024", "März 2025", "du 01/03/2025 au 31/03/2025"), a remark in brackets
// ("(Jahresabrechnung)"). A word of a sentence ("explained", "folgt") makes it no heading.
const char* const headingTail =
    R"((?:[\s,:–—/-]+(?:\([^()\n]{1,40}\)|\d[\d./:-]*|(?:for|from|to|of|vom|bis|f[üu]r|du|au|pour|de|period|)"
    R"(zeitraum|p[ée]riode|jan(?:uary|vier|uar)?|feb(?:ruary|ruar)?|f[ée]vr(?:ier)?|mar(?:ch)?|m[äa]rz|mars|)"
    R"(apr(?:il)?|avr(?:il)?|may|mai|june?|juni|juin|july?|juli|juil(?:let)?|aug(?:ust)?|ao[ûu]t|)"
    R"(sept?(?:ember|embre)?|oct(?:ober|obre)?|okt(?:ober)?|nov(?:ember|embre)?|dec(?:ember)?|dez(?:ember)?|)"
    R"(d[ée]c(?:embre)?)(?!\w)\.?))*)";

// A page's title stands among its first lines.
constexpr std::size_t headingLines = 8;

struct KindRow {
    DocumentKind kind;
    std::string heading;
};

// What a bill is for: a supply or a line, in English, German and French.
const char* const service = R"((?:electricity|electric|energy|gas|water|sewer|sewerage|(?:mobile|cell|home)\s+phone|)"
                            R"(phone|telephone|mobile|)"
                            R"(landline|internet|broadband|fibre|fiber|cable|tv|strom|erdgas|wasser|abwasser|)"
                            R"(fernw[äa]rme|energie|telefon|festnetz|mobilfunk|dsl|glasfaser|[ée]lectricit[ée]|gaz|)"
                            R"(eau|[ée]nergie|t[ée]l[ée]phone|box|t[ée]l[ée]vision)(?!\w))";

// Between two of a bill's services: "Box + Mobile", "Wasser und Abwasser", "d'électricité et de gaz".
const char* const serviceJoin =
    R"((?:\s*[+&,/]\s*|\s+(?:and|und|et)\s+)(?:(?:de\s+la|de\s+l['’]|de|d['’]|du|des)\s*)?)";

// One or more of a bill's services, joined.
std::string services() { return std::string(service) + "(?:" + serviceJoin + service + ")*"; }

// The kinds' words in English, German and French, and the plainest of Spanish, Italian, Dutch and
// Portuguese, the more particular before the plainer where one line could name both ("Facture
// d'électricité" is a bill before it is an invoice).
const std::vector<KindRow>& kindTable() {
    static const std::vector<KindRow> table = [] {
        const std::string services = PrintedType::services();
        // A bill's word with what it bills for after it ("Rechnung für Erdgas", "Facture Box + Mobile",
        // "Bill for water and sewer") or before it ("Gas and electricity bill").
        const std::string billed =
            R"((?:bill|invoice|rechnung|abrechnung|facture)\s+(?:(?:for|f[üu]r|[üu]ber|pour)\s+)?)"
            R"((?:(?:the|ihren?|de\s+la|de\s+l['’]|de|d['’]|du|des|la|le|l['’]|votre|vos)\s*)?)" +
            services + "|" + services + R"(\s+bill)";
        return std::vector<KindRow>{
            // A reminder of an unpaid invoice ("1. Mahnung", "Payment reminder", "Relance") is a letter
            // about that invoice, not another bill: filed as one, the debt would be counted twice.
            // A French bill's "Rappel de vos consommations" is no reminder.
            {DocumentKind::letter,
             R"((?:(?:(?:\d\.?|1st|2nd|3rd|first|second|final|last|erste|zweite|dritte|letzte)\s*)?)"
             R"((?:(?:payment|overdue)\s+)?reminder|(?:(?:\d\.?|erste|zweite|dritte|letzte)\s*)?mahnung|)"
             R"(zahlungs(?:erinnerung|aufforderung)|relance(?:\s+de\s+paiement)?|avis\s+de\s+relance|)"
             R"(rappel\s+(?:de\s+paiement|de\s+facture|d['’]\s*(?:impay[ée]s?|[ée]ch[ée]ance))|)"
             R"((?:1er|premier|2e|deuxi[èe]me|second|dernier)\s+rappel|sollecito(?:\s+di\s+pagamento)?|)"
             R"((?:betalings)?herinnering|aanmaning|recordatorio(?:\s+de\s+pago)?|requerimiento\s+de\s+pago|)"
             R"(lembrete\s+de\s+pagamento|aviso\s+de\s+cobran[çc]a|(?:betalnings)?p[åa]minnelse|)"
             R"(przypomnienie(?:\s+o\s+(?:p[łl]atno[śs]ci|zap[łl]acie))?|wezwanie\s+do\s+zap[łl]aty))"
             // "Zahlungserinnerung zur Rechnung Nr. 26-0412", "Reminder for invoice 1042".
             R"((?:\s+(?:zur|zu\s+(?:ihrer|unserer)|f[üu]r|for|of|on|regarding|concernant|pour|de\s+(?:la|notre|votre))\s+)"
             R"((?:rechnung|invoice|facture|factuur|fattura|factura|fatura)\b[^\n]*)?)"},
            {DocumentKind::utilityBill,
             R"((?:monthly\s+)?(?:utility|utilities)\s+bill|(?:strom|gas|wasser|energie|telefon|mobilfunk|handy|)"
             R"(internet|heizkosten|nebenkosten|fernw[äa]rme|dsl)(?:rechnung|abrechnung)|(?:jahres|verbrauchs)abrechnung|)"
             R"(facture\s+de\s+consommation|bolletta(?:\s+(?:della\s+|dell['’]\s*|del\s+)?(?:luce|gas|acqua|)"
             R"(energia(?:\s+elettrica)?|telefono|internet))?|energierekening|jaarafrekening|)"
             R"((?:factura|fatura|recibo)\s+d[eao]\s+(?:la\s+|l['’]\s*)?(?:luz|electricidad|eletricidade|gas|)"
             R"(g[áa]s|agua|[áa]gua|tel[ée]fono|telefone|internet)|(?:monthly\s+)?(?:)" +
                 billed + ")"},
            {DocumentKind::receipt,
             R"((?:(?:sales|payment|purchase|order|cash|rent|donation|deposit)\s+)?receipt|(?:miet|spenden)?quittung|)"
             R"(kassen(?:bon|beleg|zettel|quittung)|re[çc]u\s+(?:fiscal|de\s+(?:don|loyer))|)"
             R"(recibo\s+de\s+(?:alquiler|donaci[óo]n|renda|donativo)|)"
             R"(zahlungsbeleg|beleg|re[çc]u|ticket\s+(?:de\s+caisse|cb|client|de\s+compra)|quittance|recibo|)"
             R"(factura\s+simplificada|ricevuta(?:\s+fiscale)?|scontrino(?:\s+fiscale)?|kassabon|kwitantie|)"
             // What an Italian till heads its slip with by law.
             R"(documento\s+commerciale(?:\s+di\s+vendita(?:\s+o\s+prestazione)?)?|)"
             R"(tal[ãa]o(?:\s+de\s+compra)?|cupom\s+fiscal)"},
            // A pay stub by its own word: "Payslip", "Lohnabrechnung", "Bulletin de paie", "Lønseddel".
            {DocumentKind::payStub,
             R"((?:pay\s*slip|pay\s*stub|pay\s+advice|earnings\s+statement|salary\s+statement|)"
             R"((?:lohn|gehalts|entgelt|verdienst)abrechnung|bulletin\s+de\s+(?:paie|salaire)|fiche\s+de\s+paie|)"
             R"(n[óo]mina|recibo\s+de\s+(?:n[óo]mina|vencimento)|busta\s+paga|cedolino|loonstrook|salarisstrook|)"
             R"(l[øo]nseddel|l[öo]nespecifikation|palkkalaskelma|pasek\s+p[łl]acowy|v[ýy]platn[íi]\s+p[áa]ska))"},
            // A tax office's assessment, and an insurer's account of a claim it paid: each prints an
            // amount billed or payable, and neither is an invoice.
            {DocumentKind::taxDocument,
             R"((?:income\s+tax\s*[-–—:]?\s*)?notice\s+of\s+(?:tax\s+)?assessment|tax\s+assessment|)"
             R"((?:einkommen)?steuerbescheid|avis\s+d['’]\s*imp[ôo]t(?:\s+sur\s+le\s+revenu)?)"},
            {DocumentKind::insurance,
             R"(explanation\s+of\s+benefits|d[ée]compte\s+de\s+(?:remboursements?|prestations))"},
            {DocumentKind::invoice,
             R"((?:(?:tax|sales|commercial|vat)\s+)?invoice|rechnung|facture|factura|fattura|factuur|fatura|)"
             R"(faktura|fakturaen|rachunek|regning|lasku)"},
            {DocumentKind::quote,
             R"(estimate|quote|quotation|angebot|kostenvoranschlag|devis|presupuesto|preventivo|offerte|or[çc]amento)"},
            // "Relevé de votre carte de crédit", "Abrechnung Ihrer Kreditkarte".
            {DocumentKind::cardStatement,
             R"((?:(?:credit|store|charge)\s+)?card\s+statement|(?:kredit)?karten(?:abrechnung|auszug)|)"
             R"(abrechnung\s+(?:ihrer\s+)?kreditkarte|(?:creditcard|kaart)overzicht|overzicht\s+(?:uw\s+)?creditcard|)"
             R"(relev[ée]\s+(?:des\s+op[ée]rations\s+)?(?:de\s+|d['’]\s*)(?:(?:votre|vos)\s+)?cartes?)"
             R"((?:\s+(?:bancaire|de\s+cr[ée]dit))?)"},
            {DocumentKind::bankStatement,
             R"((?:bank|(?:checking|savings|current)\s+account)\s+statement|kontoauszug|)"
             R"(relev[ée]\s+(?:de\s+(?:votre\s+)?compte(?:\s+(?:courant|ch[èe]ques?|d['’]\s*[ée]pargne))?|bancaire)|)"
             R"(extrait\s+de\s+compte|extracto\s+(?:bancario|de\s+(?:la\s+)?cuenta)|estratto\s+conto|)"
             R"((?:rekening|bank)afschrift|extrato\s+(?:banc[áa]rio|de\s+conta))"},
            {DocumentKind::investmentStatement,
             R"((?:investment|portfolio|brokerage)\s+statement|depotauszug|relev[ée]\s+de\s+(?:portefeuille|titres))"},
            {DocumentKind::accountStatement,
             R"(statement\s+of\s+account|(?:account\s+|monthly\s+)?statement|konto[üu]bersicht|relev[ée])"},
            {DocumentKind::other, R"(credit\s+(?:note|memo)|gutschrift|note\s+de\s+cr[ée]dit|avoir|)"
                                  R"(nota\s+(?:de|di)\s+(?:cr[ée]dito|credito)|factura\s+rectificativa|creditnota)"},
            {DocumentKind::letter, R"(letter|brief|lettre)"},
        };
    }();
    return table;
}

// Per kind: the heading form after "#" marks, and the whole-line form.
struct KindPatterns {
    std::unique_ptr<Regex> marked;
    std::unique_ptr<Regex> whole;
};

const std::vector<KindPatterns>& kindPatterns() {
    static const std::vector<KindPatterns> patterns = [] {
        std::vector<KindPatterns> built;
        for (const KindRow& row : kindTable()) {
            // "Votre facture d'électricité", "Ihre Stromrechnung": a possessive before the kind's words.
            const std::string heading =
                std::string("(?:(?:your|votre|vos|ihre?)\\s+)?(?:") + row.heading + ")" + documentNumber;
            const std::string marked = "^(?:" + heading + ")(?!\\w)(?!" + fieldLabel + ")";
            const std::string whole = "^(?:" + heading + ")" + headingTail + "$";
            built.push_back({std::make_unique<Regex>(marked.c_str()), std::make_unique<Regex>(whole.c_str())});
        }
        return built;
    }();
    return patterns;
}

bool isLineBreak(UChar32 c) {
    return c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isHorizontalSpace(UChar32 c) { return c == '\t' || u_charType(c) == U_SPACE_SEPARATOR; }

// Blanks, and the emphasis a transcript writes around a title ("**Rechnung**").
bool isHeadingDecoration(UChar32 c) { return isHorizontalSpace(c) || c == '*' || c == '_'; }

UText16 trimmedBy(const UText16& line, bool (*drop)(UChar32)) {
    int32_t start = 0, end = line.length();
    while (start < end && drop(line.char32At(start))) start = line.moveIndex32(start, 1);
    while (end > start && drop(line.char32At(line.moveIndex32(end, -1)))) end = line.moveIndex32(end, -1);
    return slice(line, start, end);
}

std::vector<UText16> lines(std::string_view text) {
    std::vector<UText16> out;
    for (const UText16& piece : runsOf(lowered(u16(text)), [](UChar32 c) { return !isLineBreak(c); })) {
        UText16 line = trimmedBy(piece, isHeadingDecoration);
        if (!line.isEmpty()) out.push_back(line);
    }
    return out;
}

UText16 joinedLines(const std::vector<UText16>& all) {
    UText16 joined;
    for (std::size_t i = 0; i < all.size(); ++i) joined.append(i ? u"\n" : u"").append(all[i]);
    return joined;
}

bool lineNamesKind(const UText16& line, const KindPatterns& patterns) {
    if (!line.startsWith(u"#")) return patterns.whole->contains(line);
    int32_t marks = 0;
    while (marks < line.length() && line.charAt(marks) == u'#') ++marks;
    return patterns.marked->contains(trimmedBy(slice(line, marks), isHeadingDecoration));
}

// A head line's cells, where a text layer parts what the page sets side by side with a tab
// ("Westmere Water<tab>Your water bill"): each a heading of its own, marked as the line is.
std::vector<UText16> cellsOf(const UText16& line) {
    std::vector<UText16> cells;
    if (line.indexOf(u'\t') < 0) return cells;
    int32_t marks = 0;
    while (marks < line.length() && line.charAt(marks) == u'#') ++marks;
    const UText16 mark = slice(line, 0, marks);
    for (const UText16& piece : runsOf(slice(line, marks), [](UChar32 c) { return c != '\t'; })) {
        const UText16 cell = trimmedBy(piece, isHeadingDecoration);
        if (!cell.isEmpty()) cells.push_back(UText16(mark).append(marks ? u" " : u"").append(cell));
    }
    return cells;
}

bool headNamesKind(const UText16& line, const KindPatterns& patterns) {
    if (lineNamesKind(line, patterns)) return true;
    return std::ranges::any_of(cellsOf(line), [&](const UText16& cell) { return lineNamesKind(cell, patterns); });
}

bool saysPaid(const std::vector<UText16>& all, const UText16& joined) {
    static const Regex paidFacts(R"(amount paid|paid on (?:[a-z]+ )?\d|payment received|paid in full|)"
                                 R"(bezahlt am \d|betrag (?:dankend )?erhalten|zahlung erhalten|pay[ée]e? le \d|)"
                                 R"(paiement re[çc]u)");
    // "Paid by card", "Bezahlt mit Mastercard", "Pagado con tarjeta", "Betaald met pin".
    static const Regex paidWith(
        R"(\b(?:paid|bezahlt|beglichen|pagad[oa]|pagat[oa]|betaald)\s+(?:(?:by|in|with|mit|per|con|met|com)\s+)?)"
        R"((?:(?:einer|der|la|de)\s+)?(?:cash|check|cheque|card|visa|amex|mastercard|maestro|(?:kredit|ec-)?karte|)"
        R"(girocard|bar\b|tarjeta|efectivo|carta|contanti|bancomat|pin\b|creditcard|kaart|contant|cart[ãa]o|dinheiro))");
    // A counter's payment lines: the card or cash that paid, the change given back; a card's name
    // alone on its line, as a till prints the means it was paid by.
    static const Regex paidAtCounter(
        R"(^(?:pay[ée]e? (?:par carte|en esp[èe]ces|par ch[èe]que)|r[üu]ckgeld\b|wechselgeld\b|rendu\b|)"
        R"((?:card|contactless|cash) payment\b.*\d|(?:bar|cash|esp[èe]ces|cb|visa|mastercard|girocard|ec-karte)\b[^\p{L}]*\d|)"
        R"((?:girocard|ec-karte|kartenzahlung|cb|carte\s+bancaire|visa|mastercard|maestro|amex|contactless|kontaktlos|)"
        R"(sans\s+contact)(?:\s*[*x•]+\s*\d{4})?$))");
    for (const UText16& line : all)
        if (line == u"paid" || line == u"# paid" || line == u"bezahlt" || line == u"payé" || line == u"payée" ||
            line == u"acquittée" || paidAtCounter.contains(line))
            return true;
    return paidFacts.contains(joined) || paidWith.contains(joined);
}

bool showsAmountDue(const UText16& joined) {
    static const Regex amountDue(
        R"((?:(?:amount|balance|total)\s+due|zu\s+zahlen|offener\s+betrag|restbetrag|)"
        R"(montant\s+d[uû]|reste\s+[àa]\s+payer|net\s+[àa]\s+payer|(?:importe|valor|total)\s+a\s+pagar|)"
        R"(da\s+pagare|te\s+betalen)\b[^0-9\n]*([0-9][0-9,.]*))");
    for (const RegexMatch& match : amountDue.matches(joined)) {
        const UText16 amount = match.text(joined, 1);
        for (int32_t i = 0; i < amount.length(); ++i)
            if (amount.charAt(i) >= u'1' && amount.charAt(i) <= u'9') return true;
    }
    return false;
}

// A page that asks for money, by an amount due or a total it prints, is no mere letter.
bool asksPayment(const std::vector<UText16>& all, const UText16& joined) {
    static const Regex totalLine(
        R"(^(?:grand\s+|montant\s+|importe\s+|valor\s+)?(?:totale?|totaal|summe|gesamt\w*|endbetrag)\b.*\d)");
    if (showsAmountDue(joined)) return true;
    for (const UText16& line : all)
        if (totalLine.contains(line)) return true;
    return false;
}

// A greeting to the reader, in the languages the library reads, on a short line of its own.
bool isGreeting(const UText16& line) {
    static const Regex greeting(R"(^(?:dear|hello)\s+\p{L}|^sehr\s+geehrte[rns]?\b|^liebe[rs]?\s+\p{L}|)"
                                R"(^guten\s+tag\b|^(?:madame|monsieur|mesdames|messieurs)\b|^ch[èe]re?s?\s+\p{L}|)"
                                R"(^bonjour\b|^(?:estimad[oa]s?|querid[oa]s?|prezad[oa]s?|exm[oa]s?\.?|)"
                                R"(gentil[ei]|egregi[oa]|geachte|beste(?!\s+gr)|k[æa]e?re|hej|b[äa]sta|szanown[ayi]|)"
                                R"(drog[ia])\s+\p{L})");
    constexpr int32_t longestGreeting = 60;
    return line.length() <= longestGreeting && greeting.contains(line);
}

// A letter opens with a greeting to its reader near the top, or closes with a sender's regards on
// a short line of their own (recognition loses the "æ" of "Kære" but seldom a whole closing).
bool greetsItsReader(const std::vector<UText16>& all) {
    static const Regex closing(
        R"(^(?:yours\s+(?:sincerely|faithfully|truly)|(?:kind|best|warm)\s+regards|)"
        R"(mit\s+freundlichen\s+gr(?:ü|ue?)(?:ß|ss)en|freundliche\s+gr(?:ü|ue?)(?:ß|ss)e|cordialement|)"
        R"(veuillez\s+agr[ée]er\b.*|(?:med\s+)?venlig\s+hilsen|(?:med\s+)?v[äa]nliga\s+h[äa]lsningar|)"
        R"((?:med\s+)?vennlig\s+hilsen|z\s+powa[żz]aniem|s\s+(?:p[řr][áa]telsk[ýy]m\s+)?pozdravem|)"
        R"(atentamente|(?:cordiali|distinti)\s+saluti|met\s+vriendelijke\s+groet(?:en)?|atenciosamente|)"
        R"(com\s+os\s+melhores\s+cumprimentos)[\s,.!]*$)");
    constexpr std::size_t greetingLines = 40;
    constexpr int32_t longestClosing = 60;
    for (std::size_t i = 0; i < all.size() && i < greetingLines; ++i)
        if (isGreeting(all[i])) return true;
    return std::ranges::any_of(
        all, [](const UText16& line) { return line.length() <= longestClosing && closing.contains(line); });
}

// A heading that names only what a bill is for ("Broadband and landline", "Strom und Gas"), or a
// supplier's name that ends with it ("Kestrel Mobile", "Westmere Water"), over the period it bills:
// a supplier's bill. A trade's letterhead names its work alike ("Gas und Wasser") but bills no
// period of supply.
bool headedByServices(const std::vector<UText16>& all) {
    static const Regex heading(
        ("^(?:(?:your|votre|vos|ihre?)\\s+)?(?:" + services() + ")" + headingTail + "$").c_str());
    static const Regex supplier(("^#*\\s*\\p{L}[\\p{L}'’&.-]*\\s+(?:" + services() + ")$").c_str());
    static const Regex period(R"(^(?:(?:billing|bill|service)\s+)?period\b.*\d|)"
                              R"(^(?:abrechnungs|verbrauchs)?zeitraum\b.*\d|^p[ée]riode\b.*\d)");
    bool headed = !all.empty() && supplier.contains(all[0]);
    for (std::size_t i = 0; i < all.size() && i < headingLines && !headed; ++i) headed = heading.contains(all[i]);
    return headed && std::ranges::any_of(all, [](const UText16& line) { return period.contains(line); });
}

// A card account's minimum payment, in the languages the library reads.
const char* const minimumPayment =
    R"((?:\bminimum\s+(?:payment|amount)|\bmindest(?:betrag|zahlung|rate)|(?:paiement|remboursement|montant|)"
    R"(versement)\s+minim(?:um|al)|\bminimum\s+[àa]\s+(?:payer|r[ée]gler)|\bminima(?:al|le)\s+te\s+betalen|)"
    R"(\bminimumbedrag|\b(?:pago|importe)\s+m[íi]nimo|\b(?:pagamento|importo|rata)\s+minim[oa]))";

// A card account's figures, each on a line with its amount: a minimum payment, beside a credit limit
// or a new balance. No bill, invoice or receipt prints a minimum to pay.
bool printsCardAccount(const std::vector<UText16>& all) {
    static const Regex minimum((std::string(minimumPayment) + R"(.*\d)").c_str());
    static const Regex standing(R"((?:\bcredit\s+(?:limit|line)|\bavailable\s+credit|(?:kredit|karten|verf[üu]gungs))"
                                R"((?:rahmen|limit)|\bplafond|limite\s+de\s+cr[ée]dit|(?:cr[ée]dit|r[ée]serve)\s+)"
                                R"(disponible|(?:\bnew|\bstatement|\bclosing)\s+balance|\bneuer\s+saldo|\bsaldo\s+neu|)"
                                R"(nouveau\s+solde|\bnieuw\s+saldo|\b(?:bestedings|krediet)limiet|\bnuevo\s+saldo|)"
                                R"(l[íi]mite\s+de\s+cr[ée]dito|\bnuovo\s+saldo|\bnovo\s+saldo).*\d)");
    const auto any = [&](const Regex& pattern) {
        return std::ranges::any_of(all, [&](const UText16& line) { return pattern.contains(line); });
    };
    return any(minimum) && any(standing);
}

// A supply's meter read, with its figures: only the supplier's bill prints it. A meter's line may
// print its number before the reads ("Meter 88127 Previous read Dec 4: 04512"), or the reads as
// figures alone ("Meter 5530712 Previous 31,842 Current 32,718").
bool printsMeterReading(const std::vector<UText16>& all) {
    static const Regex meter(
        R"((?:\bmeter\s+(?:read(?:ing)?s?|number|no\b)|\bmeter\b.*\b(?:previous|present|current|last)\s+read|)"
        R"(\bmeter\b.*\b(?:previous|prior|last)\s+\d.*\b(?:present|current|new)\s+\d|)"
        R"(\bz[äa]hler(?:stand|st[äa]nde|nummer|-?nr\b)|)"
        R"(relev[ée]s?\s+(?:de|du|des)\s+compteurs?|\bindex\s+(?:de\s+compteur|relev[ée])|\bcompteur\s+n[°º]|)"
        R"(\blettur[ae]\s+(?:precedente|attuale|rilevata|stimata|effettiva|(?:del\s+)?contatore)|)"
        R"(\blectura\s+(?:anterior|actual|del\s+contador)|\bleitura\s+(?:anterior|atual|do\s+contador)|)"
        R"(\bmeterstand|\bm[åa]ler(?:afl[æa]sning|stand)|\bm[äa]tarst[äa]llning).*\d)");
    return std::ranges::any_of(all, [](const UText16& line) { return meter.contains(line); });
}

// A till's slip: the day and the time of the sale on one line at its head, and a total, with no
// term, due day or bank account for a later payment. An invoice asks to be paid later; a sale
// timed at the counter was paid there.
bool soldAtCounter(const std::vector<UText16>& all, const UText16& joined) {
    static const Regex timedSale(
        R"((?:\b\d{1,2}[./-]\d{1,2}[./-]\d{2,4}|\b\d{4}-\d{2}-\d{2})\D{0,4}\b[012]?\d:[0-5]\d\b)");
    static const Regex total(R"(^(?:grand\s+)?(?:total|summe|gesamt\w*|endbetrag|montant)\b.*\d)");
    static const Regex later(R"(\bdue\b|\bpayable\b|\bpay\s+by\b|\bpayment\s+terms\b|\bbank\s+transfer\b|\biban\b|)"
                             R"(f[äa]llig|zahlbar|zahlungsziel|[üu]berweis|[ée]ch[ée]ance|\bvirement\b|)"
                             R"([àa]\s+(?:payer|r[ée]gler)\s+(?:avant|le|au\s+plus))");
    bool timed = false;
    for (std::size_t i = 0; i < all.size() && i < headingLines && !timed; ++i) timed = timedSale.contains(all[i]);
    return timed && std::ranges::any_of(all, [](const UText16& line) { return total.contains(line); }) &&
           !later.contains(joined) && !showsAmountDue(joined);
}

// What an investment statement lists: what is held (securities, funds, units, a portfolio), in
// English, German and French. A page that prints none of it holds no investments.
bool printsHoldings(const UText16& joined) {
    static const Regex holdings(
        R"(\bisin\b|\bwkn\b|\bdepot|portfolio|portefeuille|\bholdings?\b|securities|wertpapier|\bfonds?\b|)"
        R"(\bfunds?\b|\bshares\b|\bunits\b|\banteile\b|\btitres\b|\bactions\b|valeur\s+liquidative|brokerage|)"
        R"(courtage|\bstocks?\b|\betfs?\b|\bbonds?\b|obligations|dividend|pension|retirement|\b401\s*\(?k)");
    return holdings.contains(joined);
}

// What an insurer's paper names, in the languages the library reads: the cover, the policy, its
// premium, a claim. A page that prints none of it says nothing of insurance.
bool printsInsurance(const UText16& joined) {
    static const Regex insurance(
        R"(insur|\bpolic(?:y|ies)\b|\bpremiums?\b|\bclaims?\b|\bcover(?:ed|age)?\b|underwrit|versicher|)"
        R"(\bpolice\b|\bpolicen?\b|schaden|assur|sinistre|mutuelle|\bseguros?\b|p[óo]liza|asegura|siniestro|)"
        R"(assicura|polizza|sinistro|verzeker|\bpolis\b|ap[óo]lice|segurador)");
    return insurance.contains(joined);
}

// A tax office's words: a return, an assessment, a tax year or form, the office itself. A sale's
// VAT, MwSt or TVA line is none: every invoice prints one.
bool printsTaxOffice(const UText16& joined) {
    static const Regex office(
        R"(\btax\s+(?:return|year|office|assessment|code|credit|refund|form|authority)|self[\s-]assessment|)"
        R"(\bhmrc\b|\birs\b|internal\s+revenue|\bw-?2\b|\b10(?:99|98|40)\b|finanzamt|steuerbescheid|)"
        R"(steuererkl[äa]rung|steuerjahr|steuererstattung|einkommen(?:s)?steuer|lohnsteuer|imp[ôo]ts?\b|)"
        R"(finances\s+publiques|\bdgfip\b|imposition|agencia\s+tributaria|hacienda|\birpf\b|)"
        R"(agenzia\s+delle\s+entrate|dichiarazione\s+dei\s+redditi|\birpef\b|belastingdienst|aangifte|)"
        R"(autoridade\s+tribut[áa]ria)");
    return office.contains(joined);
}

// What a pay stub prints, in the languages the library reads: its pay (gross, net, pay period),
// its deductions, the employer and employee. A page that prints none of it pays no one a wage.
bool printsPay(const UText16& joined) {
    static const Regex pay(
        R"(\b(?:gross|net)\s+(?:pay|earnings|salary|wages?)|\bpay\s*(?:period|date|rate|slip|stub|advice)|)"
        R"(\bpaystub|\bearnings|\bdeductions?\b|\bemploye[er]s?\b|\bsalar(?:y|ies)\b|\bwages?\b|\bpayroll|)"
        R"(\bytd\b|year\s+to\s+date|\bpaye\b|national\s+insurance|withholding|)"
        R"(lohnabrechnung|gehaltsabrechnung|entgeltabrechnung|verdienstabrechnung|brutto(?:lohn|gehalt|bezüge)|)"
        R"(netto(?:lohn|gehalt|bezüge)|auszahlungsbetrag|\babzüge\b|arbeitgeber|arbeitnehmer|lohnsteuer|)"
        R"(sozialversicherung|bulletin\s+de\s+(?:paie|salaire)|fiche\s+de\s+paie|salaire|net\s+[àa]\s+payer|)"
        R"(cotisations|employeur|salarié|période\s+de\s+paie|nómina|devengos|deducciones|líquido\s+a\s+percibir|)"
        R"(busta\s+paga|cedolino|retribuzione|trattenute|datore\s+di\s+lavoro|loonstrook|salarisstrook|)"
        R"(brutoloon|nettoloon|inhoudingen|werkgever|loonheffing|recibo\s+de\s+vencimento|salário|)"
        R"(entidade\s+patronal|lønseddel|lønspecifikation|bruttoløn|nettoløn|arbejdsgiver|lönespecifikation|)"
        R"(bruttolön|nettolön|arbetsgivare|wynagrodzeni|pracodawca|výplatní\s+páska|zaměstnavatel)");
    return pay.contains(joined);
}

} // namespace

std::optional<DocumentKind> printedKind(std::string_view text) {
    const std::vector<UText16> all = lines(text);
    std::optional<DocumentKind> kind;
    // A reminder names the invoice it reminds of on a line of its own ("Rechnung Nr. 26-0412 vom
    // 28.01.2026"), above its own heading or below it: the reminder's heading is looked for first.
    for (std::size_t i = 0; i < all.size() && i < headingLines && !kind; ++i)
        if (headNamesKind(all[i], kindPatterns().front())) kind = kindTable().front().kind;
    for (std::size_t i = 0; i < all.size() && i < headingLines && !kind; ++i)
        for (std::size_t row = 0; row < kindTable().size() && !kind; ++row)
            if (headNamesKind(all[i], kindPatterns()[row])) kind = kindTable()[row].kind;
    const UText16 joined = joinedLines(all);
    if (!kind && headedByServices(all)) return DocumentKind::utilityBill;
    if (!kind) {
        if (greetsItsReader(all) && !asksPayment(all, joined)) return DocumentKind::letter;
        return kind;
    }
    // A plain "Statement" names no account: a card's minimum payment and its limit or new balance say
    // which one it is (a store card's "Monthly Statement").
    if (*kind == DocumentKind::accountStatement && printsCardAccount(all)) return DocumentKind::cardStatement;
    if (*kind != DocumentKind::invoice) return kind;
    if (showsAmountDue(joined)) return kind;
    return saysPaid(all, joined) ? DocumentKind::receipt : DocumentKind::invoice;
}

bool greets(std::string_view line) {
    const std::vector<UText16> all = lines(line);
    return all.size() == 1 && isGreeting(all[0]);
}

std::optional<DocumentKind> titleKind(std::string_view line) {
    const std::vector<UText16> all = lines(line);
    if (all.size() != 1) return std::nullopt;
    int32_t marks = 0;
    while (marks < all[0].length() && all[0].charAt(marks) == u'#') ++marks;
    // "Invoice.", "Kontoauszug:": a stop or a colon a recognised title ends with.
    const UText16 title =
        trimmedBy(slice(all[0], marks), [](UChar32 c) { return isHeadingDecoration(c) || c == '.' || c == ':'; });
    for (std::size_t row = 0; row < kindTable().size(); ++row)
        if (kindPatterns()[row].whole->contains(title)) return kindTable()[row].kind;
    return std::nullopt;
}

bool opensWithKind(std::string_view line) {
    const std::vector<UText16> all = lines(line);
    if (all.size() != 1) return false;
    int32_t marks = 0;
    while (marks < all[0].length() && all[0].charAt(marks) == u'#') ++marks;
    const UText16 rest = trimmedBy(slice(all[0], marks), isHeadingDecoration);
    return std::ranges::any_of(kindPatterns(), [&](const KindPatterns& p) { return p.marked->contains(rest); });
}

bool namesMinimumPayment(std::string_view text) {
    static const Regex minimum(minimumPayment);
    return std::ranges::any_of(lines(text), [](const UText16& line) { return minimum.contains(line); });
}

std::optional<std::string> resolvedKind(const std::optional<std::string>& modelKind, std::string_view text,
                                        std::string_view pages) {
    static constexpr DocumentKinds overridable{DocumentKind::receipt, DocumentKind::invoice, DocumentKind::quote,
                                               DocumentKind::other};
    // Words no other kind's heading uses: a page headed "Kontoauszug", "Electricity bill",
    // "Payslip", "Notice of Assessment" or "Explanation of Benefits" is that whatever a model guessed.
    static constexpr DocumentKinds named{
        DocumentKind::bankStatement, DocumentKind::cardStatement, DocumentKind::investmentStatement,
        DocumentKind::utilityBill,   DocumentKind::payStub,       DocumentKind::taxDocument,
        DocumentKind::insurance};
    // Kinds no page headed "Invoice", "Reçu" or "Angebot" is: a guess the heading belies. A bill,
    // a statement, a tax, insurance or medical paper may be headed so and stays.
    static constexpr DocumentKinds belied{
        DocumentKind::payStub,       DocumentKind::letter,          DocumentKind::notice, DocumentKind::handwrittenNote,
        DocumentKind::academicPaper, DocumentKind::financialReport, DocumentKind::legal,  DocumentKind::governmentForm,
        DocumentKind::idDocument,    DocumentKind::vehicleTitle};
    static constexpr DocumentKinds sold{DocumentKind::invoice, DocumentKind::receipt, DocumentKind::quote};
    const auto printed = printedKind(text);
    const std::vector<UText16> all = lines(text);
    const UText16 joined = joinedLines(all);
    // An investment statement that prints nothing held is a small reader's guess the page belies.
    const bool heldNothing = modelKind == "investment_statement" && !printsHoldings(joined);
    // So is a card statement that prints no card account's minimum payment and limit or balance.
    const bool noCardAccount = modelKind == "card_statement" && !printsCardAccount(all);
    // And a tax paper that prints no tax office's word: a small reader filed a page headed
    // "Facture" or "Tax invoice" so, by its tax line.
    const bool noTaxOffice = modelKind == "tax_document" && !printsTaxOffice(joined);
    // And a pay stub that prints no pay: a small reader filed a dentist's scanned letter so.
    const bool noPay = modelKind == "pay_stub" && !printsPay(joined);
    // A page headed "Credit Note" or "Gutschrift" (filed as "other") is a sale's paper too: a small
    // reader filed one as a legal paper.
    const bool creditNote = printed == DocumentKind::other;
    if (printed && (!modelKind || overridable.contains(*modelKind) || named.contains(*printed) || noPay ||
                    ((sold.contains(*printed) || creditNote) &&
                     (belied.contains(*modelKind) || heldNothing || noCardAccount || noTaxOffice))))
        return std::string(printed->text());
    // A letter that greets its reader, asks no money and prints no word of insurance is no
    // insurer's paper: a small reader filed a society's letter with no figure in it so.
    if (printed == DocumentKind::letter && modelKind == "insurance" && !printsInsurance(joined))
        return std::string(printed->text());
    // A sale's paper prints its price. Where no page prints a figure at all ("Notes" on a page of its
    // own), an invoice, receipt or quote is the small reader's guess.
    if (!printed && modelKind && sold.contains(*modelKind) && !all.empty() &&
        std::ranges::none_of(all, [](const UText16& line) {
            for (int32_t i = 0; i < line.length(); i = line.moveIndex32(i, 1))
                if (u_isdigit(line.char32At(i))) return true;
            return false;
        }))
        return std::string(DocumentKind(DocumentKind::other).text());
    // A card's statement that no heading names, as a small reader takes it for a bill: its
    // minimum payment and its limit or new balance say what it is. So does a supplier's bill by
    // the meter it read.
    if (!printed && (!modelKind || overridable.contains(*modelKind))) {
        // A statement's summary or a bill's reads may stand on a later page.
        const std::vector<UText16> every = pages.empty() ? all : lines(pages);
        if (printsCardAccount(every)) return std::string(DocumentKind(DocumentKind::cardStatement).text());
        if (printsMeterReading(every)) return std::string(DocumentKind(DocumentKind::utilityBill).text());
    }
    // An invoice no heading names, paid at the counter with nothing left due, or a till's slip, is
    // a receipt: the turn a printed invoice takes, taken on the model's. So is a statement that
    // prints no balance, as every statement does, and a "handwritten note" that prints a total it
    // was paid.
    static constexpr DocumentKinds statements{DocumentKind::bankStatement, DocumentKind::cardStatement,
                                              DocumentKind::accountStatement};
    const bool note = modelKind == "handwritten_note";
    if (!printed && (modelKind == "invoice" || note || statements.contains(modelKind))) {
        static const Regex balance(R"(balance|\bsolde\b|\bsaldo\b|kontostand)");
        const bool fits = modelKind == "invoice" || (note ? asksPayment(all, joined) : !balance.contains(joined));
        if (saysPaid(all, joined) && !showsAmountDue(joined) && fits) return std::string("receipt");
        if (modelKind == "invoice" && soldAtCounter(all, joined)) return std::string("receipt");
    }
    // A till's slip timed at its sale and paid at the counter is a receipt whatever a guess that no
    // heading bears out took it for: no pay stub, investment statement, letter or form is both. A
    // small reader filed a pharmacy's slip as a pay stub and as an investment statement.
    static constexpr DocumentKinds neverSold{
        DocumentKind::payStub,      DocumentKind::investmentStatement, DocumentKind::letter,
        DocumentKind::notice,       DocumentKind::academicPaper,       DocumentKind::financialReport,
        DocumentKind::legal,        DocumentKind::governmentForm,      DocumentKind::idDocument,
        DocumentKind::vehicleTitle, DocumentKind::taxDocument,         DocumentKind::medical};
    if (!printed && modelKind && neverSold.contains(*modelKind)) {
        if (saysPaid(all, joined) && soldAtCounter(all, joined)) return std::string("receipt");
        // Holding nothing, a page paid at the counter is a receipt and one that asks to be paid
        // an invoice: a small reader filed a hardware shop's slip and a translator's bill so.
        if (heldNothing && saysPaid(all, joined) && !showsAmountDue(joined)) return std::string("receipt");
        if (heldNothing && asksPayment(all, joined)) return std::string("invoice");
    }
    if (noPay) return std::string(DocumentKind(DocumentKind::other).text());
    return modelKind;
}

} // namespace qor::PrintedType
