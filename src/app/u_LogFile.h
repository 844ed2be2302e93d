#pragma once

#include <QDateTime>
#include <QFile>
#include <QString>
class QObject;

// Who reports a log entry: an object (its class name heads the title), a class name, or none.
class TLogSource {
public:
    TLogSource(std::nullptr_t) { }
    TLogSource(const QObject* object)
        : m_object(object)
    {
    }
    explicit TLogSource(QString className)
        : m_className(std::move(className))
    {
    }

    // Resolved only for entries that are written.
    QString className() const;

private:
    const QObject* m_object = nullptr;
    QString m_className;
};

// The run's log: one line per entry, written to its file at once.
class TLogFile {
public:
    enum class Level { Error = 0, Warning = 1, Information = 2 };
    // "AppLog-yyyy-mm-dd-hh-nn-ss-zzz.log".
    static QString fileName(const QDateTime& start);
    static QString levelWord(Level level);
    // The general date-time form of the format settings in force (the server's after a login).
    static QString dateTimeText(const QDateTime& at);
    // "[date time]Level>title>message" with each ">" of the title doubled; no line end.
    static QString line(const QString& dateTime, Level level, const QString& title, const QString& message);

    // The file is created owner-only; a file that cannot be opened makes a log that drops
    // its entries.
    explicit TLogFile(const QString& filePath);

    bool isOpen() const { return m_file.isOpen(); }
    QString filePath() const { return m_file.fileName(); }
    void add(Level level, const QString& title, const QString& message);

private:
    QFile m_file;
};
