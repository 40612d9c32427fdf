// What is left of a library in the application's own memory once it locks. The program runs the
// application's own windows, vault session and services: a PDF carrying a random marker is
// imported, read by the real page service, and shown with its text through page services of its
// own; then the library locks, is reset with its recovery key and locks again. The scan then reads
// this process's memory for the marker and for every key and secret of the library, and no page
// service is left.

#include "appcore/QuorrelAppDelegate.h"
#include "documentpage/DocumentPageView.h"
#include "documentpage/PdfDocumentView.h"
#include "documentpage/PdfPane.h"
#include "guitesting/LockedMemory.h"
#include "guitesting/TestSupport.h"
#include "shell/MainWindow.h"
#include "shell/QuorrelScenes.h"
#include "vaultscreens/VaultSessionModel.h"

#include <platform/PrivateMemory.h>
#include <store/ImportStore.h>
#include <store/documents/DocumentStore.h>
#include <store/documents/LibraryRowStore.h>
#include <testing/MemoryScan.h>
#include <tests/support/ChildProcesses.h>
#include <tests/support/KeyringDaemon.h>
#include <vault/VaultCrypto.h>
#include <vault/VaultFile.h>

#include <QMainWindow>
#include <QPointer>
#include <QTest>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace qor::test {
namespace {

namespace fs = std::filesystem;

// A one-page invoice whose content stream is left uncompressed, so that the marker lies in the
// file's bytes as well as in its text layer.
std::string invoice(const std::string& marker) {
    const std::string content = "BT /F1 14 Tf 72 700 Td (Rechnung 2026-0417) Tj 0 -24 Td (Referenz " + marker +
                                ") Tj 0 -24 Td (Gesamtbetrag 1.284,50 EUR) Tj ET\n";
    const std::vector<std::string> objects{
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R "
        ">>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream"};
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t offset : offsets) {
        const std::string number = std::to_string(offset);
        pdf += std::string(10 - number.size(), '0') + number + " 00000 n \n";
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

// The running page services this process started.
std::vector<pid_t> pageServices() {
    std::vector<pid_t> found;
    for (const ChildProcess& process : childProcesses())
        if (process.name == "quorrel-pages" && !process.ended) found.push_back(process.pid);
    return found;
}

class LockedMemoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        app();
        daemon.start();
        ::setenv("XDG_DATA_HOME", data.path().toLocal8Bit().constData(), 1);
    }
    void TearDown() override { daemon.remove(); }
    void showAndLock(std::map<std::string, std::vector<std::string>>& left);

    void lock(VaultSessionModel& session) {
        bool closed = false;
        session.lock(QStringLiteral("command"), [&] { closed = true; });
        ASSERT_TRUE(waitFor([&] { return closed; }, 60000)) << "the library didn't close";
    }

    testing::KeyringDaemon daemon;
    QTemporaryDir data;
};

// Runs the library from its set-up to its second lock, and says where each secret and the
// document's marker were left then.
void LockedMemoryTest::showAndLock(std::map<std::string, std::vector<std::string>>& left) {
    std::map<std::string, Bytes> needles;
    std::string marker = "QM" + randomWord(30);
    needles["the marker"] = complemented(marker);
    needles["the marker in UTF-16"] = complemented(utf16(marker).data(), marker.size() * 2);
    std::string password = randomWord(24);
    needles["the password"] = complemented(password);
    const QString typedPassword = QString::fromStdString(password);
    wipe(password);

    VaultSessionModel& session = VaultSessionModel::shared();
    QuorrelScenes scenes(std::make_shared<PaletteStore>(), {&session, nullptr});
    scenes.mainWindow()->show();
    QString typedCode;
    {
        RecoveryCode code = RecoveryCode::generate();
        needles["the recovery key"] = complemented(code.bytes.data(), code.bytes.size());
        std::string text = code.text();
        needles["the recovery key's text"] = complemented(text);
        typedCode = QString::fromStdString(text);
        wipe(text);
        session.setUp(typedPassword, code, false);
        VaultCrypto::wipe(code.bytes.data(), code.bytes.size());
    }
    ASSERT_TRUE(waitFor([&] { return !session.working(); }, 60000));
    ASSERT_EQ(session.state(), VaultSessionModel::State::unlocked) << session.message().toStdString();
    {
        const auto vault = VaultFile::read(session.root());
        QByteArray typed = typedCode.toUtf8();
        auto code = RecoveryCode::parse(std::string_view(typed.constData(), std::size_t(typed.size())));
        VaultCrypto::wipe(typed.data(), std::size_t(typed.size()));
        SymmetricKey root = vault->open(*code);
        VaultCrypto::wipe(code->bytes.data(), code->bytes.size());
        const auto keep = [&](const char* name, SymmetricKey key) {
            needles[name] = complemented(key.data(), key.size());
            VaultCrypto::wipe(key.data(), key.size());
        };
        keep("the database key", VaultFile::databaseKey(root));
        keep("the files key", VaultFile::filesKey(root));
        keep("the custody key", VaultFile::custodyKey(root));
        keep("the root key", root);
        VaultCrypto::wipe(root.data(), root.size());
    }

    const fs::path source = fs::path(data.path().toStdString()) / "Rechnung April.pdf";
    {
        std::string pdf = invoice(marker);
        std::ofstream(source, std::ios::binary) << pdf;
        wipe(pdf);
        wipe(marker);
    }
    MemoryScan scan(std::move(needles));
    QuorrelAppDelegate::shared().openURLs({QUrl::fromLocalFile(QString::fromStdString(source.string()))});
    std::int64_t id = 0;
    const auto read = [&] {
        const auto store = session.library();
        if (!store) return false;
        for (const LibraryRow& row : store->rows().libraryRows()) {
            if (row.status != ImportStatus::saved && row.status != ImportStatus::failed) return false;
            id = row.id;
        }
        return id != 0;
    };
    ASSERT_TRUE(waitFor(read, 240000)) << "the document wasn't read";
    fs::remove(source);

    scenes.openDocumentWindow(id);
    QPointer<QMainWindow> window = scenes.documentWindow(id);
    ASSERT_TRUE(window);
    auto* page = window->findChild<DocumentPageView*>();
    ASSERT_TRUE(page);
    PdfDocumentView* pdf = page->pdfPane()->view();
    ASSERT_TRUE(waitFor([&] { return pdf->ready(); }, 60000)) << "the document wasn't shown";
    pdf->viewport()->repaint();
    // A word found in the shown document as a person finds one, through the PDF's own text.
    PdfController& find = page->model()->pdfController();
    find.setQuery(QStringLiteral("Gesamtbetrag"));
    bool found = false;
    find.search([&] { found = true; });
    ASSERT_TRUE(waitFor([&] { return found; }, 60000));
    EXPECT_EQ(find.matches().size(), 1);
    page->setTab(DocumentPageView::Tab::markdown);
    QCoreApplication::processEvents();
    // The scan sees the shown document and the keys of the open library.
    const auto shown = scan.places();
    EXPECT_TRUE(shown.contains("the marker"));
    EXPECT_TRUE(shown.contains("the files key"));
    EXPECT_FALSE(pageServices().empty()) << "the document was read and shown by page services";

    lock(session);
    session.recover(typedCode, typedPassword + QStringLiteral(" again"));
    ASSERT_TRUE(waitFor([&] { return !session.working(); }, 60000));
    ASSERT_EQ(session.state(), VaultSessionModel::State::unlocked) << session.message().toStdString();
    lock(session);
    ASSERT_TRUE(waitFor([&] { return !window; }, 30000)) << "the document's window stayed open";
    left = scan.places();
    // Every page service that read or showed the document ends with the lock.
    std::vector<pid_t> running = pageServices();
    for (int i = 0; i < 600 && !running.empty(); ++i) {
        QTest::qWait(100);
        running = pageServices();
    }
    EXPECT_TRUE(running.empty()) << running.size() << " page services still run a minute after the lock";
}

bool aboutTheDocument(const std::string& needle) { return needle.starts_with("the marker"); }

// Freed memory is not overwritten, as in the application: every key and typed secret is wiped by
// what held it.
TEST_F(LockedMemoryTest, NoKeyAndNoTypedSecretIsLeftOnceTheLibraryLocks) {
    std::map<std::string, std::vector<std::string>> left;
    showAndLock(left);
    if (HasFatalFailure()) return;
    for (const auto& [needle, places] : left)
        if (!aboutTheDocument(needle))
            for (const std::string& place : places) ADD_FAILURE() << needle << " left in " << place;
}

// Here the allocator overwrites every block freed (the program runs without glibc's per-thread
// caches, which it would not overwrite): what is still found is held. No PDF engine reads a
// document's bytes in the application, and every window, page and model lets the document go.
TEST_F(LockedMemoryTest, NothingHoldsTheDocumentOnceTheLibraryLocks) {
    mallopt(M_PERTURB, 0xA5);
    std::map<std::string, std::vector<std::string>> left;
    showAndLock(left);
    if (HasFatalFailure()) return;
    for (const auto& [needle, places] : left)
        for (const std::string& place : places) ADD_FAILURE() << needle << " left in " << place;
}

} // namespace
} // namespace qor::test

int main(int argc, char** argv) {
    return qor::test::runBesideScriptedModels(argc, argv, QOR_SERVICE_PROGRAMS, QOR_SCRIPTED_INFERENCE,
                                              QOR_TEST_MODEL_FOLDER);
}
