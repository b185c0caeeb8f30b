#pragma once

// What a run of nocta-cli printed and how it ended, as the tests that run it as a program see it.
#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

#include <ostream>

namespace nocta::test {

struct CliRun {
    int exitCode = -1;
    QString out;
    QString err;
};

inline std::ostream& operator<<(std::ostream& os, const CliRun& r) {
    return os << "exit " << r.exitCode << "\nstdout:\n"
              << r.out.toStdString() << "stderr:\n"
              << r.err.toStdString();
}

// Waits for a started run; one that outlives `timeoutMs` is a failure and is killed.
inline CliRun finishCli(QProcess& process, int timeoutMs) {
    CliRun r;
    const bool finished = process.waitForFinished(timeoutMs);
    EXPECT_TRUE(finished) << "nocta-cli still running after " << timeoutMs << " ms";
    if (!finished) {
        process.kill();
        process.waitForFinished();
        return r;
    }
    r.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    r.out = QString::fromUtf8(process.readAllStandardOutput());
    r.err = QString::fromUtf8(process.readAllStandardError());
    return r;
}

}  // namespace nocta::test
