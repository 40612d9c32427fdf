/*
 * Merges one PDF page onto another at the level of content streams and resource dictionaries.
 * overlayPage fences off the target's content, copies the source's resources while noting old and
 * new names, and only then runs the source's content through Renamer, which needs the finished
 * map. overlayInvisibleText does this page by page for two files and puts the result in place of
 * the first.
 */
#include "QorPages/TextOverlay.h"

#include <qpdf/Pl_Buffer.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <qpdf/QPDFTokenizer.hh>

#include <map>
#include <string>

namespace qor {
namespace {

// The resource kinds that content refers to by name; an entry of a kind not listed here is neither
// copied nor renamed.
const char* const categories[] = {"/Font",    "/ExtGState",  "/XObject",   "/Pattern",
                                  "/Shading", "/ColorSpace", "/Properties"};

class Renamer : public QPDFObjectHandle::TokenFilter {
public:
    Renamer(const std::map<std::string, std::string>& names, bool invisible) : names_(names), invisible_(invisible) {}

    void handleToken(QPDFTokenizer::Token const& token) override {
        if (token.getType() == QPDFTokenizer::tt_name) {
            auto it = names_.find(token.getValue());
            if (it != names_.end()) {
                writeToken(QPDFTokenizer::Token(QPDFTokenizer::tt_name, it->second));
                return;
            }
        }
        writeToken(token);
        // A string such as (BT) has another token type, so only the operator matches. The leading
        // space keeps the words apart, giving BT 3 Tr.
        if (invisible_ && token.getType() == QPDFTokenizer::tt_word && token.getValue() == "BT") write(" 3 Tr");
    }

private:
    const std::map<std::string, std::string>& names_;
    bool invisible_;
};

QPDFObjectHandle newStream(QPDF& document, const std::string& data) {
    return QPDFObjectHandle::newStream(&document, data);
}

// Wraps a page's own content in q … Q, so that what is added after it starts from a clean state
// (cairo, for one, leaves its flipped matrix in force at the end of a page).
void isolateContent(QPDF& document, QPDFPageObjectHelper& page) {
    page.addPageContents(newStream(document, "q\n"), true);
    page.addPageContents(newStream(document, "\nQ\n"), false);
}

} // namespace

void overlayPage(QPDF& targetDocument, QPDFPageObjectHelper& target, QPDFPageObjectHelper& source, bool invisible) {
    isolateContent(targetDocument, target);
    // Passing true gives the page its own copy of a shared or inherited dictionary, so the new
    // names don't turn up on other pages.
    auto targetResources = target.getAttribute("/Resources", true);
    if (!targetResources.isDictionary()) {
        targetResources = QPDFObjectHandle::newDictionary();
        target.getObjectHandle().replaceKey("/Resources", targetResources);
    }
    std::map<std::string, std::string> names;
    auto sourceResources = source.getAttribute("/Resources", false);
    for (const char* category : categories) {
        auto entries = sourceResources.isDictionary() ? sourceResources.getKey(category) : QPDFObjectHandle::newNull();
        if (!entries.isDictionary()) continue;
        auto into = targetResources.getKey(category);
        if (!into.isDictionary()) {
            into = QPDFObjectHandle::newDictionary();
            targetResources.replaceKey(category, into);
        }
        for (auto& [key, value] : entries.ditems()) {
            // /F1 becomes /QorOverlayF1: substr(1) drops the slash that the prefix already brings.
            const std::string renamed = "/QorOverlay" + key.substr(1);
            // copyForeignObject takes only indirect objects, so a direct value is first made one
            // in its own document.
            auto object =
                value.isIndirect() ? value : source.getObjectHandle().getOwningQPDF()->makeIndirectObject(value);
            into.replaceKey(renamed, targetDocument.copyForeignObject(object));
            names[key] = renamed;
        }
    }
    Pl_Buffer buffer("overlay");
    Renamer renamer(names, invisible);
    source.filterContents(&renamer, &buffer);
    auto data = buffer.getBufferSharedPointer();
    std::string content = "q\n";
    content.append(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
    content += "\nQ\n";
    target.addPageContents(newStream(targetDocument, content), false);
}

void overlayInvisibleText(const std::filesystem::path& file, const std::filesystem::path& textFile) {
    QPDF pictures;
    QPDF text;
    pictures.processFile(file.c_str());
    text.processFile(textFile.c_str());
    auto targets = QPDFPageDocumentHelper(pictures).getAllPages();
    auto sources = QPDFPageDocumentHelper(text).getAllPages();
    // Stops at the shorter list: with 5 pages and 3 text pages, the last 2 get no overlay.
    for (std::size_t k = 0; k < targets.size() && k < sources.size(); ++k)
        overlayPage(pictures, targets[k], sources[k], true);
    // The writer still reads from the original file, so the output goes beside it and replaces it
    // only once complete; a failed write leaves the original as it was.
    const auto temporary = file.string() + ".part";
    QPDFWriter writer(pictures, temporary.c_str());
    writer.setObjectStreamMode(qpdf_o_disable);
    writer.setNewlineBeforeEndstream(true);
    writer.write();
    std::filesystem::rename(temporary, file);
}

} // namespace qor
