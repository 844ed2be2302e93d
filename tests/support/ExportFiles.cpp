/*
 * Turns exported reports into something a test can assert on. A PDF goes through an external
 * pdftotext process and comes back as a string, while RTF bytes are scanned here in one pass that
 * counts braces and inspects control words. The two functions share no state, and both signal
 * failure by throwing std::runtime_error.
 */
#include "support/ExportFiles.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <cctype>
#include <stdexcept>

using namespace Qt::StringLiterals;

QString pdfText(const QString& path, bool layout)
{
    const QString program = QStandardPaths::findExecutable(u"pdftotext"_s);
    if (program.isEmpty())
        throw std::runtime_error("pdftotext is not installed (poppler-utils, tools/deps.sh)");
    QProcess p;
    // The lone "-" as output file sends the text to standard output, where it is read back below;
    // -layout goes in front because options precede the file names.
    QStringList arguments { u"-enc"_s, u"UTF-8"_s, path, u"-"_s };
    if (layout)
        arguments.prepend(u"-layout"_s);
    p.start(program, arguments);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw std::runtime_error(
            (u"pdftotext cannot read "_s + path + u": "_s + QString::fromLocal8Bit(p.readAllStandardError()))
                .toStdString());
    // The font's ligatures come out as their own characters ("ﬁ"); a reader searches through them.
    // Only they are unfolded: the text's other characters (no-break spaces of amounts) stay.
    QString text = QString::fromUtf8(p.readAllStandardOutput());
    QString unfolded;
    unfolded.reserve(text.size());
    for (const QChar c : text) {
        if (c.unicode() >= 0xFB00 && c.unicode() <= 0xFB06)
            unfolded += QString(c).normalized(QString::NormalizationForm_KC);
        else
            unfolded += c;
    }
    return unfolded;
}

void checkRtf(const QByteArray& rtf)
{
    // Faults are gathered and thrown together at the end, so a single exception can name several.
    QStringList faults;
    if (!rtf.startsWith("{\\rtf1"))
        faults << u"it does not begin with {\\rtf1"_s;
    int depth = 0;
    for (qsizetype i = 0; i < rtf.size(); ++i) {
        const char c = rtf[i];
        if (c == '{')
            ++depth;
        else if (c == '}') {
            if (--depth < 0)
                faults << u"a group closes at byte %1 that was never opened"_s.arg(i);
            // Whitespace after the closing brace is accepted: "{\rtf1 a}" plus a newline passes,
            // "{\rtf1 a}{b}" does not.
            if (depth == 0 && i + 1 < rtf.size() && !rtf.mid(i + 1).trimmed().isEmpty())
                faults << u"text after the document's group, at byte %1"_s.arg(i + 1);
        } else if (c == '\\' && i + 1 < rtf.size()) {
            qsizetype j = i + 1;
            if (!std::isalpha(static_cast<unsigned char>(rtf[j]))) {
                // Stepping onto the symbol keeps an escaped brace from changing the depth.
                i = j; // an escaped symbol: \{ \} \\ \' ...
                continue;
            }
            while (j < rtf.size() && std::isalpha(static_cast<unsigned char>(rtf[j])))
                ++j;
            const qsizetype digits = j;
            if (j < rtf.size() && rtf[j] == '-')
                ++j;
            while (j < rtf.size() && std::isdigit(static_cast<unsigned char>(rtf[j])))
                ++j;
            // For "\fs24,5" the number starts at i + 3 and j stops on the comma at i + 5; a digit
            // follows, so it is a fault. "\fs24, 5" passes, its comma being plain text.
            if (j > digits && j + 1 < rtf.size() && (rtf[j] == ',' || rtf[j] == '.')
                && std::isdigit(static_cast<unsigned char>(rtf[j + 1])))
                faults << u"the control word %1 at byte %2 has a fraction"_s
                              .arg(QString::fromLatin1(rtf.mid(i, j + 2 - i)))
                              .arg(i);
            // The loop's own ++i then lands on j, so a brace right after a control word is still
            // counted.
            i = j - 1;
        }
    }
    if (depth > 0)
        faults << u"%1 groups are never closed"_s.arg(depth);
    if (!faults.isEmpty())
        throw std::runtime_error((u"invalid RTF:\n"_s + faults.join(u'\n')).toStdString());
}
