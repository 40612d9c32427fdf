#pragma once

// The calling test run again in a child process of its own: this test program with only that test
// selected, for what must happen to a whole process (its quit, its exit).

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>

namespace qor::test {

struct ChildRun {
    bool finished = false; // within the time; a child still running then is killed
    QProcess::ExitStatus status = QProcess::CrashExit;
    int code = -1;
    std::string output; // its output and error output, together
};

// Runs the calling test again with the variables added to this process's environment. The child's
// temporary folder ($TMPDIR) is one of this process's, removed before this returns: whatever the
// child made there goes too, however it ended (by an exit that skips its removals, a crash, or
// killed at the deadline).
inline ChildRun runTestAgain(const QProcessEnvironment& variables, int milliseconds = 120000) {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    QTemporaryDir scratch;
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(variables);
    environment.insert(QStringLiteral("TMPDIR"), scratch.path());
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral("/proc/self/exe"),
                {QStringLiteral("--gtest_filter=%1.%2").arg(test->test_suite_name(), test->name())});
    ChildRun run;
    run.finished = child.waitForFinished(milliseconds);
    if (!run.finished) {
        child.kill();
        child.waitForFinished(10000);
    }
    run.status = child.exitStatus();
    run.code = child.exitCode();
    run.output = child.readAll().toStdString();
    return run;
}

} // namespace qor::test
