// The check of a model file's header before the engine gets the file: headers made here that
// declare more than a model has, and the generated and small real model files, which pass.
#include "QorInference/tests/ModelTestSupport.h"

#include "QorInference/ModelHeader.h"

#include <tests/tools/TestModels.h>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace qor {
namespace {

using testing::TempFolder;
using testing::writeFile;

// A GGUF header written field by field: what it declares need not be there.
class Header {
public:
    Header(std::uint32_t version, std::uint64_t tensors, std::uint64_t entries) {
        bytes_ = "GGUF";
        number(version, 4);
        number(tensors, 8);
        number(entries, 8);
    }
    Header& text(const std::string& value) {
        number(value.size(), 8);
        bytes_ += value;
        return *this;
    }
    Header& number(std::uint64_t value, int size) {
        for (int i = 0; i < size; ++i) bytes_ += static_cast<char>(value >> (8 * i) & 0xFF);
        return *this;
    }
    Header& entry(const std::string& key, std::uint8_t value) { return text(key).number(0, 4).number(value, 1); }
    // An array's head: its key, the type of its values and how many it declares.
    Header& list(const std::string& key, std::uint32_t of, std::uint64_t count) {
        return text(key).number(9, 4).number(of, 4).number(count, 8);
    }
    // A tensor of one dimension, 0 values of F32, at the data's start.
    Header& tensor(const std::string& name) { return text(name).number(1, 4).number(0, 8).number(0, 4).number(0, 8); }
    const std::string& bytes() const { return bytes_; }

private:
    std::string bytes_;
};

Header tensors(std::uint64_t count) {
    Header header(3, count, 1);
    header.entry("general.alignment", 32);
    for (std::uint64_t i = 0; i < count; ++i) header.tensor("t" + std::to_string(i));
    return header;
}

Header entries(std::uint64_t count) {
    Header header(3, 0, count);
    for (std::uint64_t i = 0; i < count; ++i) header.entry("k" + std::to_string(i), 1);
    return header;
}

// The store's sentence for the file, or "" when it passes.
std::string refusal(const std::filesystem::path& path, const std::string& name) {
    const UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file) throw std::runtime_error("can't open " + path.string());
    try {
        ModelHeader::check(file.get(), name);
    } catch (const ModelStoreError& error) {
        return error.what();
    }
    return "";
}

TEST(ModelHeader, AHeaderThatDeclaresMoreThanAModelHasIsRefusedBeforeItIsRead) {
    const std::string name = "Qwen3.5-4B-Q4_K_M.gguf";
    const std::string job = "A file of the Page reader model can't be used: its header ";
    const std::string next = ". Put the model's own file in its place.";
    const std::string strings = Header(3, 0, 2).list("a", 8, 3).text("x").text("").text("yz").bytes();
    const struct {
        std::string bytes;
        std::string refusal;
        const char* why;
    } cases[] = {
        {tensors(16'384).bytes(), "", "as many tensors as a model may have"},
        {tensors(16'385).bytes(), job + "declares 16385 tensors, and a model's file has at most 16384" + next,
         "one more"},
        {Header(3, 1u << 31, 1).bytes(),
         job + "declares 2147483648 tensors, and a model's file has at most 16384" + next,
         "a count with no tensors behind it"},
        {entries(4'096).bytes(), "", "as many entries as a model may have"},
        {entries(4'097).bytes(), job + "declares 4097 entries, and a model's file has at most 4096" + next, "one more"},
        {Header(3, 0, 2).list("tokens", 8, 3'000'000).bytes(), "", "an array cut short: the engine's to refuse"},
        {Header(3, 0, 2).list("tokens", 8, 4 * 1024 * 1024 + 1).bytes(),
         job + "lists more than 4194304 values, and a model's file lists far fewer" + next, "one list of names"},
        {strings + Header(3, 0, 0).list("b", 6, 4 * 1024 * 1024 - 2).bytes().substr(24),
         job + "lists more than 4194304 values, and a model's file lists far fewer" + next, "two lists together"},
        {Header(3, 0, 1).text("general.name").number(8, 4).number(64u << 20, 8).bytes(),
         job + "runs past 64 MiB, and a model's header takes far less" + next, "a name of 64 MiB"},
        {Header(3, 0, 1).list("tokens", 8, 2).text("a").number(64u << 20, 8).bytes(),
         job + "runs past 64 MiB, and a model's header takes far less" + next, "a listed name of 64 MiB"},
        {Header(1, 1u << 31, 1u << 31).bytes(), "", "version 1: the engine's to refuse"},
        {Header(3, 1, 0).text("t").number(5, 4).bytes(), "", "five dimensions: the engine's to refuse"},
        {"weights of a model", "", "no GGUF file"},
        {"", "", "an empty file"},
    };
    const TempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        writeFile(folder / name, c.bytes);
        EXPECT_EQ(refusal(folder / name, name), c.refusal);
    }
}

// The limits hold for real files: the generated test models and, when named, the small real ones.
TEST(ModelHeader, ModelFilesPass) {
    const TestModelFiles& models = testModels();
    std::vector<std::filesystem::path> files = {models.text, models.embedding, models.reranker, models.projector};
    if (const char* folder = std::getenv("QOR_SMALL_MODEL_FILES"))
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().extension() == ".gguf") files.push_back(entry.path());
    for (const auto& file : files) EXPECT_EQ(refusal(file, file.filename().string()), "") << file;
}

} // namespace
} // namespace qor
