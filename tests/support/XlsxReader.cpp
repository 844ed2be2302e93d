#include "support/XlsxReader.h"

#include <QRegularExpression>
#include <QXmlStreamReader>
#include <archive.h>
#include <archive_entry.h>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

QMap<QString, QByteArray> unzip(const QString& path)
{
    std::unique_ptr<archive, decltype(&archive_read_free)> a(archive_read_new(), archive_read_free);
    archive_read_support_format_zip(a.get());
    if (archive_read_open_filename(a.get(), path.toLocal8Bit().constData(), 1 << 16) != ARCHIVE_OK)
        throw std::runtime_error("not a readable archive: " + path.toStdString());
    QMap<QString, QByteArray> parts;
    archive_entry* entry = nullptr;
    while (archive_read_next_header(a.get(), &entry) == ARCHIVE_OK) {
        QByteArray data;
        char buffer[1 << 14];
        la_ssize_t n = 0;
        while ((n = archive_read_data(a.get(), buffer, sizeof buffer)) > 0)
            data.append(buffer, n);
        parts.insert(QString::fromUtf8(archive_entry_pathname(entry)), data);
    }
    return parts;
}

} // namespace

XlsxReader::XlsxReader(const QString& path)
{
    const QMap<QString, QByteArray> parts = unzip(path);
    QStringList shared;
    for (QXmlStreamReader x(parts.value(u"xl/sharedStrings.xml"_s)); !x.atEnd();) {
        if (x.readNext() == QXmlStreamReader::StartElement && x.name() == u"t")
            shared << x.readElementText();
    }

    // Styles: custom number formats, fills, borders, then the cell formats that point at them.
    QMap<int, QString> numFmts;
    std::vector<QString> fills;
    std::vector<Style> borders;
    std::vector<bool> bolds;
    std::vector<bool> italics;
    QString section;
    for (QXmlStreamReader x(parts.value(u"xl/styles.xml"_s)); !x.atEnd();) {
        if (x.readNext() != QXmlStreamReader::StartElement)
            continue;
        const auto n = x.name();
        const auto attr
            = [&](const char* name) { return x.attributes().value(QLatin1String(name)).toString(); };
        if (n == u"numFmts" || n == u"fonts" || n == u"fills" || n == u"borders" || n == u"cellXfs"
            || n == u"cellStyleXfs")
            section = n.toString();
        else if (n == u"numFmt")
            numFmts.insert(attr("numFmtId").toInt(), attr("formatCode"));
        else if (n == u"font" && section == u"fonts") {
            bolds.push_back(false);
            italics.push_back(false);
        } else if (n == u"b" && section == u"fonts" && !bolds.empty())
            bolds.back() = true;
        else if (n == u"i" && section == u"fonts" && !italics.empty())
            italics.back() = true;
        else if (n == u"fill")
            fills.emplace_back();
        else if (n == u"fgColor" && section == u"fills")
            fills.back() = attr("rgb");
        else if (n == u"border")
            borders.emplace_back();
        else if (section == u"borders" && (n == u"left" || n == u"right" || n == u"top" || n == u"bottom")) {
            const int side = n == u"left" ? 0 : n == u"right" ? 1 : n == u"top" ? 2 : 3;
            borders.back().borders[side] = attr("style");
        } else if (section == u"borders" && n == u"color" && !borders.empty())
            borders.back().borderColour = attr("rgb").isEmpty() ? attr("indexed") : attr("rgb");
        else if (n == u"xf" && section == u"cellXfs") {
            const size_t fill = size_t(attr("fillId").toInt());
            const size_t border = size_t(attr("borderId").toInt());
            Style s = border < borders.size() ? borders[border] : Style();
            s.fill = fill < fills.size() ? fills[fill] : QString();
            s.numberFormat = numFmts.value(attr("numFmtId").toInt());
            const size_t font = size_t(attr("fontId").toInt());
            s.bold = font < bolds.size() && bolds[font];
            s.italic = font < italics.size() && italics[font];
            m_styles.push_back(s);
        }
    }

    const QByteArray sheet = parts.value(u"xl/worksheets/sheet1.xml"_s);
    if (sheet.isEmpty())
        throw std::runtime_error("no first sheet in " + path.toStdString());
    QXmlStreamReader x(sheet);
    QString ref, type;
    Cell cell;
    while (!x.atEnd()) {
        const auto token = x.readNext();
        if (token == QXmlStreamReader::StartElement && x.name() == u"cols") {
            m_cols = QString::fromUtf8(sheet.mid(x.characterOffset()));
            m_cols = m_cols.left(m_cols.indexOf(u"</cols>"));
        } else if (token == QXmlStreamReader::StartElement && x.name() == u"c") {
            ref = x.attributes().value(QLatin1String("r")).toString();
            type = x.attributes().value(QLatin1String("t")).toString();
            cell = Cell { QString(), QString(), type.isEmpty() || type == u"n",
                x.attributes().value(QLatin1String("s")).toInt() };
            m_cells.insert(ref, cell);
        } else if (token == QXmlStreamReader::StartElement && x.name() == u"f") {
            m_cells[ref].formula = x.readElementText();
        } else if (token == QXmlStreamReader::StartElement && x.name() == u"mergeCell") {
            m_merges << x.attributes().value(QLatin1String("ref")).toString();
        } else if (token == QXmlStreamReader::StartElement && (x.name() == u"v" || x.name() == u"t")) {
            const QString v = x.readElementText();
            m_cells[ref].value = type == u"s" ? shared.value(v.toInt()) : v;
        }
    }
}

XlsxReader::Style XlsxReader::style(const QString& ref) const
{
    const size_t s = size_t(m_cells.value(ref).style);
    return s < m_styles.size() ? m_styles[s] : Style();
}

bool XlsxReader::bordered(const QString& ref) const
{
    const Style s = style(ref);
    for (const QString& b : s.borders) {
        if (b != u"thin")
            return false;
    }
    return true;
}

int XlsxReader::lastRow() const
{
    int last = 0;
    for (auto it = m_cells.cbegin(); it != m_cells.cend(); ++it) {
        const qsizetype digits = it.key().indexOf(QRegularExpression(u"[0-9]"_s));
        last = std::max(last, it.key().mid(digits).toInt());
    }
    return last;
}
