// Speed on the small real models of scripts/models, each figure beside its reference in the same
// run: one stream through the inference service against a bare llama_decode loop on the same page
// reader model and thread count; a page read (page question, renders and transcription through
// both services) against the bare vision call, mtmd on the same picture and prompt, decoding as
// many tokens; a first page, which is asked about before it is transcribed, also against the two
// bare calls it makes, each step of them beside its own; the read's first step taken apart and its
// renders beside pdftoppm and the tesseract command on the same page; a card read from a page's text as the importer reads it
// against the same call in this process; the service's embeddings against a bare embedding loop; a
// rerank of 50 passages against the bare calls. Service and reference are taken in turns so that
// both meet the same load; each line gives medians and the load average seen while it was measured.
//
// Run by hand, with QOR_SMALL_MODEL_FILES naming the folder scripts/models prints:
//   bench_real_speed [turns] [pages|cards|reads|workers]
//   (pages: the page and card reads alone; cards: the cards alone; reads: the page reads alone;
//   workers: four calls sent at once, as the import's four workers send them)
#include "bench/BenchMedian.h"
#include "bench/inference/GenerationBench.h"

#include "QorLlama/ImageInput.h"
#include "QorLlama/LlamaModel.h"
#include "QorLlama/Slot.h"
#include "QorLlama/TextModel.h"
#include "QorLlama/tests/ServiceClient.h"

#include <QorInference/ModelCatalog.h>
#include <QorPages/PagesClient.h>
#include <QorPages/SamplePDF.h>
#include <pipeline/Indexer.h>
#include <base/ModelText.h>
#include <reading/CardPrompt.h>
#include <reading/LibraryModels.h>
#include <reading/PageTranscript.h>
#include <reading/ReadingLog.h>
#include <reading/TypePrompt.h>
#include <testing/ReadingTestSupport.h>

#include "llama.h"
#include "mtmd-helper.h"
#include "mtmd.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace qor;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The load average of each turn, kept to print beside the figure they were measured under.
struct Loads {
    std::vector<double> seen;
    void note() { seen.push_back(bench::loadAverage()); }
    std::string text() const {
        char line[64];
        std::snprintf(line, sizeof line, "load %.1f", median(seen));
        return line;
    }
};

void printRow(const char* what, const char* unit, const std::vector<double>& service, const std::vector<double>& bare,
              const std::vector<double>& ratios, const Loads& loads) {
    std::printf("%-34s %9.4g %9.4g %-12s ratio %.3f  (%zu turns, %s)\n", what, median(service), median(bare), unit,
                median(ratios), ratios.size(), loads.text().c_str());
    std::fflush(stdout);
}

std::shared_ptr<LlamaModel> loadFile(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    auto model = LlamaModel::load({fd}, 0);
    ::close(fd);
    return model;
}

// The bare vision call: the page reader model and its projector in this process, its context made
// as the service makes it for the set, one sequence, the same sampler settings.
class BareVision {
public:
    BareVision(const fs::path& modelFile, const fs::path& projectorFile, const LoadRequest& load)
        : model(loadFile(modelFile)), templates(*model), batch(static_cast<int32_t>(load.batchSize)) {
        llama_context_params params = llama_context_default_params();
        params.n_threads = decodeThreads();
        params.n_threads_batch = promptThreads();
        params.n_ctx = static_cast<uint32_t>(load.contextLength);
        params.n_batch = static_cast<uint32_t>(load.batchSize);
        params.n_ubatch = static_cast<uint32_t>(std::min(load.batchSize, load.microBatchSize));
        params.n_seq_max = static_cast<uint32_t>(load.slots);
        params.kv_unified = true;
        context = llama_init_from_model(model->pointer, params);
        mtmd_context_params vision = mtmd_context_params_default();
        vision.use_gpu = false;
        vision.n_threads = promptThreads();
        projector = mtmd_init_from_file(projectorFile.c_str(), model->pointer, vision);
    }
    ~BareVision() {
        if (projector != nullptr) mtmd_free(projector);
        if (context != nullptr) llama_free(context);
    }

    bool ready() const { return context != nullptr && projector != nullptr; }

    // Seconds for the picture and prompt read and `generated` tokens decoded after them.
    double read(const GenerateRequest& request, int generated) {
        const auto start = Clock::now();
        mtmd_input_chunks* chunks = tokenizeImage(*request.image, templates.apply(marked(request), true), projector);
        llama_memory_clear(llama_get_memory(context), true);
        llama_pos past = 0;
        mtmd_helper_eval_chunks(projector, context, chunks, 0, 0, batch.capacity, true, &past);
        mtmd_input_chunks_free(chunks);
        decodeAfter(request, past, generated);
        return since(start);
    }

    // The seconds of a first page's two calls: its question, answered under its grammar until the
    // end of the text or its cap, then its transcription, decoding `generated` tokens. They do only
    // the work the service must: the picture is decoded, tiled and encoded once, in the question,
    // and the transcription's prompt is laid out around a stand-in of its size and reads the same
    // tiles' encode; the question's text before the picture is read once, in the first pair, and
    // its state put back in the pairs after it.
    struct Pair {
        double asked = 0, read = 0, encode = 0;
        int answered = 0;
    };
    Pair askThenRead(const GenerateRequest& question, const GenerateRequest& transcription, int generated) {
        Pair pair;
        auto start = Clock::now();
        llama_memory_clear(llama_get_memory(context), true);
        std::pair<uint32_t, uint32_t> size;
        const std::unique_ptr<mtmd_input_chunks, decltype(&mtmd_input_chunks_free)> asked(
            tokenizeImage(*question.image, templates.apply(marked(question), true), projector, &size),
            mtmd_input_chunks_free);
        llama_pos past = 0;
        std::vector<std::vector<float>> encodes;
        for (size_t i = 0; i < mtmd_input_chunks_size(asked.get()); ++i) {
            const mtmd_input_chunk* chunk = mtmd_input_chunks_get(asked.get(), i);
            if (mtmd_input_chunk_get_type(chunk) != MTMD_INPUT_CHUNK_TYPE_TEXT) {
                const auto encoding = Clock::now();
                mtmd_encode_chunk(projector, chunk);
                pair.encode += since(encoding);
                const float* embeddings = mtmd_get_output_embd(projector);
                const size_t floats =
                    static_cast<size_t>(llama_model_n_embd_inp(model->pointer)) * mtmd_input_chunk_get_n_tokens(chunk);
                encodes.emplace_back(embeddings, embeddings + floats);
                mtmd_helper_decode_image_chunk(projector, context, chunk, encodes.back().data(), past, 0,
                                               batch.capacity, &past, nullptr, nullptr);
            } else if (i == 0 && leadingTokens == mtmd_input_chunk_get_n_tokens(chunk) &&
                       llama_state_seq_set_data_ext(context, leading.data(), leading.size(), 0, 0) == leading.size()) {
                past = static_cast<llama_pos>(leadingTokens);
            } else {
                mtmd_helper_eval_chunk_single(projector, context, chunk, past, 0, batch.capacity,
                                              i + 1 == mtmd_input_chunks_size(asked.get()), &past);
                if (i == 0) {
                    leading.resize(llama_state_seq_get_size_ext(context, 0, 0));
                    llama_state_seq_get_data_ext(context, leading.data(), leading.size(), 0, 0);
                    leadingTokens = mtmd_input_chunk_get_n_tokens(chunk);
                }
            }
        }
        {
            TokenSampler sampler(model->vocab, question.temperature, question.repeatPenalty,
                                 grammarFromSchema(*question.jsonSchema, question.compactJSON));
            int32_t next = sampler.sample(-1, context);
            for (pair.answered = 1; pair.answered < question.maxTokens && !llama_vocab_is_eog(model->vocab, next);
                 ++pair.answered) {
                sampler.noteBytes(model->piece(next));
                batch.clear();
                batch.add(next, past++, 0, true);
                llama_decode(context, batch.raw);
                next = sampler.sample(-1, context);
            }
        }
        pair.asked = since(start);
        start = Clock::now();
        llama_memory_clear(llama_get_memory(context), true);
        const std::unique_ptr<mtmd_input_chunks, decltype(&mtmd_input_chunks_free)> layout(
            tokenizeLayout(size.first, size.second, templates.apply(marked(transcription), true), projector),
            mtmd_input_chunks_free);
        const auto order = withKeptPictures(layout.get(), asked.get());
        if (!order) {
            std::fprintf(stderr, "the transcription's layout does not take the question's picture\n");
            std::exit(1);
        }
        past = 0;
        size_t picture = 0;
        for (size_t i = 0; i < order->size(); ++i) {
            const mtmd_input_chunk* chunk = (*order)[i];
            if (mtmd_input_chunk_get_type(chunk) != MTMD_INPUT_CHUNK_TYPE_TEXT) {
                mtmd_helper_decode_image_chunk(projector, context, chunk, encodes[picture++].data(), past, 0,
                                               batch.capacity, &past, nullptr, nullptr);
            } else {
                mtmd_helper_eval_chunk_single(projector, context, chunk, past, 0, batch.capacity,
                                              i + 1 == order->size(), &past);
            }
        }
        decodeAfter(transcription, past, generated);
        pair.read = since(start);
        return pair;
    }

    // Seconds for a text request's whole prompt read, as one call with nothing kept from the one
    // before, and `generated` tokens sampled as the service samples them, under its grammar.
    double text(const GenerateRequest& request, int generated) {
        const auto start = Clock::now();
        const std::vector<int32_t> prompt = model->tokenize(templates.apply(request.messages, true), true);
        llama_memory_clear(llama_get_memory(context), true);
        for (size_t from = 0; from < prompt.size(); from += static_cast<size_t>(batch.capacity)) {
            batch.clear();
            for (size_t i = from; i < prompt.size() && i < from + static_cast<size_t>(batch.capacity); ++i)
                batch.add(prompt[i], static_cast<llama_pos>(i), 0, i + 1 == prompt.size());
            llama_decode(context, batch.raw);
        }
        std::optional<std::string> grammar;
        if (request.jsonSchema) grammar = grammarFromSchema(*request.jsonSchema, request.compactJSON);
        TokenSampler sampler(model->vocab, request.temperature, request.repeatPenalty, grammar);
        auto past = static_cast<llama_pos>(prompt.size());
        int32_t next = sampler.sample(-1, context);
        for (int i = 1; i < generated; ++i) {
            batch.clear();
            batch.add(next, past++, 0, true);
            llama_decode(context, batch.raw);
            next = sampler.sample(-1, context);
        }
        return since(start);
    }

private:
    // The messages with the picture's marker before the last one's content, as the service puts it.
    static std::vector<ChatMessage> marked(const GenerateRequest& request) {
        auto messages = request.messages;
        messages.back().content = std::string(mtmd_default_marker()) + "\n" + messages.back().content;
        return messages;
    }

    // `generated` tokens decoded after a prompt read up to `past`, sampled as a transcription is.
    void decodeAfter(const GenerateRequest& request, llama_pos past, int generated) {
        llama_sampler* sampler = llama_sampler_chain_init(llama_sampler_chain_default_params());
        llama_sampler_chain_add(sampler, llama_sampler_init_penalties(64, request.repeatPenalty, 0, 0));
        llama_sampler_chain_add(sampler, llama_sampler_init_greedy());
        llama_token next = llama_sampler_sample(sampler, context, -1);
        for (int i = 1; i < generated; ++i) {
            batch.clear();
            batch.add(next, past++, 0, true);
            llama_decode(context, batch.raw);
            next = llama_sampler_sample(sampler, context, -1);
        }
        llama_sampler_free(sampler);
    }

    std::shared_ptr<LlamaModel> model;
    ChatTemplates templates;
    TokenBatch batch;
    llama_context* context = nullptr;
    mtmd_context* projector = nullptr;
    // The state of the question's text before its picture, once read, and its length.
    std::vector<uint8_t> leading;
    size_t leadingTokens = 0;
};

// A bare pooled-output loop: the embedder or the reranker in this process, its context made as
// the service makes it, one text to a decode.
class BarePooling {
public:
    BarePooling(const fs::path& file, const LoadRequest& load, bool rerank)
        : model(loadFile(file)), batch(static_cast<int32_t>(load.batchSize)) {
        llama_context_params params = llama_context_default_params();
        params.n_threads = decodeThreads();
        params.n_threads_batch = promptThreads();
        params.n_ctx = static_cast<uint32_t>(load.contextLength);
        params.n_batch = static_cast<uint32_t>(load.batchSize);
        params.n_ubatch = static_cast<uint32_t>(load.batchSize);
        params.n_seq_max = static_cast<uint32_t>(load.slots);
        params.pooling_type = rerank ? LLAMA_POOLING_TYPE_RANK : LLAMA_POOLING_TYPE_UNSPECIFIED;
        params.embeddings = true;
        params.kv_unified = true;
        context = llama_init_from_model(model->pointer, params);
    }
    ~BarePooling() {
        if (context != nullptr) llama_free(context);
    }

    bool ready() const { return context != nullptr; }

    // Seconds for each text embedded, tokenized with the model's own specials.
    double embed(const std::vector<std::string>& texts) {
        const auto start = Clock::now();
        for (const auto& text : texts) decode(model->tokenize(text, true));
        return since(start);
    }

    // Seconds for each passage scored beside the query as [CLS] query [SEP] passage [SEP].
    double rerank(const std::string& query, const std::vector<std::string>& passages) {
        const auto start = Clock::now();
        const int32_t separator = llama_vocab_sep(model->vocab);
        std::vector<int32_t> before{llama_vocab_bos(model->vocab)};
        const auto asked = model->tokenize(query, false);
        before.insert(before.end(), asked.begin(), asked.end());
        before.push_back(separator);
        for (const auto& passage : passages) {
            auto tokens = before;
            const auto body = model->tokenize(passage, false);
            tokens.insert(tokens.end(), body.begin(), body.end());
            tokens.push_back(separator);
            decode(tokens);
        }
        return since(start);
    }

private:
    void decode(const std::vector<int32_t>& tokens) {
        llama_memory_clear(llama_get_memory(context), true);
        batch.clear();
        for (size_t k = 0; k < tokens.size(); ++k) batch.add(tokens[k], static_cast<int32_t>(k), 0, true);
        llama_decode(context, batch.raw);
        sink += llama_get_embeddings_seq(context, 0)[0];
    }

    std::shared_ptr<LlamaModel> model;
    TokenBatch batch;
    llama_context* context = nullptr;

public:
    double sink = 0;
};

// Passages the length of the library's chunks: a paragraph of a bill or a letter each.
std::vector<std::string> passages(std::size_t count) {
    const std::vector<std::string> subjects{"electricity", "water", "rent", "insurance", "groceries",
                                            "phone",       "tax",   "loan", "pension",   "repairs"};
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string& subject = subjects[i % subjects.size()];
        texts.push_back("Statement " + std::to_string(1000 + i) + " for " + subject +
                        ". The period ran from the first to the last day of the month; the amount of " +
                        std::to_string(20 + 7 * i) + "." + std::to_string(10 + i % 90) +
                        " was taken by direct debit on the fifth. Questions about this " + subject +
                        " account go to the customer desk, open on weekdays from nine to five. Keep this "
                        "page with your records: it shows what was charged, what was paid and what is still due.");
    }
    return texts;
}

// The receipt's lines, of its page `page`; each number gives pictures of their own.
std::vector<std::string> receiptLines(int number, int page) {
    return {"HARBOUR STREET BAKERY",
            "12 Harbour Street",
            "2024-05-14  09:12",
            "Sourdough loaf     4.80",
            "Croissant x2       5.20",
            "Flat white         3.60",
            "TOTAL EUR         13.60",
            "Card payment",
            "Receipt no. " + std::to_string(1000 + number),
            "Page " + std::to_string(page) + " of 2"};
}

// One page of the receipt as a scanner or a phone would leave it: a picture of 875 by 1240 pixels.
cairo_surface_t* receiptPicture(int number, int page) {
    cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 875, 1240);
    cairo_t* draw = cairo_create(picture);
    cairo_set_source_rgb(draw, 1, 1, 1);
    cairo_paint(draw);
    cairo_set_source_rgb(draw, 0, 0, 0);
    cairo_set_font_face(draw, helveticaFace());
    cairo_set_font_size(draw, 40);
    double y = 120;
    for (const auto& line : receiptLines(number, page)) {
        cairo_move_to(draw, 70, y);
        cairo_show_text(draw, line.c_str());
        y += 110;
    }
    cairo_destroy(draw);
    return picture;
}

// A receipt of two pages drawn as pictures, no text layer.
SharedBytes pictureReceipt(const fs::path& file, int number) {
    cairo_surface_t* surface = cairo_pdf_surface_create(file.c_str(), 420, 595);
    cairo_t* pdf = cairo_create(surface);
    for (int page = 1; page <= 2; ++page) {
        cairo_surface_t* picture = receiptPicture(number, page);
        cairo_save(pdf);
        cairo_scale(pdf, 420.0 / 875, 595.0 / 1240);
        cairo_set_source_surface(pdf, picture, 0, 0);
        cairo_paint(pdf);
        cairo_restore(pdf);
        cairo_show_page(pdf);
        cairo_surface_destroy(picture);
    }
    cairo_destroy(pdf);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    std::ifstream in(file, std::ios::binary);
    return SharedBytes(std::string{std::istreambuf_iterator<char>(in), {}});
}

// The first page of the receipt as the PNG a model reads.
Bytes receiptPng(int number) {
    cairo_surface_t* picture = receiptPicture(number, 1);
    Bytes png;
    cairo_surface_write_to_png_stream(
        picture,
        [](void* out, const unsigned char* data, unsigned int length) {
            static_cast<Bytes*>(out)->insert(static_cast<Bytes*>(out)->end(), data, data + length);
            return CAIRO_STATUS_SUCCESS;
        },
        &png);
    cairo_surface_destroy(picture);
    return png;
}

constexpr int kGenerated = 128;

void stream(testing::Service& service, const fs::path& folder, const TierModels& set, int turns) {
    const LoadRequest load = set.loadRequest(ModelRole::llm);
    bench::BareDecodeLoop bare((folder / set.llmFiles().front()).string(), static_cast<int>(load.contextLength),
                               static_cast<int>(load.slots), static_cast<int>(load.batchSize));
    if (!bare.ready()) return (void)std::printf("stream: the bare loop could not load the model\n");
    const auto templateModel = loadFile(folder / set.llmFiles().front());
    const ChatTemplates templates(*templateModel);
    const std::vector<ChatMessage> asked{{"user", "Write a long story about a lighthouse keeper and a storm."}};
    const std::string prompt = templates.apply(asked, true);
    std::vector<double> through, alone, ratios;
    Loads loads;
    for (int turn = 0; turn < turns * 3 && static_cast<int>(ratios.size()) < turns; ++turn) {
        const auto reply =
            service.generate(MessageCoding::encode(bench::request("s" + std::to_string(turn), asked, kGenerated)))
                .get();
        if (reply.error) return (void)std::printf("stream: %s\n", reply.error->c_str());
        // A reply that ends early measures too few steps to compare.
        if (reply.generatedTokens < kGenerated / 4) continue;
        through.push_back(reply.decodeTokensPerSecond());
        alone.push_back(bare.decode(decodeThreads(), static_cast<int>(reply.generatedTokens), prompt).tokensPerSecond);
        ratios.push_back(through.back() / alone.back());
        loads.note();
    }
    printRow("stream, tokens/s", "tokens/s", through, alone, ratios, loads);
}

void pooled(testing::Service& service, const fs::path& folder, const TierModels& set, int turns) {
    const std::vector<std::string> texts = passages(64);
    {
        BarePooling bare(folder / set.embedderFile(), set.loadRequest(ModelRole::embedder), false);
        if (!bare.ready()) return (void)std::printf("embeddings: the bare loop could not load the model\n");
        std::vector<double> through, alone, ratios;
        Loads loads;
        for (int turn = 0; turn < turns; ++turn) {
            const auto start = Clock::now();
            testing::Service::expect<EmbedReply>([&](BlobReply reply) {
                service.proxy.embed(MessageCoding::encode(EmbedRequest{texts}), std::move(reply));
            }).get();
            through.push_back(static_cast<double>(texts.size()) / since(start));
            alone.push_back(static_cast<double>(texts.size()) / bare.embed(texts));
            ratios.push_back(through.back() / alone.back());
            loads.note();
        }
        printRow("embeddings of 64 passages, texts/s", "texts/s", through, alone, ratios, loads);
    }
    BarePooling bare(folder / *set.rerankerFile(), set.loadRequest(ModelRole::reranker), true);
    if (!bare.ready()) return (void)std::printf("rerank: the bare loop could not load the model\n");
    const std::vector<std::string> fifty(texts.begin(), texts.begin() + 50);
    const std::string query = "how much did I pay for power last month";
    std::vector<double> through, alone, ratios;
    Loads loads;
    for (int turn = 0; turn < turns; ++turn) {
        const auto start = Clock::now();
        testing::Service::expect<RerankReply>([&](BlobReply reply) {
            service.proxy.rerank(MessageCoding::encode(RerankRequest{query, fifty}), std::move(reply));
        }).get();
        through.push_back(1.0 / since(start));
        alone.push_back(1.0 / bare.rerank(query, fifty));
        ratios.push_back(through.back() / alone.back());
        loads.note();
    }
    printRow("rerank of 50 passages, reranks/s", "reranks/s", through, alone, ratios, loads);
}

// The seconds of one page read's renders, with and without line boxes, and of its page question,
// with the question's own figures as the session logs them.
struct ReadSteps {
    double plain = 0, lined = 0, question = 0;
    std::string figures;
};

// The commands a person would use for the same steps: pdftoppm's render of the page at 200 dpi to a
// PNG, and tesseract reading the PNG that the service rendered.
class PageRenders {
public:
    PageRenders(const fs::path& folder, const fs::path& pdf) : folder_(folder), pdf_(pdf) {}

    double draw() const {
        return timed("pdftoppm -r 200 -png -f 1 -l 1 " + pdf_.string() + " " + (folder_ / "drawn").string());
    }
    double recognize(const Bytes& png) const {
        const fs::path page = folder_ / "page.png";
        std::ofstream(page, std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
        return timed("tesseract " + page.string() + " " + (folder_ / "read").string() + " >/dev/null 2>&1");
    }

private:
    static double timed(const std::string& command) {
        const auto start = Clock::now();
        if (std::system(command.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", command.c_str());
        return since(start);
    }

    fs::path folder_, pdf_;
};

// A card read from a page's text as the importer reads it (its request, its cap and its watch for
// a reply that loops), through the session and the service, against the same prompt read whole and
// as many tokens sampled under the same grammar in this process. The service keeps the card
// prompt's instructions read from one card to the next, as for every card of a library; the bare
// call reads them each time. Read once with the whole schema, as for a page that prints no kind,
// and once as for a page headed "Receipt", whose grammar leaves out what a receipt has not.
void cardReads(const std::shared_ptr<LibraryModels>& models, BareVision& bare, int turns,
               std::optional<DocumentKind> printed) {
    Indexer indexer = Indexer::library(models);
    // The request sent and its reply; an answer that began to loop is cancelled there, and its
    // tokens are then the pieces that came.
    GenerateRequest sent;
    GenerateReply answered;
    std::int64_t pieces = 0;
    indexer.generate = [generate = indexer.generate, &sent, &answered, &pieces](
                           const GenerateRequest& request, const Indexer::Pieces& handlers, std::stop_token stop) {
        sent = request;
        answered = {};
        pieces = 0;
        const Indexer::Pieces counted{[&pieces, piece = handlers.piece](const std::string& text) {
                                          ++pieces;
                                          if (piece) piece(text);
                                      },
                                      handlers.restart};
        answered = generate(request, counted, stop);
        return answered;
    };
    std::vector<double> through, alone, ratios, tokens, prompts, cached;
    Loads loads;
    for (int turn = 0; turn <= turns; ++turn) {
        const std::string text = "HARBOUR STREET BAKERY\n12 Harbour Street\n2024-05-14  09:12\n"
                                 "Sourdough loaf     4.80\nCroissant x2       5.20\nFlat white         3.60\n"
                                 "TOTAL EUR         13.60\nCard payment\nReceipt no. " +
                                 std::to_string(2000 + turn) + "\nThank you";
        const auto start = Clock::now();
        try {
            indexer.readCard(text, 16384, std::nullopt, {}, {}, printed);
        } catch (const std::exception& error) {
            return (void)std::printf("cards: %s\n", error.what());
        }
        const double seconds = since(start);
        const std::int64_t generated = answered.generatedTokens > 0 ? answered.generatedTokens : pieces;
        const double bareSeconds = bare.text(sent, static_cast<int>(generated));
        // The first call reads the instructions that the others find kept.
        if (turn == 0) continue;
        through.push_back(1.0 / seconds);
        alone.push_back(1.0 / bareSeconds);
        ratios.push_back(through.back() / alone.back());
        tokens.push_back(static_cast<double>(generated));
        prompts.push_back(static_cast<double>(answered.promptTokens));
        cached.push_back(static_cast<double>(answered.cachedTokens));
        loads.note();
    }
    printRow(printed ? "card of a printed receipt, cards/s" : "card from a page's text, cards/s", "cards/s", through,
             alone, ratios, loads);
    std::printf("  (%.0f prompt tokens, %.0f of them kept from the card before, %.0f generated; no prompt figures\n"
                "   come back for a reply ended where it began to loop)\n",
                median(prompts), median(cached), median(tokens));
}

void pageReads(const fs::path& folder, const TierModels& set, int turns, bool readPages, bool readCards) {
    testing::Folder work;
    // The reading's log lines are not this bench's output; the last generation's figures are kept.
    auto generation = std::make_shared<std::string>();
    const auto previous =
        ReadingLog::setRecorder([generation](int, const std::string& category, const std::string& text) {
            if (category == "model" && text.starts_with("generate: ")) *generation = text.substr(10);
        });
    InferenceClient inference;
    PagesClient pages;
    auto session = testing::smallSession(inference, folder);
    session->loadLanguageModel();
    auto models = std::make_shared<LibraryModels>(session, inference, pages);
    ModelPageReader reader = LibraryModels::pageReader(models);
    // The read's own steps, timed where the reader calls them: each render, and the page question
    // that the reader itself answers in this set.
    auto steps = std::make_shared<ReadSteps>();
    reader.render = [render = reader.render, steps](const PageRequest& request, const SharedBytes& bytes,
                                                    std::stop_token stop) {
        const auto start = Clock::now();
        PageReply reply = render(request, bytes, stop);
        (request.lineBoxes ? steps->lined : steps->plain) += since(start);
        return reply;
    };
    // The last transcription's reply, for the bare call to decode as many tokens.
    auto lastRead = std::make_shared<GenerateReply>();
    reader.generate = [generate = reader.generate, lastRead](const GenerateRequest& request, std::stop_token stop) {
        GenerateReply reply = generate(request, stop);
        if (request.image) *lastRead = reply;
        return reply;
    };
    reader.classify = [classify = reader.classify, steps, generation](const Bytes& png, std::stop_token stop) {
        const auto start = Clock::now();
        ClassifyReply reply = classify(png, stop);
        steps->question += since(start);
        steps->figures = *generation;
        return reply;
    };
    const PageRenders references(work.path, work.path / "receipt.pdf");
    BareVision bare(folder / set.llmFiles().front(), folder / set.projectorFile(), set.loadRequest(ModelRole::llm));
    if (!bare.ready()) return (void)std::printf("page reads: the bare vision call could not load the model\n");
    std::vector<double> read, transcribed, alone, readRatios, transcribeRatios, renders, tokens;
    std::vector<double> plainRenders, linedRenders, questions, drawn, lined, byCommands, byBothCommands;
    std::vector<double> drawRatios, linedRatios, later, laterAlone, laterRatios;
    std::vector<double> bothAlone, bothRatios, asked, askedAlone, askedRatios, readAlone, aloneRatios, answered,
        encodes;
    Loads loads;
    // The first read starts the page service and warms the model; it is not counted.
    for (int turn = 0; readPages && turn <= turns; ++turn) {
        // A page of its own each turn: the service keeps the encodes of the pictures it has seen.
        const SharedBytes pdf = pictureReceipt(work.path / "receipt.pdf", turn);
        *steps = {};
        const auto start = Clock::now();
        const PageReply rendered = reader.readPage(pdf, 0);
        const auto rendering = since(start);
        try {
            reader.transcribe(rendered, 0);
        } catch (const PageReadError&) {
            // A small model may write back only its instructions: the read was made all the same.
        }
        const double seconds = since(start);
        if (rendered.source != "pending" || !rendered.png)
            return (void)std::printf("page reads: not read by the model\n");
        const int generated = static_cast<int>(lastRead->generatedTokens);
        GenerateRequest request = PageTranscript::readRequest(*rendered.png, generated, 0);
        const double bareSeconds = bare.read(request, generated);
        const auto pair = bare.askThenRead(TypePrompt::pageRequest(*rendered.png), request, generated);
        const double pdftoppm = references.draw(), tesseract = references.recognize(*rendered.png);
        // The second page: no question is asked about it.
        const auto laterStart = Clock::now();
        const PageReply laterRendered = reader.readPage(pdf, 1);
        if (!laterRendered.png) return (void)std::printf("page reads: the second page was not read by the model\n");
        try {
            reader.transcribe(laterRendered, 1);
        } catch (const PageReadError&) {
            // A small model may write back only its instructions: the read was made all the same.
        }
        const double laterSeconds = since(laterStart);
        const int laterGenerated = static_cast<int>(lastRead->generatedTokens);
        const double laterBare =
            bare.read(PageTranscript::readRequest(*laterRendered.png, laterGenerated, 0), laterGenerated);
        if (turn == 0) continue;
        later.push_back(1.0 / laterSeconds);
        laterAlone.push_back(1.0 / laterBare);
        laterRatios.push_back(later.back() / laterAlone.back());
        plainRenders.push_back(steps->plain);
        linedRenders.push_back(steps->lined);
        questions.push_back(steps->question);
        drawn.push_back(1.0 / steps->plain);
        lined.push_back(1.0 / steps->lined);
        byCommands.push_back(1.0 / pdftoppm);
        byBothCommands.push_back(1.0 / (pdftoppm + tesseract));
        drawRatios.push_back(pdftoppm / steps->plain);
        linedRatios.push_back((pdftoppm + tesseract) / steps->lined);
        renders.push_back(rendering);
        tokens.push_back(generated);
        read.push_back(1.0 / seconds);
        transcribed.push_back(1.0 / (seconds - rendering));
        alone.push_back(1.0 / bareSeconds);
        readRatios.push_back(read.back() / alone.back());
        transcribeRatios.push_back(transcribed.back() / alone.back());
        bothAlone.push_back(1.0 / (pair.asked + pair.read));
        bothRatios.push_back(read.back() / bothAlone.back());
        asked.push_back(1.0 / steps->question);
        askedAlone.push_back(1.0 / pair.asked);
        askedRatios.push_back(asked.back() / askedAlone.back());
        readAlone.push_back(1.0 / pair.read);
        aloneRatios.push_back(transcribed.back() / readAlone.back());
        answered.push_back(pair.answered);
        encodes.push_back(pair.encode);
        loads.note();
    }
    if (readPages) {
        printRow("page read (all its steps), pages/s", "pages/s", read, alone, readRatios, loads);
        printRow("page transcription alone, pages/s", "pages/s", transcribed, alone, transcribeRatios, loads);
        printRow("later page read (all its steps)", "pages/s", later, laterAlone, laterRatios, loads);
        std::printf(
            "  (%.0f tokens transcribed the first page; its first step, before the transcription, took %.1f s:\n"
            "   the page question %.1f s, the render at 200 dpi %.2f s, the one with line boxes %.2f s;\n"
            "   the question's last figures: %s)\n",
            median(tokens), median(renders), median(questions), median(plainRenders), median(linedRenders),
            steps->figures.c_str());
        std::printf("%-34s %9s %9s\n", "", "service", "2 calls");
        printRow("first page read, pages/s", "pages/s", read, bothAlone, bothRatios, loads);
        printRow("its page question, questions/s", "asked/s", asked, askedAlone, askedRatios, loads);
        printRow("its transcription, pages/s", "pages/s", transcribed, readAlone, aloneRatios, loads);
        std::printf("  (the bare question and transcription on the same picture, encoded once, in %.1f s of the\n"
                    "   question; the question's text before the picture read once and put back; %.0f tokens\n"
                    "   answered the bare question; the first page's bare call above is its transcription's)\n",
                    median(encodes), median(answered));
        std::printf("%-34s %9s %9s\n", "", "service", "commands");
        printRow("render at 200 dpi, pages/s", "pages/s", drawn, byCommands, drawRatios, loads);
        printRow("render with line boxes, pages/s", "pages/s", lined, byBothCommands, linedRatios, loads);
        std::printf(
            "  (against pdftoppm -r 200 -png of the same page, and that with the tesseract command on its PNG)\n");
    }
    if (readCards) {
        cardReads(models, bare, turns, std::nullopt);
        cardReads(models, bare, turns, DocumentKind::receipt);
    }
    ReadingLog::setRecorder(previous);
    inference.quit();
    pages.quit();
}

// The import's four workers on one service: two pictures' transcriptions and two cards from a
// page's text sent at once, as four documents' stages meet there; the seconds until all four are
// answered against the same four calls made bare one after the other in this process, each
// decoding as many tokens. Cards keep their instructions read from the turn before, as in an
// import; each call's wait before its first token is given as its share of the call.
void workers(const fs::path& folder, const TierModels& set, int turns) {
    testing::Service service(QOR_INFERENCE_PROGRAM, bench::launchEnvironment());
    for (const auto& [role, file] :
         {std::pair{ModelRole::llm, set.llmFiles().front()}, std::pair{ModelRole::projector, set.projectorFile()}}) {
        const LoadReply reply = service.load(role, folder / file, set.loadRequest(role));
        if (reply.error) return (void)std::printf("workers: %s: %s\n", file.c_str(), reply.error->c_str());
    }
    BareVision bare(folder / set.llmFiles().front(), folder / set.projectorFile(), set.loadRequest(ModelRole::llm));
    if (!bare.ready()) return (void)std::printf("workers: the bare vision call could not load the model\n");
    std::vector<double> through, alone, ratios, cardWaits, pageWaits, cardSeconds, pageSeconds;
    Loads loads;
    for (int turn = 0; turn <= turns; ++turn) {
        std::vector<GenerateRequest> requests;
        for (int page = 0; page < 2; ++page)
            requests.push_back(PageTranscript::readRequest(receiptPng(100 + 2 * turn + page), 8192, 0));
        for (int card = 0; card < 2; ++card) {
            std::string text;
            for (const std::string& line : receiptLines(200 + 2 * turn + card, 1)) text += line + "\n";
            requests.push_back(CardPrompt::documentRequest(text, restatingTokens(text, 16384), std::nullopt, {}));
        }
        const auto start = Clock::now();
        std::vector<std::future<GenerateReply>> sent;
        for (const GenerateRequest& request : requests)
            sent.push_back(service.generate(MessageCoding::encode(request)));
        // Each reply's seconds since the four were sent. The service times a call from when its
        // engine takes the request up, which is after any pass under way, a picture's encode among
        // them: the wait before a first token is told here from the send.
        std::vector<GenerateReply> replies(sent.size());
        std::vector<double> answered(sent.size(), -1);
        for (std::size_t left = sent.size(); left > 0;)
            for (std::size_t i = 0; i < sent.size(); ++i)
                if (answered[i] < 0 && sent[i].wait_for(std::chrono::milliseconds(10)) == std::future_status::ready) {
                    replies[i] = sent[i].get();
                    answered[i] = since(start);
                    --left;
                }
        const double wall = since(start);
        double bareSeconds = 0;
        for (std::size_t i = 0; i < requests.size(); ++i) {
            if (replies[i].error) return (void)std::printf("workers: %s\n", replies[i].error->c_str());
            const int generated = static_cast<int>(std::max<std::int64_t>(replies[i].generatedTokens, 1));
            bareSeconds += requests[i].image ? bare.read(requests[i], generated) : bare.text(requests[i], generated);
        }
        if (turn == 0) continue;
        through.push_back(4 / wall);
        alone.push_back(4 / bareSeconds);
        ratios.push_back(through.back() / alone.back());
        for (std::size_t i = 0; i < replies.size(); ++i) {
            const double wait = answered[i] - (replies[i].totalSeconds - replies[i].timeToFirstToken);
            (requests[i].image ? pageWaits : cardWaits).push_back(wait);
            (requests[i].image ? pageSeconds : cardSeconds).push_back(answered[i]);
        }
        loads.note();
    }
    printRow("four workers' calls, calls/s", "calls/s", through, alone, ratios, loads);
    std::printf("  (two pictures' transcriptions and two cards sent at once; from the send, a card waited %.1f s\n"
                "   of its %.1f s before its first token, a transcription %.1f s of its %.1f s; medians)\n",
                median(cardWaits), median(cardSeconds), median(pageWaits), median(pageSeconds));
}

// Keeps this process, and the services it starts, to two of its cores, as on the smallest machine.
void useTwoCores() {
    cpu_set_t allowed, two;
    CPU_ZERO(&two);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) CPU_SET(cpu, &two), ++taken;
    ::sched_setaffinity(0, sizeof two, &two);
}

} // namespace

int main(int argc, char** argv) {
    const int turns = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const auto folder = testing::smallModelFolder();
    if (!folder) {
        std::fprintf(stderr, "QOR_SMALL_MODEL_FILES names no folder: run scripts/models and name its folder\n");
        return 2;
    }
    // The OpenMP runtime reads its wait as it loads: started again with the spin the application
    // gives the inference service, the bare calls here wait at llama.cpp's barriers as the
    // service's threads do.
    if (!std::getenv("OMP_WAIT_POLICY") && !std::getenv("GOMP_SPINCOUNT")) {
        for (const std::string& entry : bench::launchEnvironment())
            if (const auto equals = entry.find('='); equals != std::string::npos)
                ::setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
        if (std::getenv("GOMP_SPINCOUNT")) ::execv("/proc/self/exe", argv);
    }
    useTwoCores();
    ::setenv("QOR_SERVICE_DIR", QOR_SERVICE_PROGRAMS, 1);
    llama_backend_init();
    llama_log_set([](enum lm_ggml_log_level, const char*, void*) {}, nullptr);
    mtmd_helper_log_set([](enum lm_ggml_log_level, const char*, void*) {}, nullptr);
    // The set's own models and the reranker that the product's sets rerank with.
    const TierModels set = ModelCatalog::smallSetWithReranker();
    std::printf("small real models on %d cores, %d decode and %d prompt threads; medians of the turns\n",
                allowedCores(), decodeThreads(), promptThreads());
    std::printf("%-34s %9s %9s\n", "", "service", "bare");
    const std::string only = argc > 2 ? argv[2] : "";
    if (only == "workers") {
        workers(*folder, set, turns);
        return 0;
    }
    if (only != "pages" && only != "cards" && only != "reads") {
        testing::Service service(QOR_INFERENCE_PROGRAM, bench::launchEnvironment());
        std::string errors;
        const auto load = [&](ModelRole role, const std::string& file) {
            const LoadReply reply = service.load(role, *folder / file, set.loadRequest(role));
            if (reply.error) errors += file + ": " + *reply.error + "\n";
        };
        load(ModelRole::llm, set.llmFiles().front());
        load(ModelRole::embedder, set.embedderFile());
        load(ModelRole::reranker, *set.rerankerFile());
        if (!errors.empty()) {
            std::fprintf(stderr, "%s", errors.c_str());
            return 1;
        }
        stream(service, *folder, set, turns);
        pooled(service, *folder, set, turns);
    }
    pageReads(*folder, set, turns, only != "cards", only != "reads");
    return 0;
}
