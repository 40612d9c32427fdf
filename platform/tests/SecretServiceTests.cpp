// The Secret Service layer against a real gnome-keyring-daemon on a private session bus.

#include "platform/SecretService.h"

#include <tests/support/HangingSecretService.h>
#include <tests/support/KeyringDaemon.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

namespace qor {
namespace {

using Bytes = std::vector<std::uint8_t>;

// One daemon serves the whole suite, so items outlive the test that stored them. A test therefore
// removes what it stores, and one that stops the daemon or changes its settings puts that back
// before it ends.
class SecretServiceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { daemon.start(); }
    static void TearDownTestSuite() { daemon.remove(); }

    static testing::KeyringDaemon daemon;
};

testing::KeyringDaemon SecretServiceTest::daemon;

TEST_F(SecretServiceTest, KeepsReplacesAndRemovesBytesByServiceAndAccount) {
    // Null bytes at the start and in the middle would cut a value handled as a C string, and 0xFF
    // and 0x80 make it invalid as UTF-8 text.
    const Bytes first{0x00, 0xFF, 'a', 0x00, 0x80};
    const Bytes second{'b'};
    SecretService::store("qor.test", "account one", "Quorrel test item", first);
    SecretService::store("qor.test", "account two", "Quorrel test item", second);
    EXPECT_EQ(SecretService::lookup("qor.test", "account one"), first);
    // Accounts differ by case, and the same account under another service is another item.
    EXPECT_EQ(SecretService::lookup("qor.test", "Account one"), std::nullopt);
    EXPECT_EQ(SecretService::lookup("qor.other", "account one"), std::nullopt);

    SecretService::store("qor.test", "account one", "Quorrel test item", second);
    EXPECT_EQ(SecretService::lookup("qor.test", "account one"), second);

    // The second removal finds nothing, which shows that storing twice replaced the item rather
    // than adding a twin.
    EXPECT_TRUE(SecretService::remove("qor.test", "account one"));
    EXPECT_FALSE(SecretService::remove("qor.test", "account one"));
    EXPECT_EQ(SecretService::lookup("qor.test", "account one"), std::nullopt);
    EXPECT_EQ(SecretService::lookup("qor.test", "account two"), second);
    SecretService::remove("qor.test", std::nullopt);
}

TEST_F(SecretServiceTest, RemovingAServiceRemovesEveryAccountOfItAndNothingElse) {
    SecretService::store("qor.many", "1 me@example.org", "Quorrel test item", {'1'});
    SecretService::store("qor.many", "2 me@example.org", "Quorrel test item", {'2'});
    // Has the same account as the first item, so a removal that went by account instead of service
    // would take it too.
    SecretService::store("qor.kept", "1 me@example.org", "Quorrel test item", {'3'});

    EXPECT_TRUE(SecretService::remove("qor.many", std::nullopt));
    EXPECT_EQ(SecretService::lookup("qor.many", "1 me@example.org"), std::nullopt);
    EXPECT_EQ(SecretService::lookup("qor.many", "2 me@example.org"), std::nullopt);
    EXPECT_EQ(SecretService::lookup("qor.kept", "1 me@example.org"), Bytes{'3'});
    SecretService::remove("qor.kept", std::nullopt);
}

TEST_F(SecretServiceTest, TheKeyringFilesHoldNoValueInTheClear) {
    const std::string value = "a value that must not reach a file in the clear";
    SecretService::store("qor.test", "clear", "Quorrel test item", Bytes(value.begin(), value.end()));
    // The iterator below throws on a folder that doesn't exist; this gives a plain failure
    // instead.
    ASSERT_TRUE(std::filesystem::exists(daemon.keyrings()));
    for (const auto& entry : std::filesystem::recursive_directory_iterator(daemon.keyrings())) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        // Reads the whole file as raw bytes, so the value is found wherever it stands between
        // binary data.
        const std::string contents{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        EXPECT_EQ(contents.find(value), std::string::npos) << entry.path();
    }
    SecretService::remove("qor.test", "clear");
}

TEST_F(SecretServiceTest, WithoutASecretServiceEveryCallSaysSoAndTheNextKeyringIsFound) {
    daemon.stop();
    // ADD_FAILURE records a failure without throwing, so a call that succeeds is reported and the
    // next one still runs. An exception of another type isn't caught here and fails the test.
    auto expectUnavailable = [](const std::function<void()>& call) {
        try {
            call();
            ADD_FAILURE() << "succeeded without a Secret Service";
        } catch (const SecretServiceError& error) {
            EXPECT_EQ(error.kind, SecretServiceError::Kind::unavailable);
            EXPECT_NE(std::string(error.what()).find("No Secret Service"), std::string::npos) << error.what();
        }
    };
    expectUnavailable([] { SecretService::store("qor.test", "a", "Quorrel test item", {'x'}); });
    expectUnavailable([] { SecretService::lookup("qor.test", "a"); });
    expectUnavailable([] { SecretService::remove("qor.test", std::nullopt); });

    // The same process must reach the new daemon: a failure remembered from the calls above would
    // show here.
    daemon.start();
    SecretService::store("qor.test", "a", "Quorrel test item", {'x'});
    EXPECT_EQ(SecretService::lookup("qor.test", "a"), Bytes{'x'});
    SecretService::remove("qor.test", std::nullopt);
}

// With no default collection the service still answers: a new item is refused as such, not as a
// missing Secret Service, and the items kept are still read and removed.
TEST_F(SecretServiceTest, AKeyringWithoutADefaultCollectionSaysSoOnStore) {
    // Stored while new items are still accepted, so that there is something to read and remove
    // once they are refused.
    SecretService::store("qor.test", "kept", "Quorrel test item", {'k'});
    ASSERT_TRUE(daemon.refuseNewItems(true));
    try {
        SecretService::store("qor.test", "new", "Quorrel test item", {'n'});
        ADD_FAILURE() << "stored without a default collection";
    } catch (const SecretServiceError& error) {
        EXPECT_EQ(error.kind, SecretServiceError::Kind::noDefaultCollection) << error.what();
    }
    EXPECT_EQ(SecretService::lookup("qor.test", "kept"), Bytes{'k'});
    EXPECT_TRUE(SecretService::remove("qor.test", "kept"));
    // Undone for the tests that follow, and the store after it shows that the refusal was not
    // remembered.
    ASSERT_TRUE(daemon.refuseNewItems(false));
    SecretService::store("qor.test", "new", "Quorrel test item", {'n'});
    EXPECT_EQ(SecretService::lookup("qor.test", "new"), Bytes{'n'});
    SecretService::remove("qor.test", std::nullopt);
}

// A locked keyring gives its items no secret and no error; that must not read as a missing item,
// which callers replace.
TEST_F(SecretServiceTest, AnItemOfALockedKeyringIsAFailureNotAMissingItem) {
    SecretService::store("qor.test", "kept", "Quorrel test item", {'k'});
    ASSERT_TRUE(daemon.lockKeyring());
    // Returning nullopt here would look like an item that was never stored, and a caller would
    // write a new secret over the old one.
    EXPECT_THROW(SecretService::lookup("qor.test", "kept"), SecretServiceError);
    EXPECT_EQ(SecretService::lookup("qor.test", "never stored"), std::nullopt) << "a missing item stays missing";
    // After the restart the keyring gives out the item again, so the failed lookup cost nothing.
    daemon.stop();
    daemon.start();
    EXPECT_EQ(SecretService::lookup("qor.test", "kept"), Bytes{'k'});
    SecretService::remove("qor.test", std::nullopt);
}

// Without a default collection the keyring asks for a prompt to make one; where that prompt never
// appears, the call ends with its deadline, with the caller's stop or soon after the application's
// quit, the prompt dismissed, and a keyring that never ends even the dismissed prompt is left
// behind. Once a call was cut at the quit, the next isn't sent; a keyring that answers still takes
// what it is given at the quit.
TEST_F(SecretServiceTest, APromptThatNeverAppearsEndsAtTheDeadlineOrAtTheStop) {
    using namespace std::chrono_literals;
    daemon.stop();
    // stopped says whether the helper thread requests the stop, endsDismissed whether the fake
    // service ends a prompt once it is dismissed, and quit whether the stop arrives through
    // setQuitStop instead of the call's own token.
    struct Case {
        const char* name;
        std::chrono::milliseconds deadline;
        bool stopped;
        bool endsDismissed;
        SecretServiceError::Kind kind;
        bool quit = false;
    };
    for (const Case& c :
         {Case{"deadline", 2s, false, true, SecretServiceError::Kind::unanswered},
          Case{"stop", SecretService::defaultDeadline, true, true, SecretServiceError::Kind::cancelled},
          Case{"stop, never ended", SecretService::defaultDeadline, true, false, SecretServiceError::Kind::cancelled},
          Case{"quit, never ended", SecretService::defaultDeadline, true, false, SecretServiceError::Kind::cancelled,
               true}}) {
        SCOPED_TRACE(c.name);
        testing::HangingSecretService hanging(c.endsDismissed);
        ASSERT_TRUE(hanging.ready());
        // Deadline and quit stop are settings of the whole layer, not of one call, so both are put
        // back after use.
        SecretService::setDeadline(c.deadline);
        std::stop_source stop;
        SecretService::setQuitStop(c.quit ? stop.get_token() : std::stop_token());
        // The stop comes while the call waits on its prompt, from another thread, as Cancel's or Quit's does.
        std::jthread stopper([&stop, stopped = c.stopped](std::stop_token ended) {
            std::mutex mutex;
            std::condition_variable_any wake;
            std::unique_lock lock(mutex);
            // The predicate is never true, so the wait ends after 500 ms or when the jthread's
            // destructor asks it to end, which spares a finished case the rest of the wait.
            wake.wait_for(lock, ended, 500ms, [] { return false; });
            // Requests nothing when the case ended before the 500 ms were over.
            if (stopped && !ended.stop_requested()) stop.request_stop();
        });
        const auto started = std::chrono::steady_clock::now();
        try {
            // In the quit case the call gets an empty token, so the quit stop alone can end it.
            SecretService::store("qor.test", "prompted", "Quorrel test item", {'p'},
                                 c.quit ? std::stop_token() : stop.get_token());
            ADD_FAILURE() << "stored into a keyring with no default collection";
        } catch (const SecretServiceError& error) {
            EXPECT_EQ(error.kind, c.kind) << error.what();
        }
        // Far above the 2 s deadline and the 500 ms before the stop, so a slow machine passes
        // while a call that hangs on is still noticed.
        EXPECT_LT(std::chrono::steady_clock::now() - started, 30s) << "the call outlived its deadline";
        EXPECT_EQ(hanging.prompted(), 1);
        // Holds for the services that never end the prompt too: the call dismisses it once and
        // doesn't wait for an end that won't come.
        EXPECT_EQ(hanging.dismissed(), 1) << "a prompt left open after its call ended";
        if (!c.quit) continue;
        // The count of prompts stays at one afterwards, so this call fails without reaching the
        // keyring.
        EXPECT_THROW(SecretService::store("qor.test", "next", "Quorrel test item", {'n'}), SecretServiceError);
        EXPECT_EQ(hanging.prompted(), 1) << "a keyring cut at the quit was asked again";
        SecretService::setQuitStop({});
    }
    SecretService::setDeadline(SecretService::defaultDeadline);
    daemon.start();
    std::stop_source quit;
    SecretService::setQuitStop(quit.get_token());
    // The quit is requested before the store begins, yet the store must succeed, because this
    // daemon answers. The calls refused above depended on one having been cut, not on the quit
    // alone.
    quit.request_stop();
    SecretService::store("qor.test", "after", "Quorrel test item", {'a'});
    EXPECT_EQ(SecretService::lookup("qor.test", "after"), Bytes{'a'});
    SecretService::remove("qor.test", std::nullopt);
    // The stop on this token has been requested for good; left in place, it would be in force for
    // whatever runs next.
    SecretService::setQuitStop({});
}

} // namespace
} // namespace qor
