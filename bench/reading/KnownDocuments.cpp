#include "bench/reading/KnownDocuments.h"

#include <QorPages/SamplePDF.h>

#include <cairo-pdf.h>
#include <cairo.h>

#include <cstdio>
#include <utility>

namespace qor::bench {

namespace {

using Layout = KnownDocument::Layout;
using Lines = std::vector<std::string>;
using Items = std::vector<std::pair<std::string, std::int64_t>>;

std::string amount(std::int64_t cents) {
    std::string whole = std::to_string(cents / 100);
    for (int at = static_cast<int>(whole.size()) - 3; at > 0; at -= 3) whole.insert(static_cast<std::size_t>(at), ",");
    char rest[8];
    std::snprintf(rest, sizeof rest, ".%02lld", static_cast<long long>(cents % 100));
    return whole + rest;
}

// "2024-05-14" as "14 May 2024".
std::string longDate(const std::string& date) {
    static const char* months[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};
    return std::to_string(std::stoi(date.substr(8, 2))) + " " + months[std::stoi(date.substr(5, 2)) - 1] + " " +
           date.substr(0, 4);
}

// Items, then the total line; returns the total.
std::int64_t itemLines(Lines& lines, const Items& items, const std::string& totalLabel, const std::string& currency) {
    std::int64_t total = 0;
    for (const auto& [label, cents] : items) {
        lines.push_back(label + "\t" + amount(cents));
        total += cents;
    }
    lines.push_back(totalLabel + " " + currency + "\t" + amount(total));
    return total;
}

KnownDocument receipt(std::string issuer, Lines head, std::string date, std::string currency, const Items& items,
                      std::string query, std::string question = {}) {
    KnownDocument d{.kind = "receipt", .issuer = issuer, .date = date, .currency = currency};
    d.lines.push_back(issuer);
    for (auto& line : head) d.lines.push_back(std::move(line));
    d.lines.push_back("Date: " + date);
    d.totalCents = itemLines(d.lines, items, "TOTAL", currency);
    d.lines.push_back("Paid by card. Thank you for your visit.");
    d.query = std::move(query);
    d.question = std::move(question);
    return d;
}

KnownDocument invoice(std::string issuer, Lines head, std::string number, std::string date, std::string currency,
                      const Items& items, std::string query, std::string question = {}) {
    KnownDocument d{.kind = "invoice", .issuer = issuer, .date = date, .currency = currency};
    d.lines.push_back(issuer);
    for (auto& line : head) d.lines.push_back(std::move(line));
    d.lines.push_back("INVOICE " + number);
    d.lines.push_back("Invoice date: " + longDate(date));
    d.lines.push_back("Bill to: Jordan Avery, 4 Elm Close");
    d.totalCents = itemLines(d.lines, items, "Amount due", currency);
    d.lines.push_back("Payment within 30 days by bank transfer.");
    d.query = std::move(query);
    d.question = std::move(question);
    return d;
}

KnownDocument bill(std::string issuer, Lines head, std::string date, std::string currency, const Items& items,
                   std::string query, std::string question = {}) {
    KnownDocument d{.kind = "utility_bill", .issuer = issuer, .date = date, .currency = currency};
    d.lines.push_back(issuer);
    for (auto& line : head) d.lines.push_back(std::move(line));
    d.lines.push_back("Customer: Jordan Avery, 4 Elm Close");
    d.lines.push_back("Bill date: " + longDate(date));
    d.totalCents = itemLines(d.lines, items, "Total to pay", currency);
    d.query = std::move(query);
    d.question = std::move(question);
    return d;
}

KnownDocument statement(std::string issuer, std::string account, std::string date, std::string currency,
                        std::int64_t opening, const Items& moves, std::string query) {
    KnownDocument d{.kind = "bank_statement", .issuer = issuer, .date = date, .currency = currency};
    d.lines = {issuer, "Statement of account: " + account, "Account holder: Jordan Avery",
               "Statement date: " + longDate(date), "Opening balance " + currency + "\t" + amount(opening)};
    std::int64_t balance = opening;
    for (const auto& [label, cents] : moves) {
        d.lines.push_back(label + "\t" + (cents < 0 ? "-" : "") + amount(cents < 0 ? -cents : cents));
        balance += cents;
    }
    d.lines.push_back("Closing balance " + currency + "\t" + amount(balance));
    d.query = std::move(query);
    return d;
}

KnownDocument letter(std::string issuer, Lines head, std::string date, Lines body, std::string query,
                     std::string question = {}) {
    KnownDocument d{.kind = "letter", .issuer = issuer, .date = date};
    d.lines.push_back(issuer);
    for (auto& line : head) d.lines.push_back(std::move(line));
    d.lines.push_back(longDate(date));
    d.lines.push_back("Dear Jordan Avery,");
    for (auto& line : body) d.lines.push_back(std::move(line));
    d.lines.push_back("Yours sincerely,");
    d.query = std::move(query);
    d.question = std::move(question);
    return d;
}

void drawLines(cairo_t* draw, const KnownDocument& document, double scale) {
    cairo_set_source_rgb(draw, 0, 0, 0);
    cairo_set_font_face(draw, helveticaFace());
    double y = 90;
    bool first = true;
    for (const std::string& line : document.lines) {
        const bool heading = first && document.layout != Layout::lines;
        cairo_set_font_size(draw, (heading ? 20 : 12) * scale);
        const std::size_t tab = line.find('\t');
        const std::string label = line.substr(0, tab);
        double x = 72;
        if (heading && document.layout == Layout::letterhead) {
            cairo_text_extents_t extents;
            cairo_text_extents(draw, label.c_str(), &extents);
            x = 540 - extents.x_advance / scale;
        }
        cairo_move_to(draw, x * scale, y * scale);
        if (tab == std::string::npos) {
            cairo_show_text(draw, label.c_str());
        } else if (document.layout == Layout::lines) {
            cairo_show_text(draw, (label + "  " + line.substr(tab + 1)).c_str());
        } else {
            cairo_show_text(draw, label.c_str());
            const std::string figure = line.substr(tab + 1);
            cairo_text_extents_t extents;
            cairo_text_extents(draw, figure.c_str(), &extents);
            cairo_move_to(draw, 540 * scale - extents.x_advance, y * scale);
            cairo_show_text(draw, figure.c_str());
        }
        y += heading ? 34 : 20;
        first = false;
    }
}

} // namespace

std::vector<KnownDocument> knownDocuments() {
    std::vector<KnownDocument> all{
        // Receipts.
        receipt("Harbour Street Bakery", {"12 Harbour Street, Portsmouth"}, "2024-05-14", "EUR",
                {{"Sourdough loaf", 480}, {"Croissant x2", 520}, {"Flat white", 360}},
                "pastries with a hot drink for breakfast", "What was the total at Harbour Street Bakery?"),
        receipt("Ironside Hardware", {"Unit 3, Mill Lane Retail Park"}, "2024-03-02", "USD",
                {{"Claw hammer", 1899}, {"Wood screws, box of 200", 649}, {"Sandpaper assorted", 425}},
                "tools for fixing things around the house"),
        receipt("Greenleaf Pharmacy", {"88 High Road, Leeds"}, "2024-07-21", "GBP",
                {{"Ibuprofen 200 mg", 349}, {"Cough syrup", 599}, {"Plasters", 275}},
                "medicine against a cold and a headache"),
        receipt("Northway Fuel Station", {"A31 Northbound"}, "2024-02-11", "EUR",
                {{"Unleaded 95, 42.30 litres", 7149}, {"Car wash premium", 800}}, "filling up the vehicle's tank",
                "How much did I pay at Northway Fuel Station?"),
        receipt("Paper Lantern Books", {"5 Abbey Walk, Bath"}, "2024-09-03", "GBP",
                {{"The Quiet Tide, paperback", 999}, {"Atlas of Europe", 2450}, {"Bookmark", 150}},
                "novels and maps from a literature shop"),
        receipt("Trattoria Bellavista", {"Via Roma 21, Verona"}, "2024-06-28", "EUR",
                {{"Margherita pizza", 1150}, {"Lasagne", 1300}, {"Tiramisu", 650}, {"Sparkling water", 350}},
                "an evening meal at an italian eatery"),
        receipt("FreshMart Supermarket", {"Bahnhofstrasse 7, Zurich"}, "2024-04-09", "CHF",
                {{"Milk 1 l", 160}, {"Eggs, pack of 12", 590}, {"Apples 1 kg", 380}, {"Cheddar", 720}},
                "weekly groceries such as dairy and fruit"),
        // Invoices.
        invoice("Pixelcraft Studio", {"Design and web development"}, "INV-2024-017", "2024-01-15", "EUR",
                {{"Website redesign", 180000}, {"Logo refresh", 45000}}, "charge for building our online presence"),
        invoice("Rapid Flow Plumbing", {"Licensed plumbers, 24 hour call-out"}, "RF-8812", "2024-08-05", "USD",
                {{"Boiler service", 12000}, {"Replace kitchen tap", 8500}, {"Call-out fee", 4500}},
                "someone came to mend leaking pipes", "How much was the boiler service from Rapid Flow Plumbing?"),
        invoice("Lingua Bridge Translations", {"Certified translators"}, "LB-0392", "2024-10-12", "GBP",
                {{"Translation German to English, 4,200 words", 50400}, {"Proofreading", 9600}},
                "converting writing into another language",
                "What did Lingua Bridge Translations charge for the translation?"),
        invoice("Baxter & Cole Accountants", {"Chartered accountants"}, "BC-2024-44", "2024-04-30", "GBP",
                {{"Annual accounts preparation", 120000}, {"Tax return filing", 35000}},
                "bookkeeping fees for the yearly figures"),
        invoice("Northstar IT Consulting", {"Servers, networks and security"}, "NS-1187", "2024-11-20", "USD",
                {{"Server migration, 16 hours", 240000}, {"Network security audit", 90000}},
                "technology advice about computer systems"),
        invoice("Inkwell Printing Co.", {"Offset and digital printing"}, "IP-5521", "2024-03-18", "EUR",
                {{"Business cards, 500 pieces", 6500}, {"Flyers A5, 2,000 pieces", 21000}},
                "leaflets produced for advertising"),
        invoice("Oak & Iron Furniture Workshop", {"Handmade furniture since 1987"}, "OI-309", "2024-12-02", "EUR",
                {{"Solid oak dining table", 145000}, {"Delivery", 8000}}, "a wooden piece to eat meals at",
                "What did the dining table from Oak & Iron Furniture Workshop cost?"),
        // Utility bills.
        bill("Brightline Energy", {"Electricity account 40-221-78"}, "2024-02-01", "GBP",
             {{"Electricity used, 412 kWh", 9840}, {"Standing charge", 930}, {"VAT", 539}},
             "what my home's power consumption cost", "How much did Brightline Energy charge for electricity?"),
        bill("Clearwater Utilities", {"Water account 7781"}, "2024-05-10", "USD",
             {{"Water supply, 18 m3", 3240}, {"Sewerage", 2160}}, "drinking H2O and drainage"),
        bill("Metro Gas", {"Gas account MG-55102"}, "2024-01-20", "EUR",
             {{"Gas consumption, 1,250 kWh", 8750}, {"Network fee", 1210}}, "fuel burned for heating in winter"),
        bill("Fibrenet Broadband", {"Account FN-20931"}, "2024-06-01", "GBP",
             {{"Fibre 500 Mbit monthly plan", 4200}, {"Router rental", 300}}, "home wifi subscription",
             "How much is the Fibrenet Broadband plan each month?"),
        bill("Talkmore Mobile", {"Mobile number 07700 900123"}, "2024-07-01", "USD",
             {{"Unlimited calls and data", 3500}, {"Roaming charges", 1240}}, "cellular contract for my handset"),
        bill("Westbury Council Waste Services", {"Property reference WB-3390"}, "2024-04-01", "GBP",
             {{"Garden bin collection 2024/25", 4500}}, "rubbish pick-up fee"),
        bill("Cityheat District Heating", {"Heat account CH-7710"}, "2024-11-05", "EUR",
             {{"Heat energy, 3.2 MWh", 25600}, {"Meter service", 800}},
             "warm radiators through a shared neighbourhood pipe system"),
        // Bank statements.
        statement("Riverside Bank", "current account 11-22-33 44556677", "2024-03-31", "EUR", 152000,
                  {{"01 Mar Salary Kestrel Engineering", 310000},
                   {"03 Mar Rent Greenfield Lettings", -95000},
                   {"12 Mar FreshMart Supermarket", -8420},
                   {"20 Mar Brightline Energy direct debit", -11309}},
                  "my everyday spending and pay over a month"),
        statement("Summit Savings", "instant saver 90-12-44 20019988", "2024-06-30", "GBP", 840000,
                  {{"01 Jun Transfer in", 50000}, {"30 Jun Interest paid", 2310}}, "what my nest egg earned"),
        statement("Harbor Credit Union", "loan account 5521-0093", "2024-09-30", "USD", -1250000,
                  {{"05 Sep Repayment", 42500}, {"30 Sep Interest charged", -6100}},
                  "instalments toward what I borrowed"),
        statement(
            "Alpenland Kantonalbank", "private account CH93 0076 2011 6238 5295 7", "2024-12-31", "CHF", 421000,
            {{"02 Dec Pension payment", 280000}, {"15 Dec Zurich tram pass", -8500}, {"22 Dec Gift shop", -12990}},
            "a swiss lender's year-end summary"),
        statement("Meridian Bank", "mortgage account 77-1049-22", "2024-08-31", "GBP", -18650000,
                  {{"01 Aug Monthly mortgage payment", 112000}, {"31 Aug Interest charged", -61200}},
                  "what I still owe on my house purchase"),
        statement("Coastal Business Bank", "business account 400-771-290", "2024-02-29", "USD", 2380000,
                  {{"05 Feb Client payment Pixelcraft", 450000},
                   {"14 Feb Payroll", -1210000},
                   {"27 Feb Office lease", -320000}},
                  "company finances with wages and customer receipts"),
        statement("Unity Bank", "joint account 60-44-12 88776655", "2024-10-31", "EUR", 305000,
                  {{"02 Oct Childcare Sunny Days Nursery", -64000},
                   {"10 Oct Trattoria Bellavista", -3450},
                   {"25 Oct Transfer from savings", 100000}},
                  "shared household money for a couple"),
        // Letters.
        letter("Greenfield Lettings", {"14 Station Road, Reading"}, "2024-05-02",
               {"We write about your tenancy at 4 Elm Close.",
                "From 1 July 2024 the rent will rise from 950.00 to 1,010.00 per month.",
                "The new amount reflects local prices and the recent renovation of the building."},
               "landlord wants more money for the flat",
               "What will the new monthly rent be according to Greenfield Lettings?"),
        letter("Kestrel Engineering Ltd", {"Human Resources, Dock Street, Bristol"}, "2024-03-11",
               {"We are pleased to offer you the position of Senior Design Engineer.",
                "The starting salary is 58,000 per year, with 27 days of annual leave.",
                "Please confirm your acceptance by 25 March 2024."},
               "a proposal of employment with pay", "What salary does Kestrel Engineering offer?"),
        letter("St Mary's Primary School", {"Church Lane, Westbury"}, "2024-09-15",
               {"Class 4 will visit the Natural History Museum on 10 October.",
                "The coach leaves at 8:30 and returns at 16:00. The cost is 12.00 per pupil.",
                "Please sign and return the consent slip by Friday."},
               "kids' excursion permission"),
        letter("Dr Helen Ward Surgery", {"Medical Practice, 2 Park Avenue"}, "2024-02-20",
               {"This is a reminder of your appointment on 4 March 2024 at 10:15.",
                "Please arrive ten minutes early and bring a list of your current medication.",
                "Call us if you need to change the time."},
               "a visit to the physician", "When is the appointment at the Dr Helen Ward Surgery?"),
        letter("Shelter Hope Charity", {"Registered charity 1094221"}, "2024-12-10",
               {"Thank you for your donation of 150.00 this winter.",
                "Your support provides warm beds and meals for people without a home.",
                "Your Gift Aid declaration lets us claim an extra 25 per cent."},
               "gratitude for contributing to a nonprofit"),
        letter("Westbury Council Planning Department", {"Civic Centre, Westbury"}, "2024-07-08",
               {"Application WB/24/0311 for a single storey rear extension at 4 Elm Close.",
                "Planning permission is granted, subject to the conditions listed overleaf.",
                "Work must begin within three years of this decision."},
               "approval to build an addition onto my house"),
        letter("Dunmore Public Library", {"Market Square, Dunmore"}, "2024-01-25",
               {"Your membership expires at the end of February.",
                "Renew at the desk or online to keep borrowing books, films and audiobooks.",
                "Renewal is free for residents of Dunmore."},
               "lending privileges that are about to lapse"),
    };
    const Layout layouts[] = {Layout::lines, Layout::table, Layout::letterhead};
    for (std::size_t i = 0; i < all.size(); ++i) {
        all[i].layout = layouts[i % 3];
        // Every third one a picture, so that each kind has pictures in more than one layout.
        all[i].picture = i % 3 == 1;
        char name[64];
        std::snprintf(name, sizeof name, "%02zu-%s%s.pdf", i + 1, all[i].kind.c_str(), all[i].picture ? "-scan" : "");
        all[i].file = name;
    }
    return all;
}

void writeDocument(const KnownDocument& document, const std::filesystem::path& to) {
    cairo_surface_t* surface = cairo_pdf_surface_create(to.c_str(), 612, 792);
    cairo_t* pdf = cairo_create(surface);
    if (document.picture) {
        constexpr double scale = 150.0 / 72;
        cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1275, 1650);
        cairo_t* draw = cairo_create(picture);
        cairo_set_source_rgb(draw, 1, 1, 1);
        cairo_paint(draw);
        drawLines(draw, document, scale);
        cairo_destroy(draw);
        cairo_scale(pdf, 1 / scale, 1 / scale);
        cairo_set_source_surface(pdf, picture, 0, 0);
        cairo_paint(pdf);
        cairo_surface_destroy(picture);
    } else {
        drawLines(pdf, document, 1);
    }
    cairo_show_page(pdf);
    cairo_destroy(pdf);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
}

} // namespace qor::bench
