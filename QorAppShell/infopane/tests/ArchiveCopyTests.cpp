// Archive copies of documents of a real library, read back with the PDF tools a person would use:
// qpdf finds no damage, pdfinfo shows the PDF/A identification and the provenance, whose event
// number is the "exported" event the write recorded, and pdfdetach lists the embedded files. A
// document that can't be archived leaves no file and no event, and its original still exports.
// The copies are made by the real page service: a hostile file costs this process no more than a
// small page and fails with a sentence.

#include "guitesting/TestSupport.h"

#include <QorPages/tests/HostilePDFs.h>
#include <QorPages/tests/PeakMemory.h>
#include <base/PlainError.h>
#include <documents/ArchiveExport.h>
#include <intake/ImportIntake.h>
#include <store/ImportStore.h>
#include <store/custody/CustodyExportStore.h>
#include <store/documents/DocumentStore.h>
#include <store/documents/LibraryRowStore.h>
#include <database/LibraryDatabase.h>
#include <pipeline/SampleLibrary.h>

#include <QCryptographicHash>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>

namespace qor {
namespace {

namespace fs = std::filesystem;

struct ToolRun {
    int code = -1;
    QString out;
};

ToolRun tool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000)) return {};
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError())};
}

std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::string plainReason(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    }
}

class ArchiveCopyTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::app();
        store = test::makeLibraryStore();
        ASSERT_EQ(SampleLibrary::add(*store, SampleLibrary::Form::tagged), 6);
        rows = store->rows().libraryRows();
        folder = out.path().toStdString();
    }
    // Each "exported" event: document, sequence, kind and SHA-256.
    std::vector<std::tuple<std::int64_t, std::int64_t, std::string, std::string>> exported() {
        std::vector<std::tuple<std::int64_t, std::int64_t, std::string, std::string>> events;
        const SQLRows found = store->database().withConnection([](const SQLConnection& c) {
            return c.query("SELECT document_id, sequence, payload FROM custody_events WHERE type = 'exported' "
                           "ORDER BY sequence");
        });
        for (const SQLRow& row : found) {
            const auto data = nlohmann::json::parse(row[2].textValue().value_or("{}"));
            events.emplace_back(row[0].intValue().value_or(0), row[1].intValue().value_or(0), data.value("kind", ""),
                                data.value("sha256", ""));
        }
        return events;
    }

    std::shared_ptr<ImportStore> store;
    std::vector<LibraryRow> rows;
    QTemporaryDir out;
    fs::path folder;
};

TEST_F(ArchiveCopyTest, CopiesPassTheToolsAndNameTheirOwnEvent) {
    std::vector<std::int64_t> ids;
    for (const LibraryRow& row : rows) ids.push_back(row.id);
    const auto summary = ArchiveExport::write(ids, *store, folder, false, plainReason);
    ASSERT_EQ(summary.text(), "Exported 6 documents.") << summary.text();
    const auto events = exported();
    ASSERT_EQ(events.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const LibraryRow& row = rows[i];
        const std::string name = row.fileName.value_or(row.name);
        const QString path = QString::fromStdString((folder / name).string());
        SCOPED_TRACE(name);
        const ToolRun check = tool(QStringLiteral("qpdf"), {QStringLiteral("--check"), path});
        EXPECT_EQ(check.code, 0) << check.out.toStdString();

        const ToolRun meta = tool(QStringLiteral("pdfinfo"), {QStringLiteral("-meta"), path});
        ASSERT_EQ(meta.code, 0) << meta.out.toStdString();
        EXPECT_TRUE(meta.out.contains(QStringLiteral("pdfaid:part>3<"))) << meta.out.toStdString();
        EXPECT_TRUE(meta.out.contains(QStringLiteral("pdfaid:conformance>B<")));
        const auto event = QRegularExpression(QStringLiteral("custodyEvent>([0-9]+)<")).match(meta.out);
        ASSERT_TRUE(event.hasMatch()) << meta.out.toStdString();
        const auto& [document, sequence, kind, sha256] = events[i];
        EXPECT_EQ(document, row.id);
        EXPECT_EQ(kind, "pdfa");
        EXPECT_EQ(event.captured(1).toLongLong(), sequence) << "the copy names the event that recorded it";
        EXPECT_TRUE(meta.out.contains(QStringLiteral("seq %1; kind pdfa; head ").arg(sequence)));
        const QByteArray bytes = QByteArray::fromStdString(fileText(folder / name));
        EXPECT_EQ(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString(), sha256);

        const ToolRun attached = tool(QStringLiteral("pdfdetach"), {QStringLiteral("-list"), path});
        ASSERT_EQ(attached.code, 0) << attached.out.toStdString();
        const QString base = QString::fromStdString(fs::path(name).stem().string());
        for (const char* suffix : {".card.json", ".md", ".custody.jsonl"})
            EXPECT_TRUE(attached.out.contains(base + QString::fromLatin1(suffix))) << attached.out.toStdString();
        const bool csv = row.type == std::optional<std::string>("receipt") ||
                         row.type == std::optional<std::string>("card_statement") ||
                         row.type == std::optional<std::string>("bank_statement");
        EXPECT_EQ(attached.out.contains(base + QStringLiteral(".csv")), csv) << attached.out.toStdString();
    }
}

// The archive copy is written by the page service over the copy it made: a copy it can't follow
// (one without its cross-reference table, one whose table lists one object 20,000 times) fails
// with a sentence at the cost of a small page here, and leaves no file and no event.
TEST_F(ArchiveCopyTest, ADocumentThatCantBeArchivedLeavesNoFileAndNoEvent) {
    const LibraryRow& row = rows.at(0);
    // The stored original loses its cross-reference table and trailer.
    const auto original = store->fileData(row.sha256);
    std::string damaged(original.begin(), original.end());
    damaged.resize(damaged.rfind("xref"));
    const ArchiveExport::Prepared good = ArchiveExport::prepare(row.id, *store);
    for (const std::string& copy : {damaged, test::overlappingCopy()}) {
        ArchiveExport::Prepared broken = good;
        broken.copy = SharedBytes(copy);
        const fs::path destination = folder / "Broken.pdf";
        test::resetPeak();
        const std::size_t before = test::peakResident();
        try {
            store->custodyExports().exportCustody(row.id, destination, "pdfa", [&](const CustodyExport& exported) {
                return ArchiveExport::archiveData(exported, broken);
            });
            ADD_FAILURE() << "archived";
        } catch (const PlainError& error) {
            EXPECT_EQ(error.userDescription(), ArchiveExport::notArchivableText);
        }
        EXPECT_LT(test::peakResident() - before, test::smallReadCost)
            << test::peakResident() / test::MiB << " MiB at the peak";
        EXPECT_FALSE(fs::exists(destination));
        EXPECT_TRUE(exported().empty());
    }

    const auto summary = ArchiveExport::write({row.id}, *store, folder, true, plainReason);
    EXPECT_EQ(summary.text(), "Exported 1 document.");
    EXPECT_EQ(exported().size(), 1u);
}

// Page trees that crash or swamp whatever follows them (a loop, 100,000 levels, 2,000,000 entries):
// neither copy is made, each says why, and this process's memory grows by less than a small page's
// read. A good document's copy still passes qpdf's check and shows its read text to pdftotext.
TEST_F(ArchiveCopyTest, HostileFilesFailWithASentenceAtTheCostOfASmallPage) {
    QTemporaryDir in;
    std::vector<fs::path> paths;
    for (auto& tree : test::hostilePageTrees()) {
        if (!tree.refusal || *tree.refusal == "the PDF has no pages") continue;
        paths.push_back(in.filePath(QStringLiteral("hostile %1.pdf").arg(paths.size())).toStdString());
        std::ofstream(paths.back(), std::ios::binary) << tree.bytes;
    }
    ASSERT_EQ(paths.size(), 3u);
    ImportIntake::intake(paths, *store, "picked");
    std::size_t hostile = 0;
    for (const LibraryRow& row : store->rows().libraryRows()) {
        if (!row.name.starts_with("hostile")) continue;
        ++hostile;
        SCOPED_TRACE(row.name);
        test::resetPeak();
        const std::size_t before = test::peakResident();
        for (const bool archive : {false, true}) {
            const fs::path to = folder / (archive ? "archive.pdf" : "searchable.pdf");
            try {
                if (archive)
                    ArchiveExport::writeArchiveCopy(*store, row.id, to);
                else
                    ArchiveExport::writeSearchableCopy(*store, row.id, row.sha256, to);
                ADD_FAILURE() << "copied";
            } catch (const PlainError& error) {
                EXPECT_EQ(error.userDescription(), ArchiveExport::copyFailureText(ErrorCode::tooLarge, archive));
            }
            EXPECT_FALSE(fs::exists(to));
        }
        EXPECT_LT(test::peakResident() - before, test::smallReadCost)
            << test::peakResident() / test::MiB << " MiB at the peak";
    }
    EXPECT_EQ(hostile, paths.size());
    EXPECT_TRUE(exported().empty());

    const LibraryRow& good = rows.at(0);
    const fs::path copy = folder / "good.pdf";
    ArchiveExport::writeSearchableCopy(*store, good.id, good.sha256, copy);
    const QString path = QString::fromStdString(copy.string());
    const ToolRun check = tool(QStringLiteral("qpdf"), {QStringLiteral("--check"), path});
    EXPECT_EQ(check.code, 0) << check.out.toStdString();
    const ToolRun text = tool(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    const auto pages = store->documents().pageElements(good.id);
    ASSERT_FALSE(pages.empty());
    const QString firstWord = QString::fromStdString(pages[0].second).simplified().section(QLatin1Char(' '), 0, 0);
    ASSERT_FALSE(firstWord.isEmpty());
    EXPECT_TRUE(text.out.contains(firstWord)) << text.out.toStdString();
}

} // namespace
} // namespace qor
