#pragma once

// The application's own source files, tests and test support left out, read as text: for tests
// that look at what the code writes.

#include <QDirIterator>
#include <QFile>
#include <QString>
#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>
#include <vector>

namespace qor::test {

// Each .cpp and .h below the modules, with its path and its text.
inline std::vector<std::pair<QString, QString>> applicationSources(std::initializer_list<const char*> modules) {
    std::vector<std::pair<QString, QString>> sources;
    for (const char* module : modules) {
        QDirIterator it(QStringLiteral(QOR_SOURCE_ROOT "/") + QString::fromLatin1(module),
                        {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (path.contains(QStringLiteral("/tests/")) || path.contains(QStringLiteral("testing/"))) continue;
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) ADD_FAILURE() << "can't read " << path.toStdString();
            sources.emplace_back(path, QString::fromUtf8(file.readAll()));
        }
    }
    return sources;
}

} // namespace qor::test
