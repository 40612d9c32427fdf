/*
 * Moves the boxes of read lines onto the boxes of recognised ink lines that carry nearly the same
 * text. LineBoxes::fit first turns both lists into a Table of comparable keys and approximate
 * matches, then takes the matches whose place is clear as samples and fits a Drift from them, one
 * Axis per direction. With that drift, assign gives an ink line to at most one read line, weighing
 * likeness of text before position. A read line ends with the union of its ink boxes, with a slice
 * of a longer ink line, or with the box it came with. The order and text of the lines stay as they
 * were.
 */
#include "reading/LineBoxes.h"

#include "base/ModelText.h"

#include <unicode/uchar.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>

namespace qor {

namespace {

using Key = std::vector<int>;
using LineBoxes::Stretch;

constexpr double kInfinity = std::numeric_limits<double>::infinity();
// The distance given when a read line has no usable box. It is finite, so such a pairing still
// sorts ahead of one at kInfinity and isn't refused by the isinf checks in slice.
constexpr double kNoBox = 10000;
// One edit less than a fifth of a length that is a multiple of five.
constexpr double kTwinDistance = 1.0 - 0.8;

struct Rect {
    double x1, y1, x2, y2;
    double middleX() const { return (x1 + x2) / 2; }
    double middleY() const { return (y1 + y2) / 2; }
};

// A box that doesn't have exactly four numbers counts as no box.
std::optional<Rect> rect(const std::optional<Box>& box) {
    if (!box || box->size() != 4) return std::nullopt;
    const Box& b = *box;
    return Rect{double(b[0]), double(b[1]), double(b[2]), double(b[3])};
}

// Each distinct character gets a number, so keys compare as integers.
class Characters {
public:
    // Keeps only letters and numbers, lowercased by the root locale so that the device's language
    // can't change a key. With a fresh instance "A-b a" becomes 0, 1, 0. Keys compare only when
    // they come from the same instance.
    Key key(const std::string& text) {
        icu::UnicodeString lowered = icu::UnicodeString::fromUTF8(text);
        lowered.toLower(icu::Locale::getRoot());
        std::string folded;
        lowered.toUTF8String(folded);
        Key key;
        const TextCharacters characters(folded);
        for (std::size_t i = 0; i < characters.size(); ++i) {
            const std::string_view character = characters.at(i);
            int32_t at = 0;
            UChar32 first;
            U8_NEXT(reinterpret_cast<const uint8_t*>(character.data()), at, static_cast<int32_t>(character.size()),
                    first);
            // The first code point alone decides, so a letter followed by combining marks stays
            // one character of the key.
            if (!u_isUAlphabetic(first) && u_getNumericValue(first) == U_NO_NUMERIC_VALUE) continue;
            key.push_back(ids_.try_emplace(std::string(character), static_cast<int>(ids_.size())).first->second);
        }
        return key;
    }

private:
    std::map<std::string, int> ids_;
};

// An ink line's text found in the read line numbered model. lo and hi are positions in that read
// line's key, both inclusive; score is 1 less the edits per character of the ink line.
struct Found {
    std::size_t model = 0;
    double score = 0;
    std::size_t lo = 0;
    std::size_t hi = 0;
};

struct Option {
    std::size_t ink = 0;
    Found found;
    double distance = 0;
};

struct Ink {
    Key key;
    Rect box;
};

// keys and boxes share the index of the read lines; inks, founds and twins share another. Ink
// lines without a box or with a short key are left out, so an index into inks is not one into the
// recognised list.
struct Table {
    std::vector<Key> keys;
    std::vector<std::optional<Rect>> boxes;
    std::vector<Ink> inks;
    std::vector<std::vector<Found>> founds;
    std::vector<bool> twins;
};

// Maps a read coordinate to an ink coordinate; the defaults change nothing. misses holds each
// sample's read coordinate with what the straight line leaves over there, and slack is how far off
// a prediction may be.
struct Axis {
    double slope = 1;
    double offset = 0;
    double slack = 0;
    std::vector<std::pair<double, double>> misses;
};

struct Drift {
    Axis x;
    Axis y;
};

using Points = std::vector<std::pair<double, double>>;
using Span = std::pair<std::size_t, std::size_t>;

double length(const Key& key) { return static_cast<double>(key.size()); }

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t half = values.size() / 2;
    return values.size() % 2 ? values[half] : (values[half - 1] + values[half]) / 2;
}

// The median miss of the five samples nearest to v, which follows local bends of the page. Misses
// of 2, 3, 3, 4 and 30 give 3, so one wrong sample hardly counts.
double correction(const Axis& axis, double v) {
    if (axis.misses.empty()) return 0;
    auto nearest = axis.misses;
    std::stable_sort(nearest.begin(), nearest.end(),
                     [v](const auto& a, const auto& b) { return std::abs(a.first - v) < std::abs(b.first - v); });
    nearest.resize(std::min<std::size_t>(nearest.size(), 5));
    std::vector<double> residuals;
    for (const auto& miss : nearest) residuals.push_back(miss.second);
    return median(residuals);
}

double predict(const Axis& axis, double v) { return axis.offset + axis.slope * v + correction(axis, v); }

// Predictions are trusted less far from a sample: 100 units away from the nearest one adds 10 to
// the slack.
double slackAt(const Axis& axis, double v) {
    if (axis.misses.empty()) return axis.slack;
    double nearest = kInfinity;
    for (const auto& miss : axis.misses) nearest = std::min(nearest, std::abs(miss.first - v));
    return axis.slack + nearest / 10;
}

// A line through medians, so that a few wrong pairs don't tilt it. The points (100, 110) and (500,
// 530) give a slope of 420 / 400 = 1.05 and an offset of 5. Under three points the axis stays the
// identity with the least slack.
Axis fitAxis(const Points& points, double minSlack) {
    if (points.size() < 3) return {1, 0, minSlack, {}};
    std::vector<double> slopes;
    for (std::size_t i = 0; i < points.size(); ++i)
        for (std::size_t j = i + 1; j < points.size(); ++j) {
            const double run = points[j].first - points[i].first;
            // Points closer than 20 would turn a small reading error into a steep slope, and equal
            // ones would divide by zero.
            if (std::abs(run) >= 20) slopes.push_back((points[j].second - points[i].second) / run);
        }
    Axis axis;
    axis.slope = slopes.empty() ? 1 : std::clamp(median(slopes), 0.3, 3.0);
    std::vector<double> offsets;
    for (const auto& [x, y] : points) offsets.push_back(y - axis.slope * x);
    axis.offset = median(offsets);
    for (const auto& [x, y] : points) axis.misses.emplace_back(x, y - axis.slope * x - axis.offset);
    std::vector<double> residuals;
    // predict reads axis.misses, so these must be complete before the residuals are taken.
    for (const auto& [x, y] : points) residuals.push_back(std::abs(y - predict(axis, x)));
    axis.slack = std::max(minSlack, 4 * median(residuals));
    return axis;
}

// Likeness is measured against the ink line's length, so a short ink line can match fully inside a
// long paragraph. Ten characters with two edits score 0.8 and stay; with four they score 0.6 and
// are dropped.
std::optional<Found> found(const Key& ink, const Key& read, std::size_t model) {
    const auto stretch = LineBoxes::closest(ink, read);
    if (!stretch) return std::nullopt;
    const double score = 1 - static_cast<double>(stretch->distance) / length(ink);
    if (score < 0.7) return std::nullopt;
    return Found{model, score, stretch->lo, stretch->hi};
}

Table table(const std::vector<PageElement>& read, const std::vector<PageElement>& recognised) {
    // One numbering for both lists; with two, equal letters would get different numbers.
    Characters characters;
    Table t;
    for (const auto& line : read) {
        t.keys.push_back(characters.key(line.text));
        t.boxes.push_back(rect(line.box));
    }
    for (const auto& line : recognised) {
        const auto box = rect(line.box);
        Key key = characters.key(line.text);
        if (box && key.size() >= 3) t.inks.push_back({std::move(key), *box});
    }
    for (const Ink& ink : t.inks) {
        std::vector<Found> founds;
        for (std::size_t k = 0; k < t.keys.size(); ++k)
            if (auto f = found(ink.key, t.keys[k], k)) founds.push_back(*f);
        t.founds.push_back(std::move(founds));
    }
    // An ink line is a twin when another one says nearly the same, so its text alone can't tell
    // where it belongs; isSure refuses it.
    for (std::size_t j = 0; j < t.inks.size(); ++j) {
        const Key& a = t.inks[j].key;
        bool twin = false;
        for (std::size_t l = 0; l < t.inks.size() && !twin; ++l) {
            const Key& b = t.inks[l].key;
            // Lengths must be within four fifths of each other, or a short line contained in a
            // long one would pass for its twin. 10 against 12 is compared, 10 against 13 is not.
            if (l == j || 5 * a.size() < 4 * b.size() || 5 * b.size() < 4 * a.size()) continue;
            const auto stretch = LineBoxes::closest(a, b);
            twin = stretch && static_cast<double>(stretch->distance) <= length(a) * kTwinDistance;
        }
        t.twins.push_back(twin);
    }
    return t;
}

// Where the found text should sit inside the read line's box, as a fraction of its height.
double fraction(const Found& f, const Key& readKey) { return (double(f.lo) + double(f.hi) + 1) / 2 / length(readKey); }

// Pairs of read and ink positions, taken only where the text leaves little doubt about the place.
// The first list holds the x pairs, the second the y pairs.
std::pair<Points, Points> samples(const Table& t) {
    Points horizontal;
    Points vertical;
    for (std::size_t j = 0; j < t.inks.size(); ++j) {
        const Ink& ink = t.inks[j];
        std::vector<Found> strong;
        for (const Found& f : t.founds[j])
            if (f.score >= 0.8) strong.push_back(f);
        if (strong.empty()) continue;
        // Up to seven characters can turn up by chance inside a longer read line, so they count
        // only against lines of about their own length.
        if (ink.key.size() <= 7 && std::any_of(strong.begin(), strong.end(), [&](const Found& f) {
                return length(ink.key) < 0.8 * length(t.keys[f.model]);
            }))
            continue;
        std::vector<double> expected;
        for (const Found& f : strong) {
            const auto& box = t.boxes[f.model];
            if (!box || box->y1 >= box->y2) continue;
            // Characters 10 to 19 of a 20-character key have their middle at 0.75, so in a box
            // from 100 to 200 the ink is expected at 175.
            expected.push_back(fraction(f, t.keys[f.model]) * (box->y2 - box->y1) + box->y1);
        }
        // One strong match without a usable box drops the sample, as the ink may belong there.
        if (expected.size() != strong.size()) continue;
        const auto [low, high] = std::minmax_element(expected.begin(), expected.end());
        // Several matches may stand only if they point to nearly the same height; otherwise it is
        // open which one is meant.
        if (*high - *low > 10) continue;
        double sum = 0;
        for (const double e : expected) sum += e;
        vertical.emplace_back(sum / double(expected.size()), ink.box.middleY());
        const Found& only = strong.front();
        // Horizontal middles compare only when the ink line covers most of its one read line; half
        // a line has its middle elsewhere. The read box exists here, because the size check above
        // has passed.
        if (strong.size() == 1 && 0.8 * length(t.keys[only.model]) <= length(ink.key))
            horizontal.emplace_back(t.boxes[only.model]->middleX(), ink.box.middleX());
    }
    return {horizontal, vertical};
}

// How far an ink line lies from where the read box puts that text; none when it lies outside.
std::optional<double> positionDistance(const Rect& ink, const Rect& read, double f, const Drift& drift) {
    const double top = predict(drift.y, read.y1);
    const double bottom = predict(drift.y, read.y2);
    const double tolerance = slackAt(drift.y, read.middleY());
    const double middle = ink.middleY();
    if (middle < top - tolerance || middle > bottom + tolerance) return std::nullopt;
    // Being off sideways counts only beyond the box's edges, and then a quarter: 5 units off in
    // height and 40 past the right edge make 15.
    const double left = predict(drift.x, read.x1) - ink.middleX();
    const double right = ink.middleX() - predict(drift.x, read.x2);
    return std::abs(middle - (top + (bottom - top) * f)) + 0.25 * std::max({0.0, left, right});
}

// Two spans conflict when they share more than half of the shorter one. 0–9 and 5–14 share five of
// ten and may stand together; 0–9 and 4–13 share six and may not. The sums are signed because
// spans that don't touch give a negative overlap.
bool conflicts(const Span& span, const Span& used) {
    const auto overlap = static_cast<std::int64_t>(std::min(span.second, used.second)) -
                         static_cast<std::int64_t>(std::max(span.first, used.first)) + 1;
    const auto shorter = static_cast<std::int64_t>(std::min(used.second - used.first, span.second - span.first) + 1);
    return shorter < 2 * overlap;
}

bool conflictsWithAny(const Span& span, const std::vector<Span>& used) {
    return std::any_of(used.begin(), used.end(), [&](const Span& u) { return conflicts(span, u); });
}

// Looks for the ink line again in what other ink lines have left of the read line, so that a
// phrase written twice in a paragraph can go to two ink lines. Taken characters become -1, a
// number no character has.
std::optional<Found> rematch(std::size_t ink, std::size_t model, const std::vector<Span>& used, const Table& t) {
    Key masked = t.keys[model];
    for (const Span& span : used)
        for (std::size_t i = span.first; i <= span.second && i < masked.size(); ++i) masked[i] = -1;
    const auto f = found(t.inks[ink].key, masked, model);
    if (!f || conflictsWithAny({f->lo, f->hi}, used)) return std::nullopt;
    return f;
}

// Whether the text alone is enough to pair the ink line, even where the position speaks against
// it: one good match, no twin, and either eight characters or most of the read line.
bool isSure(std::size_t j, const Table& t) {
    const auto& founds = t.founds[j];
    if (t.twins[j] || founds.size() != 1 || founds.front().score < 0.8) return false;
    const double inkLength = length(t.inks[j].key);
    return inkLength >= 8 || 0.8 * length(t.keys[founds.front().model]) <= inkLength;
}

// Greedy: the best pairings are taken first, an ink line goes to one read line at most, and a read
// line may take several that don't conflict. The result is indexed by ink line, with none for
// those left over.
std::vector<std::optional<Option>> assign(const Table& t, const Drift& drift) {
    std::vector<Option> options;
    for (std::size_t j = 0; j < t.inks.size(); ++j) {
        const Rect& ink = t.inks[j].box;
        for (const Found& f : t.founds[j]) {
            const auto& read = t.boxes[f.model];
            if (!read || read->y1 >= read->y2) {
                options.push_back({j, f, kNoBox});
                continue;
            }
            const double predicted = predict(drift.y, read->y2) - predict(drift.y, read->y1);
            // A box less than two ink lines high is taken as one line and aimed at its middle. A
            // predicted height of 100 over ink 20 high is 5 lines, so there the place of the text
            // in the key sets the height. The floor of 1.0 keeps a flat ink box from dividing by
            // zero.
            const bool oneLine = predicted / std::max(ink.y2 - ink.y1, 1.0) < 2;
            const double at = oneLine ? 0.5 : fraction(f, t.keys[f.model]);
            if (const auto distance = positionDistance(ink, *read, at, drift))
                options.push_back({j, f, *distance});
            else if (isSure(j, t))
                options.push_back({j, f, kInfinity});
        }
    }
    std::stable_sort(options.begin(), options.end(), [](const Option& a, const Option& b) {
        // Scores are compared in tenths, so 0.96 and 1.0 are equal and position decides between
        // them. Rounding, unlike a tolerance, also keeps the order consistent for the sort.
        const double ra = std::round(a.found.score * 10);
        const double rb = std::round(b.found.score * 10);
        if (ra != rb) return ra > rb;
        return a.distance < b.distance;
    });
    std::vector<std::optional<Option>> assigned(t.inks.size());
    std::vector<std::vector<Span>> used(t.keys.size());
    for (Option option : options) {
        if (assigned[option.ink]) continue;
        auto& spans = used[option.found.model];
        if (conflictsWithAny({option.found.lo, option.found.hi}, spans)) {
            const auto again = rematch(option.ink, option.found.model, spans, t);
            if (!again) continue;
            option.found.score = again->score;
            option.found.lo = again->lo;
            option.found.hi = again->hi;
        }
        spans.emplace_back(option.found.lo, option.found.hi);
        assigned[option.ink] = option;
    }
    return assigned;
}

// The first place where a fits into b character for character, with a fifth of a wrong at most and
// no character added or lost. The division is whole: three or four characters must match exactly,
// five to nine may have one wrong. An empty key must not come here, as its span would end before
// its start.
std::optional<Span> occurrence(const Key& a, const Key& b) {
    if (b.size() < a.size()) return std::nullopt;
    for (std::size_t o = 0; o + a.size() <= b.size(); ++o) {
        std::size_t mismatches = 0;
        for (std::size_t i = 0; i < a.size(); ++i) mismatches += a[i] != b[o + i];
        if (mismatches <= a.size() / 5) return Span{o, o + a.size() - 1};
    }
    return std::nullopt;
}

// For a read line that got no ink line of its own: finds an ink line that contains its text, as
// when two columns were recognised as one line, and cuts out its part. That ink line may already
// be assigned elsewhere.
std::optional<Box> slice(std::size_t k, const Drift& drift, const Table& t) {
    const Key& key = t.keys[k];
    if (key.size() < 3) return std::nullopt;
    struct Candidate {
        std::size_t ink;
        Span range;
        double distance;
    };
    std::vector<Candidate> candidates;
    const auto& read = t.boxes[k];
    for (std::size_t j = 0; j < t.inks.size(); ++j) {
        const auto range = occurrence(key, t.inks[j].key);
        if (!range) continue;
        double distance = kNoBox;
        if (read && read->y1 < read->y2)
            distance = positionDistance(t.inks[j].box, *read, 0.5, drift).value_or(kInfinity);
        candidates.push_back({j, *range, distance});
    }
    if (candidates.empty()) return std::nullopt;
    const Candidate* taken = &candidates.front();
    if (candidates.size() == 1) {
        // A single candidate out of reach is believed only if the text has more than seven
        // characters. Among several, one must be within reach.
        if (std::isinf(taken->distance) && key.size() <= 7) return std::nullopt;
    } else {
        for (const Candidate& c : candidates)
            if (c.distance < taken->distance) taken = &c;
        if (std::isinf(taken->distance)) return std::nullopt;
    }
    const Rect& box = t.inks[taken->ink].box;
    const double width = box.x2 - box.x1;
    const double inkLength = length(t.inks[taken->ink].key);
    // Characters are taken as equally wide, and rounding goes outwards. Characters 10 to 19 of 40
    // in a box from 100 to 500 give 200 to 300.
    const double left = box.x1 + std::trunc(double(taken->range.first) * width / inkLength);
    const double right = box.x1 + std::ceil(double(taken->range.second + 1) * width / inkLength);
    return Box{std::int64_t(left), std::int64_t(box.y1), std::int64_t(right), std::int64_t(box.y2)};
}

// Rounded and held between 0 and 1000, since a fitted axis can point past the page's edge.
std::int64_t mappedCoordinate(const Axis& axis, double v) {
    const double p = predict(axis, v);
    if (p <= 0) return 0;
    return static_cast<std::int64_t>(std::round(std::min(p, 1000.0)));
}

std::optional<Box> mapped(const Rect& read, const Drift& drift) {
    if (read.y1 >= read.y2) return std::nullopt;
    return Box{mappedCoordinate(drift.x, read.x1), mappedCoordinate(drift.y, read.y1),
               mappedCoordinate(drift.x, read.x2), mappedCoordinate(drift.y, read.y2)};
}

Box unite(const Box& a, const Box& b) {
    return {std::min(a[0], b[0]), std::min(a[1], b[1]), std::max(a[2], b[2]), std::max(a[3], b[3])};
}

Box inkBox(const Ink& ink) {
    return {std::int64_t(ink.box.x1), std::int64_t(ink.box.y1), std::int64_t(ink.box.x2), std::int64_t(ink.box.y2)};
}

} // namespace

// Edit distance of the whole pattern to the stretch of text nearest to it, row by row over the
// pattern, with only two rows kept. start carries along the text position where each cell's
// alignment began. The time grows with the product of both lengths.
std::optional<Stretch> LineBoxes::closest(const std::vector<int>& pattern, const std::vector<int>& text) {
    const std::size_t n = text.size();
    if (pattern.empty() || n == 0) return std::nullopt;
    // The first row costs nothing in any column, so a match may begin anywhere in the text.
    std::vector<std::size_t> previousCost(n + 1, 0), cost(n + 1), previousStart(n + 1), start(n + 1);
    for (std::size_t c = 0; c <= n; ++c) previousStart[c] = c;
    for (std::size_t r = 1; r <= pattern.size(); ++r) {
        cost[0] = r;
        start[0] = 0;
        for (std::size_t c = 1; c <= n; ++c) {
            const std::size_t diagonal = previousCost[c - 1] + (pattern[r - 1] == text[c - 1] ? 0 : 1);
            const std::size_t up = previousCost[c] + 1;
            const std::size_t left = cost[c - 1] + 1;
            if (diagonal <= up && diagonal <= left) {
                cost[c] = diagonal;
                start[c] = previousStart[c - 1];
            } else if (left < up) {
                cost[c] = left;
                start[c] = start[c - 1];
            } else {
                cost[c] = up;
                start[c] = previousStart[c];
            }
        }
        std::swap(cost, previousCost);
        std::swap(start, previousStart);
    }
    std::size_t end = 1;
    // After the last swap previousCost holds the final row. Its smallest cell ends the match, the
    // earliest on a tie: 1 2 3 in 9 1 2 4 3 gives distance 1 over positions 1 to 2.
    for (std::size_t c = 2; c <= n; ++c)
        if (previousCost[c] < previousCost[end]) end = c;
    return Stretch{previousCost[end], std::min(previousStart[end], end - 1), end - 1};
}

std::vector<PageElement> LineBoxes::fit(const std::vector<PageElement>& read,
                                        const std::optional<std::vector<PageElement>>& ink) {
    // Without ink there is nothing to fit to, and the boxes come back unchanged.
    if (!ink || ink->empty() || read.empty()) return read;
    const Table t = table(read, *ink);
    const auto [horizontal, vertical] = samples(t);
    const Drift drift{fitAxis(horizontal, 40), fitAxis(vertical, 20)};
    const auto assigned = assign(t, drift);

    std::vector<PageElement> fitted = read;
    for (std::size_t k = 0; k < fitted.size(); ++k) {
        if (t.keys[k].empty()) {
            // A line with no letter or number can't be matched by text, so it is left without a
            // box.
            fitted[k].box = std::nullopt;
            continue;
        }
        std::optional<Box> united;
        std::size_t covered = 0;
        for (const auto& option : assigned) {
            if (!option || option->found.model != k) continue;
            const Box box = inkBox(t.inks[option->ink]);
            united = united ? unite(*united, box) : box;
            covered += option->found.hi - option->found.lo + 1;
        }
        if (!united) {
            // When no slice is found either, the line keeps the box it was read with, not moved by
            // the drift.
            if (auto box = slice(k, drift, t)) fitted[k].box = std::move(box);
            continue;
        }
        // Too little of the text was found in ink, so the ink boxes alone would cut the line
        // short; its own box, moved by the drift, is added. With 50 characters this happens below
        // 30 covered.
        if (double(covered) < 0.6 * length(t.keys[k]) && t.boxes[k]) {
            if (const auto widened = mapped(*t.boxes[k], drift)) united = unite(*united, *widened);
        }
        fitted[k].box = united;
    }
    return fitted;
}

} // namespace qor
