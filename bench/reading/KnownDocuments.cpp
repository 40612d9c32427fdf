/*
 * Turns benchmark documents, held as printed lines, into PDF files, and builds the numbered list
 * of them. knownDocuments() gathers the documents of three languages and names their files;
 * writeDocument() takes one and works page by page. drawPage() sets the lines either straight onto
 * the PDF or into a picture, which is then altered dot by dot and placed as an image, so that page
 * has no text layer. One random generator, seeded by the caller, runs through all pages of a
 * document, so the order of its draws matters. The printed functions format amounts and dates by
 * language.
 */
#include "bench/reading/KnownDocuments.h"

#include <QorPages/SamplePDF.h>

#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <utility>

namespace qor::bench {

namespace {

using Layout = KnownDocument::Layout;
using Source = KnownDocument::Source;

// In points, 72 to the inch: 8.5 by 11 inches.
constexpr double pageWidth = 612, pageHeight = 792;

struct Date {
    int year, month, day;
};

// Reads fixed positions, so "2025-03-08" gives 2025, 3 and 8. An empty date, as dueDate may be,
// makes std::stoi throw.
Date dateOf(const std::string& date) {
    return {std::stoi(date.substr(0, 4)), std::stoi(date.substr(5, 2)), std::stoi(date.substr(8, 2))};
}

std::string twoDigits(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d", value);
    return text;
}

// Where a line's label starts and its figure ends, and the font a kind is printed in.
struct Frame {
    double left = 72, right = 540;
    const char* family = nullptr; // the sans of the page when none
    double size = 11;
};

// The receipt's column is 220 points wide and centred on the page, since (196 + 416) / 2 is 306,
// half of 612. A kind not named here keeps the defaults of Frame.
Frame frameOf(const KnownDocument& document) {
    if (document.kind == "receipt") return {196, 416, "Nimbus Mono PS", 10};
    if (document.kind == "letter") return {72, 540, "Nimbus Roman", 12};
    return {};
}

// Bold counts only where the frame names a family. With the default face a heading stands out by
// its size alone.
void useFont(cairo_t* draw, const Frame& frame, bool bold, double size) {
    if (frame.family)
        cairo_select_font_face(draw, frame.family, CAIRO_FONT_SLANT_NORMAL,
                               bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    else
        cairo_set_font_face(draw, helveticaFace());
    cairo_set_font_size(draw, size);
}

// Measures in the font now set on the context, so useFont() must come first. The advance, unlike
// the width of the ink, takes in the blank beside the glyphs, which is where the next glyph would
// start.
double widthOf(cairo_t* draw, const std::string& text) {
    cairo_text_extents_t extents;
    cairo_text_extents(draw, text.c_str(), &extents);
    return extents.x_advance;
}

// One page's lines in page coordinates (points from the top left).
void drawPage(cairo_t* draw, const KnownDocument& document, const KnownDocument::Lines& lines) {
    const Frame frame = frameOf(document);
    cairo_set_source_rgb(draw, 0.08, 0.08, 0.1);
    // The baseline of the first line. Nothing here wraps a line or starts a new page: at 11 points
    // a line takes 18.15, so about 40 body lines fit above 792, and the document's own split into
    // pages must keep to that.
    double y = 78;
    for (const std::string& raw : lines) {
        const bool heading = raw.rfind("# ", 0) == 0;
        const std::string line = heading ? raw.substr(2) : raw;
        const double size = heading ? frame.size * 1.6 : frame.size;
        useFont(draw, frame, heading, size);
        // Only the first tab parts the line. Without one, npos makes the label the whole line.
        const std::size_t tab = line.find('\t');
        const std::string label = line.substr(0, tab);
        double x = frame.left;
        if (heading && document.layout == Layout::letterhead) x = frame.right - widthOf(draw, label);
        // Comes after the letterhead case and overrides it, so a receipt's heading is centred
        // whatever its layout.
        if (heading && document.kind == "receipt") x = (frame.left + frame.right - widthOf(draw, label)) / 2;
        cairo_move_to(draw, x, y);
        if (tab == std::string::npos) {
            cairo_show_text(draw, label.c_str());
        } else if (document.layout == Layout::lines) {
            // Label and figure go out as one run of text, so the figures form no column in this
            // layout.
            cairo_show_text(draw, (label + "   " + line.substr(tab + 1)).c_str());
        } else {
            cairo_show_text(draw, label.c_str());
            const std::string figure = line.substr(tab + 1);
            // The start is moved left by the figure's own width, so figures of any length end at
            // the same right edge.
            cairo_move_to(draw, frame.right - widthOf(draw, figure), y);
            cairo_show_text(draw, figure.c_str());
        }
        y += heading ? size * 1.9 : size * 1.65;
    }
}

// A plain handle: copies share one surface, and whoever receives a picture from the functions
// below must destroy that surface once.
struct Picture {
    cairo_surface_t* surface;
    int width, height;
};

Picture newPicture(int width, int height, double red, double green, double blue) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* draw = cairo_create(surface);
    cairo_set_source_rgb(draw, red, green, blue);
    cairo_paint(draw);
    cairo_destroy(draw);
    return {surface, width, height};
}

// Each channel of each pixel through the function, given the channel, the pixel and its place.
template <class Change>
void eachPixel(const Picture& picture, Change change) {
    // Cairo must finish its pending drawing before the bytes are touched directly, and be told
    // afterwards that they changed, or it may go on using what it held before.
    cairo_surface_flush(picture.surface);
    unsigned char* data = cairo_image_surface_get_data(picture.surface);
    const int stride = cairo_image_surface_get_stride(picture.surface);
    for (int y = 0; y < picture.height; ++y) {
        // Rows are stepped by the stride in bytes, since a row may be longer than its pixels. They
        // are visited from the top, left to right, and callers that draw random numbers in the
        // function depend on that fixed order to repeat a picture.
        auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < picture.width; ++x) row[x] = change(row[x], x, y);
    }
    cairo_surface_mark_dirty(picture.surface);
}

// Noise can push a channel out of 0 to 255, and without the clamp it would spill into its
// neighbours' bits. For example, (300, -5, 16) gives 0xff0010.
std::uint32_t pixel(int red, int green, int blue) {
    const auto clamp = [](int v) { return static_cast<std::uint32_t>(std::clamp(v, 0, 255)); };
    return (clamp(red) << 16) | (clamp(green) << 8) | clamp(blue);
}

int red(std::uint32_t p) { return static_cast<int>((p >> 16) & 0xff); }
int green(std::uint32_t p) { return static_cast<int>((p >> 8) & 0xff); }
int blue(std::uint32_t p) { return static_cast<int>(p & 0xff); }

// A 3 by 3 box blur, as a phone's lens a little out of focus gives it.
void blur(const Picture& picture) {
    cairo_surface_flush(picture.surface);
    unsigned char* data = cairo_image_surface_get_data(picture.surface);
    const int stride = cairo_image_surface_get_stride(picture.surface);
    // The blur writes in place, so it reads from a copy; otherwise pixels already blurred would
    // feed into the ones after them.
    const std::vector<unsigned char> copy(data, data + static_cast<std::ptrdiff_t>(stride) * picture.height);
    const auto at = [&](int x, int y) {
        // Past the border the nearest edge pixel is repeated, so there are always nine samples to
        // divide by and the edges do not darken.
        x = std::clamp(x, 0, picture.width - 1);
        y = std::clamp(y, 0, picture.height - 1);
        return *reinterpret_cast<const std::uint32_t*>(copy.data() + static_cast<std::ptrdiff_t>(y) * stride + 4 * x);
    };
    eachPixel(picture, [&](std::uint32_t, int x, int y) {
        int r = 0, g = 0, b = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const std::uint32_t p = at(x + dx, y + dy);
                r += red(p), g += green(p), b += blue(p);
            }
        return pixel(r / 9, g / 9, b / 9);
    });
}

// The page drawn at so many dots per inch, turned by the angle (degrees) about its middle.
Picture pageAt(const KnownDocument& document, const KnownDocument::Lines& lines, double dpi, double angle,
               double paper) {
    // At 200 dpi the scale is about 2.78 and the picture about 1700 by 2200 dots; at 150 dpi,
    // about 1275 by 1650.
    const double scale = dpi / 72;
    Picture picture = newPicture(static_cast<int>(pageWidth * scale), static_cast<int>(pageHeight * scale), paper,
                                 paper, paper * 0.985);
    cairo_t* draw = cairo_create(picture.surface);
    // Cairo applies these to the drawing in reverse: points are scaled to dots, the middle is
    // moved to the origin, turned, and moved back. The paper colour already fills the whole
    // picture, so only the print turns and no corner is left bare.
    cairo_translate(draw, picture.width / 2.0, picture.height / 2.0);
    cairo_rotate(draw, angle * M_PI / 180);
    cairo_translate(draw, -picture.width / 2.0, -picture.height / 2.0);
    cairo_scale(draw, scale, scale);
    drawPage(draw, document, lines);
    cairo_destroy(draw);
    return picture;
}

// A grey scan at 200 dpi, skewed by under a degree, with the scanner's noise and a few specks.
Picture scanned(const KnownDocument& document, const KnownDocument::Lines& lines, std::mt19937& random) {
    std::uniform_real_distribution<double> skew(-0.8, 0.8);
    Picture picture = pageAt(document, lines, 200, skew(random), 0.96);
    std::normal_distribution<double> noise(0, 9);
    std::uniform_int_distribution<int> speck(0, 3999);
    // The channels are weighed 3, 6 and 1 in 10, then noise is added. One dot in 4000 on average
    // becomes a speck 140 levels darker, so paper at about 245 drops to about 105.
    eachPixel(picture, [&](std::uint32_t p, int, int) {
        int grey = (red(p) * 3 + green(p) * 6 + blue(p)) / 10 + static_cast<int>(noise(random));
        if (speck(random) == 0) grey -= 140;
        return pixel(grey, grey, grey);
    });
    return picture;
}

// A phone's photo of the page lying on a desk: turned by a few degrees, not filling the frame, its
// light falling off from one corner, a little blurred and noisy, at about 150 dpi of the page.
Picture photographed(const KnownDocument& document, const KnownDocument::Lines& lines, std::mt19937& random) {
    std::uniform_real_distribution<double> turn(1.5, 4.0), shade(0.62, 0.78);
    // Drawn straight here, since the turn is made when the page is laid on the desk.
    const Picture page = pageAt(document, lines, 150, 0, 0.97);
    Picture photo = newPicture(1500, 2000, 0.42, 0.33, 0.25);
    cairo_t* draw = cairo_create(photo.surface);
    const double side = random() % 2 ? 1 : -1;
    cairo_translate(draw, photo.width / 2.0, photo.height / 2.0);
    cairo_rotate(draw, side * turn(random) * M_PI / 180);
    // The tighter side decides: 1500 / 1275 is about 1.18 against 2000 / 1650 at 1.21, so the fit
    // is about 1.04 and the unturned page takes 88% of the photo's width.
    const double fit = 0.88 * std::min(photo.width / double(page.width), photo.height / double(page.height));
    cairo_scale(draw, fit, fit);
    cairo_set_source_surface(draw, page.surface, -page.width / 2.0, -page.height / 2.0);
    cairo_paint(draw);
    cairo_destroy(draw);
    // The page has been painted into the photo, so its own surface is released here; only the
    // photo's passes to the caller.
    cairo_surface_destroy(page.surface);
    // Light from the top left, a warm cast from the room.
    const double darkest = shade(random);
    std::normal_distribution<double> noise(0, 6);
    eachPixel(photo, [&](std::uint32_t p, int x, int y) {
        // Runs from 0 at the top left to nearly 1 at the bottom right. With darkest at 0.7, the
        // light is 1.0 in the first corner, 0.85 in the middle and about 0.7 in the last.
        const double reach = (x / double(photo.width) + y / double(photo.height)) / 2;
        const double light = 1.0 - (1.0 - darkest) * reach;
        // One draw serves all three channels, so the noise changes brightness and not hue.
        const int n = static_cast<int>(noise(random));
        return pixel(static_cast<int>(red(p) * light) + n, static_cast<int>(green(p) * light * 0.97) + n,
                     static_cast<int>(blue(p) * light * 0.9) + n);
    });
    // Comes after the noise, so the grain is softened along with the print.
    blur(photo);
    return photo;
}

} // namespace

// PageKeepProbe saves these names with its reads and groups its figures by them, so a changed name
// parts new reads from saved ones.
const char* sourceName(Source source) {
    switch (source) {
    case Source::text:
        return "text layer";
    case Source::scan:
        return "scan";
    case Source::photo:
        return "photo";
    }
    return "";
}

namespace printed {

// Fills only what is passed in. The pages, total, due date, queries and answers stay empty for the
// caller to set.
KnownDocument document(const char* language, const char* kind, const char* issuer, const char* date,
                       const char* currency, Source source, Layout layout) {
    KnownDocument d;
    d.language = language;
    d.kind = kind;
    d.issuer = issuer;
    d.date = date;
    d.currency = currency;
    d.source = source;
    d.layout = layout;
    return d;
}

std::string amount(std::int64_t cents, const std::string& language) {
    const bool negative = cents < 0;
    // The sign is taken off first: -5 / 100 is 0 and would lose it, and the remainder would carry
    // its own. So -5 prints as "-0.05" in English.
    if (negative) cents = -cents;
    std::string whole = std::to_string(cents / 100);
    const std::string group = language == "de" ? "." : language == "fr" ? " " : ",";
    // Works from the right, so an insertion never shifts a place still to come: "12345678" becomes
    // "12345,678", then "12,345,678".
    for (int at = static_cast<int>(whole.size()) - 3; at > 0; at -= 3)
        whole.insert(static_cast<std::size_t>(at), group);
    return (negative ? "-" : "") + whole + (language == "en" ? "." : ",") + twoDigits(static_cast<int>(cents % 100));
}

std::string longDate(const std::string& date, const std::string& language) {
    static const char* english[] = {"January", "February", "March",     "April",   "May",      "June",
                                    "July",    "August",   "September", "October", "November", "December"};
    static const char* german[] = {"Januar", "Februar", "März",      "April",   "Mai",      "Juni",
                                   "Juli",   "August",  "September", "Oktober", "November", "Dezember"};
    static const char* french[] = {"janvier", "février", "mars",      "avril",   "mai",      "juin",
                                   "juillet", "août",    "septembre", "octobre", "novembre", "décembre"};
    const Date d = dateOf(date);
    // The month must be 1 to 12, as it indexes the tables unchecked.
    const auto month = static_cast<std::size_t>(d.month - 1);
    // A language other than "de" or "fr" gets the English form. The first of a month differs in
    // French: "2025-04-01" gives "1er avril 2025", but "1. April 2025" in German.
    if (language == "de") return std::to_string(d.day) + ". " + german[month] + " " + std::to_string(d.year);
    if (language == "fr")
        return (d.day == 1 ? std::string("1er") : std::to_string(d.day)) + " " + french[month] + " " +
               std::to_string(d.year);
    return std::to_string(d.day) + " " + english[month] + " " + std::to_string(d.year);
}

std::string dayFirst(const std::string& date) {
    const Date d = dateOf(date);
    return twoDigits(d.day) + "/" + twoDigits(d.month) + "/" + std::to_string(d.year);
}

std::string monthFirst(const std::string& date) {
    const Date d = dateOf(date);
    return twoDigits(d.month) + "/" + twoDigits(d.day) + "/" + std::to_string(d.year);
}

std::string dotted(const std::string& date) {
    const Date d = dateOf(date);
    return twoDigits(d.day) + "." + twoDigits(d.month) + "." + std::to_string(d.year);
}

// Appends to the lines already there. The tab is the one drawPage() splits at, so a label must not
// hold one itself. Items of 1999 and 501 cents return 2500, which the caller can print as the
// total.
std::int64_t itemLines(KnownDocument::Lines& lines, const std::vector<Item>& items, const std::string& language) {
    std::int64_t sum = 0;
    for (const Item& item : items) {
        lines.push_back(item.label + "\t" + amount(item.cents, language));
        sum += item.cents;
    }
    return sum;
}

} // namespace printed

std::vector<KnownDocument> knownDocuments() {
    std::vector<KnownDocument> all;
    for (auto* language : {englishDocuments, germanDocuments, frenchDocuments})
        for (KnownDocument& document : language()) all.push_back(std::move(document));
    // The number is the place in the whole list, so a document added in the middle renames all
    // those after it. PageKeepProbe matches saved reads by file name and seeds the drawing with
    // the same index, so such a change affects both.
    for (std::size_t i = 0; i < all.size(); ++i) {
        // In the order of the Source enum, whose value is the index.
        static const char* sources[] = {"", "-scan", "-photo"};
        char name[64];
        std::snprintf(name, sizeof name, "%02zu-%s-%s%s.pdf", i + 1, all[i].language.c_str(), all[i].kind.c_str(),
                      sources[static_cast<int>(all[i].source)]);
        all[i].file = name;
    }
    return all;
}

// PageKeepProbe writes a PDF only where the file is missing, so a change to the drawing shows
// there only once the old files are removed.
void writeDocument(const KnownDocument& document, std::size_t seed, const std::filesystem::path& to) {
    std::mt19937 random(static_cast<std::mt19937::result_type>(seed * 7919 + 17));
    cairo_surface_t* surface = cairo_pdf_surface_create(to.c_str(), pageWidth, pageHeight);
    cairo_t* pdf = cairo_create(surface);
    for (const KnownDocument::Lines& lines : document.pages) {
        if (document.source == Source::text) {
            cairo_pdf_surface_set_size(surface, pageWidth, pageHeight);
            drawPage(pdf, document, lines);
        } else {
            const Picture picture = document.source == Source::scan ? scanned(document, lines, random)
                                                                    : photographed(document, lines, random);
            // A scan fills the page; a photo's page is the photo at 150 dpi, as a phone's PDF makes it.
            const double scale = document.source == Source::scan ? pageWidth / picture.width : 72.0 / 150;
            // The size holds for the current page only if set before anything is drawn on it, and
            // it stays for later pages, so both branches set it.
            cairo_pdf_surface_set_size(surface, picture.width * scale, picture.height * scale);
            // Without the save and restore, the scale of one page would multiply into the next.
            cairo_save(pdf);
            cairo_scale(pdf, scale, scale);
            cairo_set_source_surface(pdf, picture.surface, 0, 0);
            cairo_paint(pdf);
            cairo_restore(pdf);
            // Gives up only this function's reference; cairo keeps what the PDF still needs of the
            // image.
            cairo_surface_destroy(picture.surface);
        }
        cairo_show_page(pdf);
    }
    cairo_destroy(pdf);
    // Finishing writes out the rest of the PDF, so the file is complete when the function returns.
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
}

} // namespace qor::bench
