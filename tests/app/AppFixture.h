#pragma once

#include "app/u_dmApp.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

// A program folder and a temporary folder of their own for each test, and readers of the log.
class AppFixture : public testing::Test {
protected:
    QString exeDir() const { return m_root.filePath(QStringLiteral("prog")) + QLatin1Char('/'); }
    QString tempDir() const { return m_root.filePath(QStringLiteral("tmp")) + QLatin1Char('/'); }

    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        QDir(m_root.path()).mkpath(QStringLiteral("prog/configs"));
        QDir(m_root.path()).mkpath(QStringLiteral("tmp"));
    }

    void writeFile(const QString& path, const QByteArray& content)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }

    void writeConfig(const QByteArray& content)
    {
        writeFile(exeDir() + QStringLiteral("configs/config.xml"), content);
    }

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
        const QStringList logs = QDir(tempDir() + QStringLiteral("logs")).entryList(QDir::Files);
        if (logs.size() != 1)
            return { QStringLiteral("<%1 log files>").arg(logs.size()) };
        QFile file(tempDir() + QStringLiteral("logs/") + logs.front());
        if (!file.open(QIODevice::ReadOnly))
            return { QStringLiteral("<unreadable log>") };
        QStringList entries;
        for (const QString& line :
            QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
            entries.append(line.mid(line.indexOf(QLatin1Char(']')) + 1));
        return entries;
    }

    QTemporaryDir m_root;
};
