#pragma once

#include "app/u_dmApp.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace Qt::StringLiterals;

// A program folder and a temporary folder of their own for each test, and readers of the log.
class AppFixture : public testing::Test {
protected:
    QString exeDir() const { return m_root.filePath(u"prog"_s) + QLatin1Char('/'); }
    QString tempDir() const { return m_root.filePath(u"tmp"_s) + QLatin1Char('/'); }

    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        QDir(m_root.path()).mkpath(u"prog/configs"_s);
        QDir(m_root.path()).mkpath(u"tmp"_s);
    }

    void writeFile(const QString& path, const QByteArray& content)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }

    void writeConfig(const QByteArray& content) { writeFile(exeDir() + u"configs/config.xml"_s, content); }

    // A configuration whose <app> element holds the given XML; no server elements.
    void writeAppConfig(const QByteArray& appElements)
    {
        writeConfig("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<appConfig><app>" + appElements
            + "</app></appConfig>\n");
    }

    std::unique_ptr<TdmApp> makeApp()
    {
        return std::make_unique<TdmApp>(nullptr, TdmApp::Folders { exeDir(), tempDir() });
    }

    // The log lines of the one run in this fixture, without their date and time.
    QStringList logEntries() const
    {
        const QStringList logs = QDir(tempDir() + u"logs"_s).entryList(QDir::Files);
        if (logs.size() != 1)
            return { u"<%1 log files>"_s.arg(logs.size()) };
        QFile file(tempDir() + u"logs/"_s + logs.front());
        if (!file.open(QIODevice::ReadOnly))
            return { u"<unreadable log>"_s };
        QStringList entries;
        for (const QString& line : QString::fromUtf8(file.readAll()).split(u"\r\n"_s, Qt::SkipEmptyParts))
            entries.append(line.mid(line.indexOf(QLatin1Char(']')) + 1));
        return entries;
    }

    QTemporaryDir m_root;
};
