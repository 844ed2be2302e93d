/*
 * Makes small documents of a requested size in memory: PDF, CSV, or plain text for any other
 * extension. demoDocument is the entry point; it has the matching builder write real content and
 * then fills the rest up to the size. For a PDF the filling goes in as comment lines near the
 * start, for the other two as blank lines at the end. The size is a target, not a limit: a
 * document whose fixed part is already longer is returned longer.
 */
#include "appserver/demo/DemoRows.h"

using namespace Qt::StringLiterals;

namespace appserver {

namespace {

// Filler of exactly `bytes` bytes made of lines that start with `lead` (a comment in a PDF,
// blanks in a text).
QByteArray filler(qsizetype bytes, char lead)
{
    QByteArray out;
    while (bytes > 0) {
        // Each pass writes exactly `line` bytes, newline included, so 200 bytes become lines of
        // 80, 80 and 40. A remainder of 1, as with 81, has no room for the lead and is a bare
        // newline.
        const qsizetype line = std::min<qsizetype>(bytes, 80);
        if (line == 1) {
            out += '\n';
        } else {
            out += lead;
            out += QByteArray(line - 2, lead == '%' ? '-' : ' ');
            out += '\n';
        }
        bytes -= line;
    }
    return out;
}

// PDF text: printable ASCII with its delimiters escaped (the standard font has no Czech marks).
QByteArray pdfText(const QString& text)
{
    QByteArray out;
    // Form D splits a letter from its mark, and the mark then falls outside the ASCII range and is
    // dropped: "Město (1)" becomes "Mesto \(1\)".
    for (const QChar c : text.normalized(QString::NormalizationForm_D)) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u > 0x7e)
            continue;
        if (u == '(' || u == ')' || u == '\\')
            out += '\\';
        out += char(u);
    }
    return out;
}

// A one-page PDF with the lines, `padding` bytes of comment after the header.
QByteArray pdf(const QStringList& lines, qsizetype padding)
{
    // TL sets the line spacing that the ' operator uses to move down before it shows each string.
    // The content must be complete before the objects are built, because /Length is taken from its
    // size.
    QByteArray content = "BT /F1 12 Tf 72 770 Td 16 TL\n";
    for (const QString& line : lines)
        content += "(" + pdfText(line) + ") '\n";
    content += "ET\n";
    const QByteArray objects[] = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 5 0 R >> >> "
        "/Contents 4 0 R >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "endstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    QByteArray out = "%PDF-1.4\n" + filler(padding, '%');
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < qsizetype(std::size(objects)); ++i) {
        // The offset is noted before the object is appended and counts from the start of the file,
        // padding included.
        offsets << out.size();
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    out += "xref\n0 " + QByteArray::number(offsets.size() + 1) + "\n0000000000 65535 f \n";
    // Entries in the cross-reference table have a fixed length of 20 bytes, hence the ten padded
    // digits and the blank before the newline.
    for (const qsizetype at : offsets)
        out += QByteArray::number(at).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
        + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

QByteArray csv(const QString& title, qsizetype size)
{
    QByteArray out = u"Položka;Množství;Jednotka;Jednotková cena;Celkem\n"_s.toUtf8();
    const char* const works[] = { "Zemní práce", "Základy", "Svislé konstrukce", "Komunikace", "Zeleň" };
    for (int row = 0;; ++row) {
        const int amount = 10 + (row * 7) % 90;
        const int price = 250 + (row * 131) % 5000;
        const QByteArray line = u"%1 - %2 %3;%4;m2;%5;%6\n"_s.arg(title, QString::fromUtf8(works[row % 5]))
                                    .arg(row + 1)
                                    .arg(amount)
                                    .arg(price)
                                    .arg(amount * price)
                                    .toUtf8();
        // The row that would pass the size is left out whole. The header is written regardless, so
        // the result can exceed a very small size.
        if (out.size() + line.size() > size)
            break;
        out += line;
    }
    return out;
}

QByteArray text(const QString& title, qsizetype size)
{
    QByteArray out = (title
        + u"\n\nPředávající a přebírající potvrzují převzetí díla bez vad a "
          "nedodělků.\n"_s)
                         .toUtf8();
    for (int line = 1;; ++line) {
        const QByteArray next
            = u"%1. Předáno: dokumentace skutečného provedení, část %1.\n"_s.arg(line).toUtf8();
        if (out.size() + next.size() > size)
            break;
        out += next;
    }
    return out;
}

} // namespace

QByteArray demoDocument(const QString& extension, const QString& title, qsizetype size)
{
    if (size <= 0)
        return {};
    QByteArray out;
    if (extension == QLatin1String("pdf")) {
        const QStringList lines
            = { title, u"Statutární město Kormidov"_s, u"Tento dokument je součástí ukázkových dat."_s };
        const QByteArray bare = pdf(lines, 0);
        if (bare.size() > size)
            return bare;
        // The offset digits at the end follow the padding: settle in two rounds.
        out = pdf(lines, size - bare.size());
        // The table's offsets have a fixed width, so only the startxref number changes length. If
        // it grows from 3 digits to 5, the first round is 2 bytes too long and the second uses 2
        // bytes less padding.
        out = pdf(lines, size - bare.size() - (out.size() - size));
        return out;
    }
    out = extension == QLatin1String("csv") ? csv(title, size) : text(title, size);
    // Happens when the heading alone is longer than the requested size; it is not cut.
    if (out.size() > size)
        return out;
    return out + filler(size - out.size(), ' ');
}

} // namespace appserver
