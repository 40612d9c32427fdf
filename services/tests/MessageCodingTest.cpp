/*
 * Pins the JSON text of the records that MessageCoding writes and reads, by comparing literals,
 * decoding what was encoded and matching the words of a DecodingError. A helper turns a failed
 * decode into a string, so malformed inputs can stand in a table beside the reason expected of
 * them, and small builders complete the record around the one member a case varies. Other tests
 * cover bytes carried beside a blob, the repair of ill-formed UTF-8, the scan for a top-level
 * integer, and the equality of small value types. Each test builds its own input, so their order
 * doesn't matter.
 */
#include "services/JsonScan.h"
#include "services/Message.h"
#include "services/ServiceMessages.h"
#include "services/Utf8.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <random>

namespace qor {
namespace {

// The failure text of decoding blob as T, or "decoded" when it decodes.
template <class T>
std::string decodeFailure(std::string_view blob) {
    // Only DecodingError is caught, so any other exception leaves this function and fails the
    // calling test instead of being compared as a reason.
    try {
        MessageCoding::decode<T>(blob);
        return "decoded";
    } catch (const DecodingError& error) {
        return error.what();
    }
}

// Encoding, decoding and encoding again gives the same text, so no field is lost or changed.
template <class T>
void expectRoundTrip(const T& value) {
    // Comparing the two texts rather than the two values means T needs no operator==.
    const Blob first = MessageCoding::encode(value);
    // encode doesn't throw for a record it can't write but returns a blob with a single error
    // member. Without this check that case would surface only as a confusing failure to decode.
    // ASSERT leaves this helper, not the test that called it.
    ASSERT_FALSE(first.starts_with(R"({"error":"encode failed)")) << first;
    EXPECT_EQ(MessageCoding::encode(MessageCoding::decode<T>(first)), first);
}

// The encoder is wrapped in a function so that records of different types fit one table.
struct WrittenCase {
    const char* name;
    std::function<Blob()> encode;
    const char* expected;
};

// The texts are compared whole, so renaming or reordering members, or adding a required one, shows
// up here. An absent optional is left out entirely rather than written as null, as error is in the
// empty load reply.
TEST(MessageCoding, RecordsAreWrittenCompactInDeclarationOrderWithoutAbsentOptionals) {
    // A lambda in the table captures this by reference, so it has to live until the loop at the
    // end has run the encoders.
    PageReply unreadable;
    unreadable.error = "not a readable PDF";
    const WrittenCase cases[] = {
        {"empty load reply", [] { return MessageCoding::encode(LoadReply{}); },
         R"({"seconds":0,"warmupSeconds":0,"modelBytes":0,"metal":{"allocated":0,"recommendedMax":0},"log":""})"},
        {"empty status", [] { return MessageCoding::encode(ServiceStatus{}); },
         R"({"pid":0,"bundleID":"","loaded":[],"activeRequests":0,"metal":{"allocated":0,"recommendedMax":0}})"},
        {"status with roles",
         [] {
             return MessageCoding::encode(
                 ServiceStatus{.pid = -7, .bundleID = "b", .loaded = {ModelRole::llm, ModelRole::draft}});
         },
         R"({"pid":-7,"bundleID":"b","loaded":["llm","draft"],"activeRequests":0,"metal":{"allocated":0,"recommendedMax":0}})"},
        {"load request",
         [] {
             return MessageCoding::encode(LoadRequest{ModelRole::reranker, 8192, 4, 512, 256, 0});
         },
         R"({"role":"reranker","contextLength":8192,"slots":4,"batchSize":512,"microBatchSize":256,"draftTokens":0})"},
        {"fresh generate reply", [] { return MessageCoding::encode(GenerateReply{.id = "g1"}); },
         R"({"id":"g1","text":"","stop":"error","promptTokens":0,"cachedTokens":0,"generatedTokens":0,"draftedTokens":0,"acceptedTokens":0,"timeToFirstToken":0,"totalSeconds":0})"},
        {"generate request without image and schema",
         [] {
             // The floats must be written with the shortest text that reads back as the same
             // float. Widened to double first, 0.1f would come out as 0.10000000149011612.
             return MessageCoding::encode(GenerateRequest{.id = "r",
                                                          .messages = {{"user", "hi"}},
                                                          .maxTokens = 5,
                                                          .temperature = 0.1f,
                                                          .repeatPenalty = 1.1f,
                                                          .interactive = true});
         },
         R"({"id":"r","messages":[{"role":"user","content":"hi"}],"maxTokens":5,"temperature":0.1,"repeatPenalty":1.1,"cachedPrefixMessages":0,"interactive":true,"compactJSON":false,"stopOnRepeat":false})"},
        {"generate request with image and schema",
         [] {
             // The two bytes 'a' and 'b' give YWI=, with one padding sign because the last group
             // holds only two bytes. jsonSchema travels as a string that contains JSON, not as a
             // nested object.
             return MessageCoding::encode(
                 GenerateRequest{.id = "r", .image = Bytes{'a', 'b'}, .jsonSchema = "{}", .temperature = 1.5f});
         },
         R"({"id":"r","messages":[],"image":"YWI=","maxTokens":0,"jsonSchema":"{}","temperature":1.5,"repeatPenalty":0,"cachedPrefixMessages":0,"interactive":false,"compactJSON":false,"stopOnRepeat":false})"},
        {"empty embed reply", [] { return MessageCoding::encode(EmbedReply{}); }, R"({"vectors":[],"seconds":0})"},
        {"empty rerank reply", [] { return MessageCoding::encode(RerankReply{}); }, R"({"scores":[],"seconds":0})"},
        {"count reply without the llm", [] { return MessageCoding::encode(CountReply{.error = "llm not loaded"}); },
         R"({"tokens":[],"error":"llm not loaded"})"},
        {"empty classify reply", [] { return MessageCoding::encode(ClassifyReply{}); },
         R"({"answers":{},"promptTokens":0,"seconds":0})"},
        {"classify request",
         [] {
             // Three bytes fill one base64 group, so there is no padding: FF 00 10 splits into the
             // six-bit values 63, 48, 0 and 16, which are "/", "w", "A" and "Q". The slash belongs
             // to the standard alphabet; the URL alphabet has "_" in its place.
             return MessageCoding::encode(ClassifyRequest{Bytes{0xFF, 0x00, 0x10}});
         },
         R"({"image":"/wAQ"})"},
        {"page request",
         [] {
             // A box is written as a bare array of its four numbers, so their order carries the
             // meaning.
             return MessageCoding::encode(PageRequest{0, 150, true, true, Box{0, 0, 1000, 500}, false});
         },
         R"({"page":0,"dpi":150,"wantsImage":true,"recognize":true,"crop":[0,0,1000,500],"lineBoxes":false})"},
        {"unreadable page reply", [&] { return MessageCoding::encode(unreadable); },
         R"({"pageCount":0,"pixelWidth":0,"pixelHeight":0,"renderSeconds":0,"recognizeSeconds":0,"paragraphs":0,"tables":[],"lines":[],"imageCoverage":0,"pictures":[],"source":"vision","error":"not a readable PDF"})"},
        {"stored element list",
         [] {
             // A list can be encoded without a record around it. The second element has no box and
             // so leaves that member out.
             return MessageCoding::encode(std::vector<PageElement>{{"Total 12.50", Box{1, 2, 3, 4}, "vision"},
                                                                   {"logo", std::nullopt, PageElement::picture}});
         },
         R"([{"text":"Total 12.50","box":[1,2,3,4],"type":"vision"},{"text":"logo","type":"picture"}])"},
        {"stored table list",
         [] {
             // Rows keep their own lengths; the shorter one isn't padded to two cells.
             return MessageCoding::encode(std::vector<PageTable>{{{{"a", "b"}, {"c"}}}});
         },
         R"([{"rows":[["a","b"],["c"]]}])"},
        {"reals keep their value and sign",
         [] {
             // The last score is 2 to the 53rd plus 1, which a double can't hold, so the literal
             // is already rounded to 9007199254740992 before it is encoded. Negative zero keeps
             // its fraction as -0.0, since a reader that took it for an integer would lose the
             // sign, while 3 seconds are written as a plain 3.
             return MessageCoding::encode(
                 RerankReply{.scores = {0.1, -2.5, 1e300, -0.0, 9007199254740993.0}, .seconds = 3});
         },
         R"({"scores":[0.1,-2.5,1e+300,-0.0,9.007199254740992e+15],"seconds":3})"},
    };
    for (const auto& testCase : cases) EXPECT_EQ(testCase.encode(), testCase.expected) << testCase.name;
}

TEST(MessageCoding, FilledRecordsSurviveARoundTrip) {
    // Neighbouring fields of the same type get different numbers, so a decoder that swaps two
    // members gives a different text.
    expectRoundTrip(LoadRequest{ModelRole::classifier, 1, 2, 3, 4, 5});
    // The highest unsigned 64-bit value has to come back digit for digit. A detour through double
    // would round it up to 2 to the 64th.
    expectRoundTrip(
        LoadReply{1.25, 0.5, std::numeric_limits<std::uint64_t>::max(), {10, 20}, "log\nline", "model load failed: x"});
    expectRoundTrip(ServiceStatus{
        std::numeric_limits<std::int32_t>::min(), "com.example", {ModelRole::llm, ModelRole::classifier}, 3, {1, 2}});
    // The quotes in the message, the schema and the last field have to be escaped, since each of
    // them sits inside a JSON string.
    expectRoundTrip(GenerateRequest{"id",
                                    {{"system", "s"}, {"user", "ü \"q\""}},
                                    Bytes{1, 2, 3, 4},
                                    64,
                                    "{\"type\":\"object\"}",
                                    0.7f,
                                    1.05f,
                                    1,
                                    true,
                                    true,
                                    true,
                                    "{\"document_type\":"});
    expectRoundTrip(GenerateReply{"id", "text", StopReason::cancelled, 1, 2, 3, 4, 5, 0.25, 1.75, std::nullopt});
    expectRoundTrip(EmbedRequest{{"a", "b"}});
    expectRoundTrip(RerankRequest{"q", {"d1", "d2"}});
    expectRoundTrip(CountRequest{{"x"}});
    expectRoundTrip(CountReply{{1, -2, 3}, std::nullopt});
    expectRoundTrip(ClassifyReply{{{"document_type", {{"receipt", 0.75}, {"invoice", 0.25}}}}, 128, 0.5, std::nullopt});
    PageReply page;
    page.pageCount = 3;
    page.tables = {{{{"a"}}}};
    page.lines = {"one", "two"};
    page.png = Bytes{0x89, 'P', 'N', 'G'};
    page.textLayer = "text";
    page.imageCoverage = 0.5;
    page.pictures = {{0, 0, 10, 10}};
    page.elements = std::vector<PageElement>{{"x", std::nullopt, "picture"}};
    page.visionLines = std::vector<PageElement>{{"y", Box{1, 2, 3, 4}, "vision"}};
    page.upright = 3;
    page.source = "model";
    page.classes = ClassifierAnswers{{"is_document", {{"yes", 1}}}};
    page.note = "cut off";
    expectRoundTrip(page);
}

TEST(MessageCoding, EmbedVectorsKeepOrderAndFloatValues) {
    // The largest finite float, a tiny negative one and a third, which has no finite binary form,
    // come back equal only if each is written with enough digits. The two vectors differ in
    // length, so neither length can be assumed from the other.
    const EmbedReply reply{{{0.1f, -1e-7f, 3.4028235e38f}, {1.0f / 3.0f}}, 0.5, std::nullopt};
    const auto decoded = MessageCoding::decode<EmbedReply>(MessageCoding::encode(reply));
    EXPECT_EQ(decoded.vectors, reply.vectors);
}

TEST(MessageCoding, LargeImageTravelsAsOneBase64String) {
    PageReply reply;
    // 6 MiB is divisible by 3, so the extra byte leaves a last group of one: the base64 text is
    // 8388612 characters long and ends in two padding signs.
    reply.png = Bytes(6 * 1024 * 1024 + 1);
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 random(7);
    for (auto& byte : *reply.png) byte = static_cast<std::uint8_t>(random());
    const auto decoded = MessageCoding::decode<PageReply>(MessageCoding::encode(reply));
    // ASSERT rather than EXPECT, because the next line dereferences the optional.
    ASSERT_TRUE(decoded.png.has_value());
    EXPECT_TRUE(*decoded.png == *reply.png);
}

// A record's large byte field crosses beside the blob, which leaves it out (a required one as the
// empty text); decoding puts it back, and a blob that holds the field itself still reads.
TEST(MessageCoding, LargeByteFieldsTravelBesideTheBlob) {
    Bytes big(6 * 1024 * 1024 + 1);
    std::mt19937 random(9);
    for (auto& byte : big) byte = static_cast<std::uint8_t>(random());
    PageReply page;
    page.png = big;
    page.lines = {"Gesamtbetrag 12,50 \u20ac"};
    // A picture of zero bytes is not the same as no picture: the first has to cross as present but
    // empty bytes, the second as none.
    PageReply emptyPicture;
    emptyPicture.png = Bytes{};
    GenerateRequest generate{.id = "g", .image = Bytes{1, 2, 3}};
    struct Case {
        const char* name;
        std::function<Message()> encode;
        std::function<std::optional<Bytes>(Message)> decode;
        // Serves both as what must travel beside the blob and as what decoding must give back;
        // nullopt stands for a record whose byte field is absent.
        std::optional<Bytes> bytes;
        const char* blobHas; // the byte member as the blob writes it, or none
    };
    // decodeMessage is handed a Message by move. The loop's own message is const, so calling this
    // copies it and leaves the original unchanged.
    const auto png = [](Message m) { return MessageCoding::decodeMessage<PageReply>(std::move(m)).png; };
    const std::vector<Case> cases{
        {"page with its picture", [&] { return MessageCoding::encodeMessage(page); }, png, big, nullptr},
        {"page with an empty picture", [&] { return MessageCoding::encodeMessage(emptyPicture); }, png, Bytes{},
         nullptr},
        {"page without a picture", [] { return MessageCoding::encodeMessage(PageReply{}); }, png, std::nullopt,
         nullptr},
        {"generation with an image", [&] { return MessageCoding::encodeMessage(generate); },
         [](Message m) { return MessageCoding::decodeMessage<GenerateRequest>(std::move(m)).image; }, Bytes{1, 2, 3},
         nullptr},
        {"classification",
         [] {
             return MessageCoding::encodeMessage(ClassifyRequest{Bytes{0xff, 0}});
         },
         [](Message m) { return std::optional(MessageCoding::decodeMessage<ClassifyRequest>(std::move(m)).image); },
         Bytes{0xff, 0}, R"("image":"")"},
    };
    for (const Case& c : cases) {
        const Message message = c.encode();
        EXPECT_EQ(message.bytes.has_value(), c.bytes.has_value()) << c.name;
        // A difference in presence was reported by the line above, which doesn't end the test, so
        // both sides are checked again before they are dereferenced.
        if (c.bytes && message.bytes) {
            EXPECT_TRUE(Bytes(message.bytes->begin(), message.bytes->end()) == *c.bytes) << c.name;
        }
        // Looking for both byte member names in each blob works because no text in these records
        // holds either name in quotes.
        const bool member =
            message.blob.find(R"("png")") != std::string::npos || message.blob.find(R"("image")") != std::string::npos;
        EXPECT_EQ(member, c.blobHas != nullptr) << c.name << ": " << message.blob;
        if (c.blobHas) {
            EXPECT_NE(message.blob.find(c.blobHas), std::string::npos) << c.name << ": " << message.blob;
        }
        // Whole optionals are compared, so an absent picture must not come back as an empty one.
        EXPECT_TRUE(c.decode(message) == c.bytes) << c.name;
    }
    EXPECT_EQ(MessageCoding::decodeMessage<PageReply>(MessageCoding::encodeMessage(page)).lines, page.lines);
    // The picture inside the blob as base64, as a stored or older reply has it.
    EXPECT_TRUE(MessageCoding::decodeMessage<PageReply>({MessageCoding::encode(page)}).png == big);
    // Bytes beside a record that has no place for them.
    EXPECT_THROW(MessageCoding::decodeMessage<PageRequest>({MessageCoding::encode(PageRequest{}), "x"}), DecodingError);
}

TEST(MessageCoding, OptionalMembersMissingOrNullReadAsAbsent) {
    // For an optional member, null and missing mean the same. For a required one both are
    // failures, as the cases for log in the table of malformed messages show.
    const auto load = MessageCoding::decode<LoadReply>(
        R"({"seconds":1,"warmupSeconds":0,"modelBytes":0,"metal":{"allocated":0,"recommendedMax":0},"log":"","error":null})");
    EXPECT_FALSE(load.error.has_value());
    const auto request = MessageCoding::decode<GenerateRequest>(
        R"({"id":"r","messages":[],"image":null,"maxTokens":1,"temperature":0,"repeatPenalty":1,"cachedPrefixMessages":0,"interactive":false,"compactJSON":false,"stopOnRepeat":false})");
    EXPECT_FALSE(request.image.has_value());
    EXPECT_FALSE(request.jsonSchema.has_value());
    const auto pageRequest = MessageCoding::decode<PageRequest>(
        R"({"page":2,"dpi":300,"wantsImage":false,"recognize":false,"lineBoxes":true})");
    EXPECT_FALSE(pageRequest.crop.has_value());
    const auto reply = MessageCoding::decode<PageReply>(
        R"({"pageCount":1,"pixelWidth":0,"pixelHeight":0,"renderSeconds":0,"recognizeSeconds":0,"paragraphs":0,"tables":[],"lines":[],"imageCoverage":0,"pictures":[],"source":"text-layer"})");
    EXPECT_EQ(reply.source, "text-layer");
    // Each optional is tested for presence, not content, so one that held an empty list would fail
    // this as well.
    EXPECT_FALSE(reply.elements || reply.visionLines || reply.png || reply.textLayer || reply.classes || reply.note ||
                 reply.error);
    const auto element = MessageCoding::decode<PageElement>(R"({"text":"t","box":null,"type":"vision"})");
    EXPECT_FALSE(element.box.has_value());
    // Encoding again leaves the member out, so a null in a stored text is not carried on.
    EXPECT_EQ(MessageCoding::encode(element), R"({"text":"t","type":"vision"})");
}

TEST(MessageCoding, UnknownMembersAndAnyOrderAreAccepted) {
    // Members are found by name, not position: draftTokens comes first here although it is written
    // last, and the unknown member is skipped together with the values nested in it.
    const auto request = MessageCoding::decode<LoadRequest>(
        R"({"draftTokens":4,"extra":{"x":[1]},"role":"llm","slots":2,"contextLength":4096,"batchSize":512,"microBatchSize":128})");
    EXPECT_EQ(request.role, ModelRole::llm);
    EXPECT_EQ(request.contextLength, 4096);
    EXPECT_EQ(request.draftTokens, 4);
}

TEST(MessageCoding, IntegersAcceptExactValuesWithinTheirWidth) {
    // The first number is 2 to the 64th minus 1, the highest that fits. An integer may also be
    // written as a real if its value is whole: 2.0 here and 1e3 below are accepted, while 1.5 is
    // refused among the malformed messages.
    const auto metal = MessageCoding::decode<MetalMemory>(R"({"allocated":18446744073709551615,"recommendedMax":2.0})");
    EXPECT_EQ(metal.allocated, std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(metal.recommendedMax, 2u);
    // Both negative numbers are the lowest of their width, 32 and 64 bits, so the range checks
    // have to include the lower bound itself.
    const auto status = MessageCoding::decode<ServiceStatus>(
        R"({"pid":-2147483648,"bundleID":"","loaded":[],"activeRequests":-9223372036854775808,"metal":{"allocated":0,"recommendedMax":1e3}})");
    EXPECT_EQ(status.pid, std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(status.activeRequests, std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(status.metal.recommendedMax, 1000u);
}

// decode returns the reason as text instead of throwing, which lets cases for different record
// types share one table.
struct FailureCase {
    const char* name;
    std::function<std::string()> decode;
    const char* expected; // what the failure text holds
};

// A complete and valid metal object, so that a built text fails only for the member its case is
// about.
constexpr const char* metalJSON = R"({"allocated":0,"recommendedMax":0})";

// The members are pasted in front of the closing brace and so bring their own leading comma. The
// base has no log, which is required, so a case about another member has to supply one.
std::string loadReplyWith(const std::string& members) {
    return R"({"seconds":0,"warmupSeconds":0,"modelBytes":0,"metal":)" + std::string(metalJSON) + members + "}";
}

// Both arguments are JSON text rather than values, so a case can pass what the field itself
// couldn't hold, such as 2147483648 for a signed 32-bit pid.
std::string statusWith(const std::string& pid, const std::string& loaded) {
    return R"({"pid":)" + pid + R"(,"bundleID":"","loaded":)" + loaded + R"(,"activeRequests":0,"metal":)" + metalJSON +
           "}";
}

// JSON text again, which is how a case tells the string "3", passed with its quotes, from the
// number 3.
std::string loadRequestWith(const std::string& slots) {
    return R"({"role":"llm","contextLength":1,"slots":)" + slots +
           R"(,"batchSize":1,"microBatchSize":1,"draftTokens":0})";
}

// The base leaves out temperature and interactive, so cases that are about one of them still have
// to supply the other.
std::string generateRequestWith(const std::string& members) {
    return R"({"id":"r","messages":[],"maxTokens":1,"repeatPenalty":1,"cachedPrefixMessages":0,"compactJSON":false,"stopOnRepeat":false)" +
           members + "}";
}

std::string generateReplyWith(const std::string& stop) {
    return R"({"id":"g","text":"","stop":)" + stop +
           R"(,"promptTokens":0,"cachedTokens":0,"generatedTokens":0,"draftedTokens":0,"acceptedTokens":0,"timeToFirstToken":0,"totalSeconds":0})";
}

// The expected words are searched for inside the reason, so many cases give only its beginning. A
// path starts with the record's type, adds members after a dot and list positions in brackets
// counted from 0, as in ServiceStatus.loaded[1]. A list decoded without a record has no type name,
// so its path starts at the bracket.
TEST(MessageCoding, MalformedMessagesFailAsAWholeNamingTheMember) {
    // The base64 cases accept one spelling per byte string: padded to a multiple of four, padding
    // only at the end, unused bits zero. YQ== is the byte 'a': Q is 16, or 010000, and its last
    // four bits are unused. In YR== the R is 17, or 010001, so an unused bit is set and the text
    // is refused.
    const FailureCase cases[] = {
        {"load reply without log", [] { return decodeFailure<LoadReply>(loadReplyWith("")); },
         "LoadReply.log: required member is missing"},
        {"load reply with null log", [] { return decodeFailure<LoadReply>(loadReplyWith(R"(,"log":null)")); },
         "LoadReply.log: required"},
        {"load reply with numeric error",
         [] { return decodeFailure<LoadReply>(loadReplyWith(R"(,"log":"","error":3)")); },
         "LoadReply.error: expected a string"},
        {"negative unsigned", [] { return decodeFailure<MetalMemory>(R"({"allocated":-1,"recommendedMax":0})"); },
         "MetalMemory.allocated: number does not fit an unsigned 64-bit integer"},
        {"unsigned above 64 bits",
         [] { return decodeFailure<MetalMemory>(R"({"allocated":18446744073709551616,"recommendedMax":0})"); },
         "MetalMemory.allocated: number does not fit"},
        {"nested negative unsigned",
         [] {
             // A failure inside a nested record carries the path from the outermost one. Decoded
             // alone, the same member is reported as MetalMemory.recommendedMax.
             return decodeFailure<ServiceStatus>(
                 R"({"pid":1,"bundleID":"","loaded":[],"activeRequests":0,"metal":{"allocated":0,"recommendedMax":-3}})");
         },
         "ServiceStatus.metal.recommendedMax: number does not fit"},
        {"pid above 32 bits", [] { return decodeFailure<ServiceStatus>(statusWith("2147483648", "[]")); },
         "ServiceStatus.pid: number does not fit a signed 32-bit integer"},
        {"pid below 32 bits", [] { return decodeFailure<ServiceStatus>(statusWith("-2147483649", "[]")); },
         "ServiceStatus.pid: number does not fit"},
        {"upper-case role in loaded", [] { return decodeFailure<ServiceStatus>(statusWith("1", R"(["llm","LLM"])")); },
         R"(ServiceStatus.loaded[1]: "LLM" is not a model role)"},
        {"loaded missing",
         [] {
             // No loaded models has to be written as an empty array; a missing list is not read as
             // one.
             return decodeFailure<ServiceStatus>(
                 R"({"pid":1,"bundleID":"","activeRequests":0,"metal":{"allocated":0,"recommendedMax":0}})");
         },
         "ServiceStatus.loaded: required"},
        {"fractional count", [] { return decodeFailure<LoadRequest>(loadRequestWith("1.5")); },
         "LoadRequest.slots: expected a signed 64-bit integer"},
        {"count as text", [] { return decodeFailure<LoadRequest>(loadRequestWith(R"("3")")); },
         "LoadRequest.slots: expected a signed 64-bit integer"},
        {"count above 64 bits", [] { return decodeFailure<LoadRequest>(loadRequestWith("9223372036854775808")); },
         "LoadRequest.slots: number does not fit"},
        {"count far above 64 bits", [] { return decodeFailure<LoadRequest>(loadRequestWith("1e19")); },
         "LoadRequest.slots: number does not fit"},
        {"load request without draftTokens",
         [] {
             // A missing number is refused as well, rather than read as 0.
             return decodeFailure<LoadRequest>(
                 R"({"role":"llm","contextLength":1,"slots":1,"batchSize":1,"microBatchSize":1})");
         },
         "LoadRequest.draftTokens: required"},
        {"role with a blank",
         [] {
             // Raw values must match exactly: the blank isn't trimmed, just as the capitals of
             // "LLM" aren't folded in the case above.
             return decodeFailure<LoadRequest>(
                 R"({"role":" llm","contextLength":1,"slots":1,"batchSize":1,"microBatchSize":1,"draftTokens":0})");
         },
         R"(LoadRequest.role: " llm" is not a model role)"},
        {"request without cachedPrefixMessages",
         [] {
             return decodeFailure<GenerateRequest>(
                 R"({"id":"r","messages":[],"maxTokens":1,"temperature":0,"repeatPenalty":1,"interactive":false,"compactJSON":false,"stopOnRepeat":false})");
         },
         "GenerateRequest.cachedPrefixMessages: required"},
        {"boolean as number",
         [] { return decodeFailure<GenerateRequest>(generateRequestWith(R"(,"temperature":0,"interactive":1)")); },
         "GenerateRequest.interactive: expected true or false"},
        {"temperature as other text",
         [] {
             // A real may arrive as text, but the spelling counts: "inf", "-inf" and "nan" are
             // read further down, while "Infinity" is not.
             return decodeFailure<GenerateRequest>(
                 generateRequestWith(R"(,"temperature":"Infinity","interactive":false)"));
         },
         R"(GenerateRequest.temperature: "Infinity" is not a number)"},
        {"temperature beyond a float",
         [] {
             // 1e39 is an ordinary double but lies above the largest float, about 3.4e38. It is
             // refused instead of turning into infinity.
             return decodeFailure<GenerateRequest>(generateRequestWith(R"(,"temperature":1e39,"interactive":false)"));
         },
         "GenerateRequest.temperature: number does not fit a 32-bit float"},
        {"message without content",
         [] {
             // The base already holds an empty messages list. Of a repeated name the last one
             // counts, so the list given here is the one that is read.
             return decodeFailure<GenerateRequest>(
                 generateRequestWith(R"(,"temperature":0,"interactive":false,"messages":[{"role":"user"}])"));
         },
         "GenerateRequest.messages[0].content: required"},
        {"stop in other capitalisation",
         [] { return decodeFailure<GenerateReply>(generateReplyWith(R"("EndOfText")")); },
         R"(GenerateReply.stop: "EndOfText" is not a stop reason)"},
        {"stop of no reason", [] { return decodeFailure<GenerateReply>(generateReplyWith(R"("finished")")); },
         "is not a stop reason"},
        {"vector with text", [] { return decodeFailure<EmbedReply>(R"({"vectors":[[1],[1,"x"]],"seconds":0})"); },
         "EmbedReply.vectors[1][1]: \"x\" is not a number"},
        {"answers as array",
         [] { return decodeFailure<ClassifyReply>(R"({"answers":[],"promptTokens":0,"seconds":0})"); },
         "ClassifyReply.answers: expected an object"},
        {"score as text",
         [] { return decodeFailure<ClassifyReply>(R"({"answers":{"q":{"a":"high"}},"promptTokens":0,"seconds":0})"); },
         "ClassifyReply.answers.q.a"},
        {"base64 with stray character", [] { return decodeFailure<ClassifyRequest>(R"({"image":"YW*="})"); },
         "ClassifyRequest.image: not valid base64"},
        {"base64 without padding", [] { return decodeFailure<ClassifyRequest>(R"({"image":"YQ"})"); },
         "not valid base64"},
        {"base64 with inner padding", [] { return decodeFailure<ClassifyRequest>(R"({"image":"YQ==YQ=="})"); },
         "not valid base64"},
        {"base64 with stray bits", [] { return decodeFailure<ClassifyRequest>(R"({"image":"YR=="})"); },
         "not valid base64"},
        {"base64 url alphabet", [] { return decodeFailure<ClassifyRequest>(R"({"image":"_-8="})"); },
         "not valid base64"},
        {"page request without lineBoxes",
         [] { return decodeFailure<PageRequest>(R"({"page":0,"dpi":72,"wantsImage":false,"recognize":false})"); },
         "PageRequest.lineBoxes: required"},
        {"page reply without source",
         [] {
             // A fresh PageReply has "vision" as its source, but decoding doesn't fall back on
             // that default: the text has to name the source.
             return decodeFailure<PageReply>(
                 R"({"pageCount":0,"pixelWidth":0,"pixelHeight":0,"renderSeconds":0,"recognizeSeconds":0,"paragraphs":0,"tables":[],"lines":[],"imageCoverage":0,"pictures":[]})");
         },
         "PageReply.source: required"},
        {"element list entry without type",
         [] { return decodeFailure<std::vector<PageElement>>(R"([{"text":"a","type":"vision"},{"text":"b"}])"); },
         "[1].type: required"},
        {"not JSON", [] { return decodeFailure<CountReply>(R"({"tokens":[1,)"); }, "not valid JSON"},
        {"not an object", [] { return decodeFailure<CountReply>("[]"); }, "CountReply: expected an object"},
        {"empty blob", [] { return decodeFailure<CountReply>(""); }, "not valid JSON"},
    };
    for (const auto& testCase : cases) {
        // A case that decodes after all yields "decoded", which holds none of the expected texts,
        // so it fails here too.
        const auto failure = testCase.decode();
        EXPECT_NE(failure.find(testCase.expected), std::string::npos) << testCase.name << ": " << failure;
    }
}

TEST(MessageCoding, NonFiniteRealsTravelAsText) {
    GenerateReply reply{.id = "g"};
    // JSON has no number for an infinity or for NaN, so such reals are written as short strings
    // and turned back on reading.
    reply.timeToFirstToken = -std::numeric_limits<double>::infinity();
    reply.totalSeconds = std::numeric_limits<double>::infinity();
    const auto blob = MessageCoding::encode(reply);
    // The closing brace is part of the pattern, so these two must be the last members written and
    // no absent error may follow them.
    EXPECT_NE(blob.find(R"("timeToFirstToken":"-inf","totalSeconds":"inf")"), std::string::npos) << blob;
    const auto decoded = MessageCoding::decode<GenerateReply>(blob);
    EXPECT_EQ(decoded.totalSeconds, std::numeric_limits<double>::infinity());
    EXPECT_EQ(decoded.timeToFirstToken, -std::numeric_limits<double>::infinity());

    const EmbedReply vectors{
        {{std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}}, 0, std::nullopt};
    const auto vectorBlob = MessageCoding::encode(vectors);
    EXPECT_EQ(vectorBlob, R"({"vectors":[["nan","inf"]],"seconds":0})");
    // This is a copy of the inner vector. A reference would dangle, since the decoded reply ends
    // with this statement.
    const auto floats = MessageCoding::decode<EmbedReply>(vectorBlob).vectors.at(0);
    // NaN is unequal even to itself, so EXPECT_EQ could not pass here.
    EXPECT_TRUE(std::isnan(floats.at(0)));
    EXPECT_EQ(floats.at(1), std::numeric_limits<float>::infinity());

    const auto request = MessageCoding::decode<PageRequest>(
        R"({"page":0,"dpi":"nan","wantsImage":false,"recognize":false,"lineBoxes":false})");
    EXPECT_TRUE(std::isnan(request.dpi));
}

TEST(MessageCoding, FallbackBlobIsOneEscapedErrorMember) {
    EXPECT_EQ(MessageCoding::fallbackBlob("boom"), R"({"error":"encode failed: boom"})");
    // The quotes, the backslash, the newline, the tab and the control byte 1 may not stand
    // unescaped in a JSON string.
    const std::string description = "a \"quoted\" C:\\path\nand\ttab\x01 end";
    const auto parsed = Json::parse(MessageCoding::fallbackBlob(description));
    ASSERT_TRUE(parsed.is_object());
    ASSERT_EQ(parsed.size(), 1u);
    EXPECT_EQ(parsed.at("error"), "encode failed: " + description);
}

TEST(MessageCoding, UnwritableRecordGivesTheFallbackThatNoReplyDecodes) {
    // The byte FF occurs nowhere in UTF-8, so this text can't be written as a JSON string, and
    // encode answers with the fallback instead of throwing.
    const Blob blob = MessageCoding::encode(GenerateReply{.id = "g", .text = "bad \xff byte"});
    const auto parsed = Json::parse(blob);
    ASSERT_EQ(parsed.size(), 1u);
    EXPECT_TRUE(parsed.at("error").get<std::string>().starts_with("encode failed: ")) << blob;
    // Each of these replies requires some member besides its optional error, so the fallback is
    // refused rather than read as an empty reply.
    const std::string failures[] = {
        decodeFailure<LoadReply>(blob),     decodeFailure<ServiceStatus>(blob), decodeFailure<GenerateReply>(blob),
        decodeFailure<EmbedReply>(blob),    decodeFailure<RerankReply>(blob),   decodeFailure<CountReply>(blob),
        decodeFailure<ClassifyReply>(blob), decodeFailure<PageReply>(blob),
    };
    for (const auto& failure : failures) EXPECT_NE(failure, "decoded");
}

// A request holding bytes that are not UTF-8 fails with a reason that quotes them replaced, so the
// reason itself travels back in a reply instead of "encode failed".
TEST(MessageCoding, FailuresOfRequestsThatAreNotUtf8CanBeSentBack) {
    // The Unicode replacement character U+FFFD, written in UTF-8.
    const std::string replacement = "\xef\xbf\xbd";
    const struct {
        const char* what;
        std::string blob;
    } cases[] = {
        {"stray byte in a text", "{\"role\":\"ll\xff\xfem\"}"},
        {"stray byte outside texts", "{\"role\":\"llm\",\xff}"},
        {"overlong form", "{\"role\":\"\xc0\xafllm\"}"},
        {"surrogate", "{\"role\":\"\xed\xa0\x80\"}"},
        {"sequence cut off", "{\"role\":\"caf\xc3"},
    };
    for (const auto& c : cases) {
        const std::string failure = decodeFailure<LoadRequest>(c.blob);
        EXPECT_TRUE(failure.starts_with("not valid JSON: ")) << c.what << ": " << failure;
        EXPECT_TRUE(isUtf8(failure)) << c.what << ": " << failure;
        LoadReply reply;
        reply.error = failure;
        // The reason goes out in a reply and must come back unchanged. If it still held the raw
        // bytes, encode would give the fallback, and decoding that as a LoadReply would throw.
        EXPECT_EQ(MessageCoding::decode<LoadReply>(MessageCoding::encode(reply)).error, failure) << c.what;
    }
    // Here the stray bytes lie within the text that the reason quotes, so they must have been
    // replaced, not dropped.
    EXPECT_NE(decodeFailure<LoadRequest>(cases[0].blob).find(replacement), std::string::npos);
}

TEST(Utf8, BytesOutsideWellFormedSequencesAreReplacedOneByOne) {
    // Replacement goes byte by byte: C0 AF gives two replacement characters, and so does the
    // cut-off E2 82 in front of the A, which then stays. Some literals are split in two because a
    // hex escape takes in every hex digit after it, so an "e" or "b" right behind one would become
    // part of the number.
    const struct {
        std::string text;
        std::string valid;
    } cases[] = {
        {"", ""},
        {"Gr\xc3\xbc\xc3\x9f"
         "e \xe6\x9d\xb1\xe4\xba\xac \xf0\x9f\x93\x84",
         "Gr\xc3\xbc\xc3\x9f"
         "e \xe6\x9d\xb1\xe4\xba\xac \xf0\x9f\x93\x84"},
        {"a\xff"
         "b",
         "a\xef\xbf\xbd"
         "b"},
        {"\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd"},                                 // overlong "/"
        {"\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},                 // surrogate
        {"\xf4\x90\x80\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"}, // above U+10FFFF
        {"caf\xc3", "caf\xef\xbf\xbd"},
        {"\xe2\x82"
         "A",
         "\xef\xbf\xbd\xef\xbf\xbd"
         "A"}, // a sequence cut short, byte by byte as well
    };
    for (const auto& c : cases) {
        EXPECT_EQ(validUtf8(c.text), c.valid);
        // The two columns are equal just where nothing had to be replaced, so the same table also
        // says which texts are well-formed.
        EXPECT_EQ(isUtf8(c.text), c.text == c.valid);
        EXPECT_TRUE(isUtf8(validUtf8(c.text)));
        // Scalars read with the same repair.
        EXPECT_EQ(toUtf8(fromUtf8(c.text)), c.valid);
    }
}

// The member is found as reading the whole text would find it: only at the top level, never in a
// nested object, a value or a string, the last of the name counting, and only as a whole number.
TEST(JsonCoding, ATopLevelIntegerIsFoundWithoutReadingTheText) {
    // An array of 300000 zeros, about 600000 characters, stands before the id in one case, so the
    // scan has to get past a large value to reach it.
    std::string wide = "[0";
    for (int i = 1; i < 300000; ++i) wide += ",0";
    wide += "]";
    // The scan is stricter than decoding a record: 2e3 is whole but not accepted, as only plain
    // digits count. If the last id is unusable, the result is nullopt and not an earlier id, as
    // with 5 followed by "6". An id already passed is still returned when the text breaks off
    // later, which gives 9 for the unclosed arrays.
    const struct {
        std::string text;
        std::optional<std::int64_t> id;
    } cases[] = {
        {R"({"id":7,"result":{}})", 7},
        {R"( {"result":{"id":1,"x":[{"id":2}]}, "id" : -12 } )", -12},
        {R"({"name":"id","value":"\"id\":3","id":4})", 4},
        {R"({"id":5,"id":6})", 6},
        {R"({"id":5,"id":"6"})", std::nullopt},
        {R"({"id":1.5})", std::nullopt},
        {R"({"id":2e3})", std::nullopt},
        {R"({"id":99999999999999999999})", std::nullopt},
        {R"({"ids":1,"i":2})", std::nullopt},
        {R"([{"id":1}])", std::nullopt},
        {R"("id")", std::nullopt},
        {R"({"result":{"x":)" + wide + R"(},"id":42})", 42},
        {R"({"id":9,"result":{"x":[[[[[)", 9},
        {R"({"result":"never ends)", std::nullopt},
        {R"({"result":{}} {"id":5})", std::nullopt},
    };
    for (const auto& c : cases) {
        // The trace is cut to 60 characters because one of the texts is over 600000 long.
        SCOPED_TRACE(c.text.substr(0, 60));
        EXPECT_EQ(jsonTopLevelInteger(c.text, "id"), c.id);
        // The last argument turns exceptions off. A text that isn't valid JSON then gives a
        // discarded value, which is no object, so the comparison with a full read is passed over
        // for it.
        const auto read = nlohmann::json::parse(c.text, nullptr, false);
        if (read.is_object() && read.contains("id") && read["id"].is_number_integer()) {
            EXPECT_EQ(c.id, read["id"].get<std::int64_t>()) << "reading finds another";
        }
    }
}

TEST(MessageCoding, RolesAndStopReasonsMatchTheirRawValuesExactly) {
    // An empty optional is unequal to any role, so a raw value that modelRole doesn't know fails
    // here.
    for (const auto role : allModelRoles) EXPECT_EQ(modelRole(rawValue(role)), role);
    // The loop above would still pass if a name changed in both directions at once; the literals
    // pin the actual text of the first and last role.
    EXPECT_STREQ(rawValue(allModelRoles.front()), "llm");
    EXPECT_STREQ(rawValue(allModelRoles.back()), "classifier");
    for (const char* text : {"LLM", " llm", "llm ", "all", ""}) EXPECT_FALSE(modelRole(text).has_value()) << text;
    for (const char* text : {"endOfText", "maxTokens", "repeating", "cancelled", "error"}) {
        const auto reason = stopReason(text);
        ASSERT_TRUE(reason.has_value()) << text;
        // STREQ compares the characters; EXPECT_EQ on two C strings would compare their addresses.
        EXPECT_STREQ(rawValue(*reason), text);
    }
    for (const char* text : {"EndOfText", "errors", "Error"}) EXPECT_FALSE(stopReason(text).has_value()) << text;
}

// An error's kind crosses as its raw value beside the words; a peer that sends none, or one this
// build doesn't know, is read as the generic kind, never as a reply that fails to decode.
TEST(MessageCoding, ErrorCodesCrossBesideTheMessageAndReadGenericWhenUnknown) {
    PageReply locked;
    locked.error = "the PDF is password-protected";
    locked.errorCode = ErrorCode::locked;
    const std::string blob = MessageCoding::encode(locked);
    // Checking the end of the blob shows that errorCode follows error directly and is the last
    // member.
    EXPECT_TRUE(blob.ends_with(R"("error":"the PDF is password-protected","errorCode":"locked"})")) << blob;
    EXPECT_EQ(MessageCoding::decode<PageReply>(blob).errorCode, ErrorCode::locked);

    // The text stops before its closing brace, so each check below can add a code or none. With
    // none the field stays absent; with an unknown or differently capitalised one it becomes
    // failed.
    const std::string older = R"({"vectors":[],"seconds":0,"error":"grammar: text 4 exceeds 512 tokens")";
    EXPECT_EQ(MessageCoding::decode<EmbedReply>(older + "}").errorCode, std::nullopt);
    EXPECT_EQ(MessageCoding::decode<EmbedReply>(older + R"(,"errorCode":"tooLongForModel"})").errorCode,
              ErrorCode::tooLongForModel);
    EXPECT_EQ(MessageCoding::decode<EmbedReply>(older + R"(,"errorCode":"somethingNewer"})").errorCode,
              ErrorCode::failed);
    EXPECT_EQ(MessageCoding::decode<EmbedReply>(older + R"(,"errorCode":"Locked"})").errorCode, ErrorCode::failed);
    // The tolerance covers unknown names only: a code that isn't a string still makes the whole
    // reply fail.
    EXPECT_EQ(decodeFailure<EmbedReply>(older + R"(,"errorCode":7})"), "EmbedReply.errorCode: expected a string");

    // A code whose raw value isn't read back would return as failed and so be noticed here. The
    // list is written by hand, so a new code is covered only once it is added.
    for (const auto code :
         {ErrorCode::failed, ErrorCode::notPDF, ErrorCode::damaged, ErrorCode::pageDamaged, ErrorCode::locked,
          ErrorCode::noPages, ErrorCode::tooLarge, ErrorCode::outOfMemory, ErrorCode::timedOut,
          ErrorCode::tooLongForModel, ErrorCode::modelNotLoaded, ErrorCode::modelMissing, ErrorCode::serviceEnded,
          ErrorCode::tooManyPages, ErrorCode::memoryInUse}) {
        GenerateReply reply;
        reply.error = "x";
        reply.errorCode = code;
        EXPECT_EQ(MessageCoding::decode<GenerateReply>(MessageCoding::encode(reply)).errorCode, code) << rawValue(code);
    }
}

TEST(MessageCoding, DecodeTokensPerSecondCountsTokensAfterTheFirst) {
    struct Case {
        std::int64_t generated;
        double first;
        double total;
        double expected;
    };
    // The fourth case leaves 9 tokens after the first and 1.25 - 0.25 = 1 second for them, hence
    // 9. With one token or none, or with no time after the first, the rate is 0 instead of a
    // division by zero or a negative number. NaN must give 0 too, although a test such as total <=
    // first is false for it.
    const Case cases[] = {
        {10, 0.5, 0.5, 0}, {0, 0, 2, 0}, {1, 0, 2, 0}, {10, 0.25, 1.25, 9}, {10, 2, 1, 0}, {10, std::nan(""), 1, 0},
    };
    for (const auto& c : cases) {
        GenerateReply reply{.id = "g"};
        reply.generatedTokens = c.generated;
        reply.timeToFirstToken = c.first;
        reply.totalSeconds = c.total;
        EXPECT_DOUBLE_EQ(reply.decodeTokensPerSecond(), c.expected) << c.generated << " " << c.first << " " << c.total;
    }
}

TEST(MessageCoding, ChatMessagesCompareUnderCanonicalEquivalence) {
    // The first is a single code point, the second an "e" followed by a combining accent. Their
    // bytes differ, C3 A9 against 65 CC 81, so a plain comparison of strings would call them
    // unequal.
    EXPECT_EQ((ChatMessage{"user", "caf\u00e9"}), (ChatMessage{"user", "cafe\u0301"}));
    EXPECT_NE((ChatMessage{"user", "cafe"}), (ChatMessage{"user", "caf\u00e9"}));
    EXPECT_NE((ChatMessage{"user", "x"}), (ChatMessage{"assistant", "x"}));
    // Different ill-formed bytes must not look alike once replaced.
    EXPECT_NE((ChatMessage{"user", "\xff"}), (ChatMessage{"user", "\xfe"}));
    // Equal ill-formed bytes remain equal, so a message still matches its own copy.
    EXPECT_EQ((ChatMessage{"user", "\xff"}), (ChatMessage{"user", "\xff"}));
}

TEST(PageElements, OnlyPicturesAndEquality) {
    const PageElement picture{"p", std::nullopt, PageElement::picture};
    const PageElement line{"l", Box{1, 2, 3, 4}, "vision"};
    // An empty list does not count as pictures only, whereas std::all_of would return true for it.
    EXPECT_FALSE(PageElement::onlyPictures({}));
    EXPECT_TRUE(PageElement::onlyPictures({picture}));
    EXPECT_TRUE(PageElement::onlyPictures({picture, picture}));
    EXPECT_FALSE(PageElement::onlyPictures({picture, line}));
    EXPECT_FALSE(PageElement::onlyPictures({{"p", std::nullopt, "Picture"}}));

    EXPECT_EQ(line, (PageElement{"l", Box{1, 2, 3, 4}, "vision"}));
    EXPECT_NE(line, (PageElement{"l", Box{1, 2, 4, 3}, "vision"}));
    EXPECT_NE(line, (PageElement{"l", std::nullopt, "vision"}));
    // Both tables hold the same three cells in the same order, so equality has to respect where
    // the rows end.
    EXPECT_NE((PageTable{{{"a", "b"}, {"c"}}}), (PageTable{{{"a"}, {"b", "c"}}}));
    EXPECT_EQ((PageTable{{{"a", "b"}}}), (PageTable{{{"a", "b"}}}));

    const std::vector<PageElement> stored{line, picture};
    // Values are compared here, not encoded texts, so the absent box of the picture has to come
    // back absent.
    EXPECT_EQ(MessageCoding::decode<std::vector<PageElement>>(MessageCoding::encode(stored)), stored);
}

TEST(ServiceNames, AppendTheSuffixToTheBundleIdentifier) {
    EXPECT_EQ(ServiceName::inference(""), ".inference");
    EXPECT_EQ(ServiceName::pages(""), ".pages");
    // The identifier is taken unchanged and the dot belongs to the suffix, so the two services of
    // one app get distinct names.
    EXPECT_EQ(ServiceName::inference("com.tarnwicklabs.quorreldocs"), "com.tarnwicklabs.quorreldocs.inference");
    EXPECT_EQ(ServiceName::pages("com.tarnwicklabs.quorreldocs"), "com.tarnwicklabs.quorreldocs.pages");
}

} // namespace
} // namespace qor
