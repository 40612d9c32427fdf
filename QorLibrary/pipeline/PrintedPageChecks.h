#pragma once

// The checks of a read card against its printed pages: dates, figures, the issuer and the
// reference. What the pages do not bear out is removed; nothing here fails.

#include "cards/DocumentCard.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qor {

class PrintedPageChecks {
public:
    // Every date stays only where the pages print it; a card date that goes, or that the model left
    // out, is the document's own day as the pages print it, where they print one. A receipt's due
    // date that is its own day goes.
    static DocumentCard checkDates(DocumentCard card, const std::string& pages, std::optional<DocumentKind> type);
    // The date the model wrote as printed ("5 August 2024") where the card form takes
    // none: the one day among its readings that the text prints, else none. The reply may be cut off.
    static DocumentCard writtenDate(DocumentCard card, std::string_view reply, const std::string& text);
    // Where the model wrote no date, the document's own day as the text prints it beside its
    // label or on a line of its own, when it prints one such day, or the one day it prints at all
    // where that stands beside a time of day, as a till's slip prints its sale's. The reply may be
    // cut off.
    static DocumentCard printedDate(DocumentCard card, std::string_view reply, const std::string& text);
    // The card without unprinted figures, what went, and whether an amount was among them. A bill
    // or account statement whose pages say it stands in credit, by one amount and with nothing to
    // pay, totals that amount below zero.
    struct CheckedFigures {
        DocumentCard card;
        std::vector<std::string> leftOut;
        bool amounts = false;
    };
    static CheckedFigures checkFigures(const DocumentCard& card, std::int64_t documentID, const std::string& pages);
    // The issuer, the author, the recipient and a statement's institution and holder each stay only
    // where the pages print most words of them together (on one line, or running on to the next),
    // or the name run together or spelled out, whatever figures the card holds, and is a name (no
    // label, no address); an issuer or institution that is one of the card's items, that the pages
    // print only on lines with an amount, only on a ledger's dated lines or only across a table's
    // column headings, or that is words of a letter's subject ("Ihr Beitrag ab 1. Mai", "Objet :
    // votre contrat"), goes too. A receipt's location and an account's type are held to the pages
    // as words. A recipient written as the author too is, where the pages address someone else by
    // a title or their greeting, that one; an author written as the reader the pages greet is the
    // name signed below the greeting, or none.
    static DocumentCard checkIssuer(DocumentCard card, const std::string& pages);
    // An issuer the pages print only inside a longer name takes the whole printed name ("Energy" of
    // "Northgrid Energy"); one that names no one ("Energy", "Due Date") and no printed name holds
    // goes.
    static DocumentCard wholeIssuer(DocumentCard card, const std::string& pages);
    // The first page's letterhead, the first heading among its first lines that names someone (no
    // kind of document, no label, no address), settles a name the card gives both its issuer and
    // its reader (recipient or account holder): the letterhead's is the issuer's, another is the
    // reader's alone. A card then left without an issuer takes its statement's institution, or else
    // the letterhead when it is not the reader. A small model that misreads every name still files
    // the bill under the company printed at its head.
    static DocumentCard letterheadIssuer(DocumentCard card, const std::string& firstPage);
    // The first page with the title its head sets beside the sender's name on a line of its own:
    // recognised text joins the two ("Energia Valdarno S.p.A. BOLLETTA LUCE"), and the kind's
    // heading is then read where the page prints it.
    static std::string titlesApart(const std::string& firstPage);
    // A document's number is no name: a reference that repeats the card's issuer, recipient or
    // author, is words without a digit, a label, an address, a day, a table's column heading or a
    // word of the goods, goes.
    static DocumentCard checkReference(DocumentCard card, const std::string& pages);
    // A line item stays only where the pages print words of its description, its quantity only
    // where they print it, and a tax code is a short code; what goes is added to `leftOut`. A
    // money line of a document that is no statement names who was paid as the pages print them,
    // else the card's issuer.
    static DocumentCard checkLines(DocumentCard card, const std::string& pages, std::vector<std::string>& leftOut);
    // What a document that is no statement says of how it was paid: a card's last four digits stay
    // only where the pages print them, a payment's method only where they print its words (else the
    // one means of payment they print, in their words, or none), and a money line only on a day
    // they print (or on none), so that a receipt's purchase is made on its own day from its total.
    static DocumentCard checkPaidLines(DocumentCard card, const std::string& pages, DocumentKind type);
    static std::vector<CardPayment> printedMethods(std::vector<CardPayment> payments, const std::string& pages);
    // A spending category stays only where the pages print a word of it ("Health" on a hardware
    // shop's slip is the model's guess).
    static DocumentCard checkCategory(DocumentCard card, const std::string& pages);
    // A title is words the pages print, or that name a kind of document: one that is only a figure
    // or an address ("85,00 €", "2026-07-07", "Hafenstraße 1, 20457 Hamburg"), that a ledger's dated
    // lines alone print ("Northern Rail tickets"), that names neither
    // ("Ihr Bank"), or that holds a figure or day the pages do not print, goes. A title that is the
    // name a letter addresses its reader by ("Frau Aydin", the one its greeting names or the card's
    // recipient) is the letter's subject, where its first page prints one, else none.
    static DocumentCard checkTitle(DocumentCard card, const std::string& pages);
    static bool cardFromPageText(const std::optional<std::string>& kind);
};

} // namespace qor
