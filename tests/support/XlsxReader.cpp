/*
 * Unpacks the whole archive into memory, checks its XML parts, then reads shared strings, styles
 * and the first sheet, in that order. The order matters because cells hold only indexes into the
 * shared strings and the styles, and a cell's string is looked up as soon as its value is read.
 * Any fault found on the way throws from the constructor, so an object that exists has passed the
 * checks. The query methods then work on the stored maps and lists without touching the file
 * again.
 */
#include "support/XlsxReader.h"

#include <QRegularExpression>
#include <QXmlStreamReader>
#include <archive.h>
#include <archive_entry.h>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Gives the content of each entry by its path within the archive, such as "xl/styles.xml". If a
// path occurs twice, the later entry replaces the earlier. The owning pointer frees the archive
// handle also when opening fails and the function throws.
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

// The value kinds of the attributes the writer puts numbers in, by element; "*" for every element.
// Integers, decimals and doubles are all checked as the format's locale-independent number.
bool numericAttribute(QStringView element, QStringView attribute)
{
    // Listed by element because one attribute name can be a number in one place and text in
    // another: "r" is a row's number on row, but a reference such as "B3" on c.
    static const QMap<QString, QStringList> numeric {
        { u"*"_s,
            { u"count"_s, u"uniqueCount"_s, u"numFmtId"_s, u"fontId"_s, u"fillId"_s, u"borderId"_s, u"xfId"_s,
                u"builtinId"_s, u"sheetId"_s, u"tint"_s, u"theme"_s, u"indexed"_s, u"outlineLevel"_s,
                u"workbookViewId"_s, u"localSheetId"_s } },
        { u"col"_s, { u"min"_s, u"max"_s, u"width"_s, u"style"_s } },
        { u"row"_s, { u"r"_s, u"ht"_s, u"s"_s } },
        { u"c"_s, { u"s"_s } },
        { u"sheetFormatPr"_s,
            { u"defaultRowHeight"_s, u"defaultColWidth"_s, u"baseColWidth"_s, u"outlineLevelRow"_s,
                u"outlineLevelCol"_s } },
        { u"pageMargins"_s, { u"left"_s, u"right"_s, u"top"_s, u"bottom"_s, u"header"_s, u"footer"_s } },
        { u"pageSetup"_s,
            { u"scale"_s, u"fitToWidth"_s, u"fitToHeight"_s, u"paperSize"_s, u"horizontalDpi"_s,
                u"verticalDpi"_s, u"copies"_s, u"firstPageNumber"_s } },
        { u"sz"_s, { u"val"_s } },
        { u"family"_s, { u"val"_s } },
        { u"pane"_s, { u"xSplit"_s, u"ySplit"_s } },
        { u"sheetView"_s, { u"zoomScale"_s, u"zoomScaleNormal"_s } },
        { u"workbookView"_s,
            { u"xWindow"_s, u"yWindow"_s, u"windowWidth"_s, u"windowHeight"_s, u"activeTab"_s,
                u"firstSheet"_s, u"tabRatio"_s } },
        { u"alignment"_s, { u"indent"_s, u"textRotation"_s } },
        { u"stop"_s, { u"position"_s } },
        { u"gradientFill"_s, { u"degree"_s } },
    };
    const QString name = attribute.toString();
    // An element without an entry of its own gives an empty list, so just the "*" names count for
    // it.
    return numeric.value(u"*"_s).contains(name) || numeric.value(element.toString()).contains(name);
}

// A number as the format writes it: the point is the only decimal separator, whatever the locale.
bool isFormatNumber(QStringView text)
{
    // Accepts "12", "12.", ".5" and "1.5E-3"; refuses "1,5", "1 000" and an empty text.
    static const QRegularExpression number(u"^[+-]?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)([eE][+-]?[0-9]+)?$"_s);
    return number.match(text).hasMatch();
}

// Every XML part parses without an error, and every number the format keeps in an attribute or in a
// cell's value is a number of the format; the message names the file, the part and the place.
void checkParts(const QMap<QString, QByteArray>& parts, const QString& path)
{
    // Faults are gathered over all parts and thrown together at the end, so one run shows them
    // all.
    QStringList faults;
    for (auto part = parts.cbegin(); part != parts.cend(); ++part) {
        if (!part.key().endsWith(u".xml"_s) && !part.key().endsWith(u".rels"_s))
            continue;
        // The elements c and v are taken as cells in worksheet parts only; elsewhere the same
        // names may mean something else.
        const bool sheet = part.key().startsWith(u"xl/worksheets/"_s);
        const auto fault = [&](const QXmlStreamReader& x, const QString& what) {
            faults << u"%1:%2: %3"_s.arg(part.key()).arg(x.lineNumber()).arg(what);
        };
        static const QRegularExpression index(u"^[0-9]+$"_s);
        QXmlStreamReader x(part.value());
        // The type of the cell last opened, kept for the v inside it. Each c sets it anew, to
        // empty when it has no "t", so no type carries over from the cell before.
        QString cellType;
        while (!x.atEnd()) {
            if (x.readNext() != QXmlStreamReader::StartElement)
                continue;
            const QStringView element = x.name();
            for (const QXmlStreamAttribute& a : x.attributes()) {
                if (numericAttribute(element, a.name()) && !isFormatNumber(a.value()))
                    fault(x, u"<%1 %2=\"%3\"> is not a number"_s.arg(element, a.name(), a.value()));
            }
            if (sheet && element == u"c")
                cellType = x.attributes().value(QLatin1String("t")).toString();
            else if (sheet && element == u"v") {
                const QString v = x.readElementText();
                // What v may hold depends on the cell's type: a number without a type or with "n",
                // 0 or 1 with "b", a whole index with "s". Other types hold free text and pass. So
                // "1.5" is valid in a cell without a type but a fault in one of type "s".
                const bool valid = cellType.isEmpty() || cellType == u"n" ? isFormatNumber(v)
                    : cellType == u"b"                                    ? v == u"0" || v == u"1"
                    : cellType == u"s"                                    ? index.match(v).hasMatch()
                                                                          : true;
                if (!valid)
                    fault(x, u"<v>%1</v> of a cell of type \"%2\" is not its value"_s.arg(v, cellType));
            }
        }
        // A parse error also ends the loop above, so it is looked for here, once for each part.
        if (x.hasError())
            fault(x, u"not well-formed XML: "_s + x.errorString());
    }
    if (!faults.isEmpty())
        throw std::runtime_error(
            (u"invalid spreadsheet "_s + path + u":\n"_s + faults.join(u'\n')).toStdString());
}

} // namespace

XlsxReader::XlsxReader(const QString& path)
{
    const QMap<QString, QByteArray> parts = unzip(path);
    checkParts(parts, path);
    // Each t element adds one entry in file order, and cells of type "s" refer to entries by
    // position from 0. A workbook without this part leaves the list empty.
    QStringList shared;
    for (QXmlStreamReader x(parts.value(u"xl/sharedStrings.xml"_s)); !x.atEnd();) {
        if (x.readNext() == QXmlStreamReader::StartElement && x.name() == u"t")
            shared << x.readElementText();
    }

    // Styles: custom number formats, fills, borders, then the cell formats that point at them.
    QMap<int, QString> numFmts;
    // An entry's position in each of these lists is the id by which a cell format refers to it, so
    // an entry must be added even when it sets nothing.
    std::vector<QString> fills;
    std::vector<Style> borders;
    std::vector<bool> bolds;
    std::vector<bool> italics;
    // The list last entered. The name of an element is not enough: xf stands in both cellStyleXfs
    // and cellXfs, and a cell's style number counts those of cellXfs alone.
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
            // A font starts out plain; a b or i element inside it then changes the last entry.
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
            // The same order as Style::borders: left, right, top, bottom.
            const int side = n == u"left" ? 0 : n == u"right" ? 1 : n == u"top" ? 2 : 3;
            borders.back().borders[side] = attr("style");
        } else if (section == u"borders" && n == u"color" && !borders.empty())
            borders.back().borderColour = attr("rgb").isEmpty() ? attr("indexed") : attr("rgb");
        else if (n == u"xf" && section == u"cellXfs") {
            // The ids are resolved at once, which works because fonts, fills and borders stand
            // before cellXfs in the part. An id past the end of its list gives the default look
            // instead of an access out of range.
            const size_t fill = size_t(attr("fillId").toInt());
            const size_t border = size_t(attr("borderId").toInt());
            // An entry of borders is a Style with just its border fields set, so copying it brings
            // sides and colour along, and the other fields are filled in below.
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
    // A missing part and an empty one look the same here, and both throw.
    if (sheet.isEmpty())
        throw std::runtime_error("no first sheet in " + path.toStdString());
    QXmlStreamReader x(sheet);
    QString ref, type;
    Cell cell;
    while (!x.atEnd()) {
        const auto token = x.readNext();
        if (token == QXmlStreamReader::StartElement && x.name() == u"cols") {
            // The column elements are kept as raw XML text, cut at the closing tag; sheetOfFile
            // picks the widths out of it.
            m_cols = QString::fromUtf8(sheet.mid(x.characterOffset()));
            m_cols = m_cols.left(m_cols.indexOf(u"</cols>"));
        } else if (token == QXmlStreamReader::StartElement && x.name() == u"c") {
            ref = x.attributes().value(QLatin1String("r")).toString();
            type = x.attributes().value(QLatin1String("t")).toString();
            // Stored before any content is read, so a cell with a look but no value is known too:
            // <c r="B3" s="4"/> makes has("B3") true with an empty text and style 4. It counts as
            // a number, since it names no type.
            cell = Cell { QString(), QString(), type.isEmpty() || type == u"n",
                x.attributes().value(QLatin1String("s")).toInt() };
            m_cells.insert(ref, cell);
        } else if (token == QXmlStreamReader::StartElement && x.name() == u"f") {
            // Formula and value follow inside their c element, so ref still names the cell they
            // belong to.
            m_cells[ref].formula = x.readElementText();
        } else if (token == QXmlStreamReader::StartElement && x.name() == u"mergeCell") {
            m_merges << x.attributes().value(QLatin1String("ref")).toString();
        } else if (token == QXmlStreamReader::StartElement && (x.name() == u"v" || x.name() == u"t")) {
            const QString v = x.readElementText();
            // With type "s" a value of 3 means the fourth shared string, and an index past the
            // list gives an empty text. Other values are kept as written, as is the t of an inline
            // string.
            m_cells[ref].value = type == u"s" ? shared.value(v.toInt()) : v;
        }
    }
}

// A reference without a cell reads as style 0 and so gets the look of the first cell format; a
// number past the list gives a plain Style.
XlsxReader::Style XlsxReader::style(const QString& ref) const
{
    const size_t s = size_t(m_cells.value(ref).style);
    return s < m_styles.size() ? m_styles[s] : Style();
}

// True when all four sides are exactly "thin"; a side that is missing or of another style makes it
// false.
bool XlsxReader::bordered(const QString& ref) const
{
    const Style s = style(ref);
    for (const QString& b : s.borders) {
        if (b != u"thin")
            return false;
    }
    return true;
}

// Looks at each cell because the map sorts references as text, with "A10" before "A2", so its last
// key need not be in the last row. The row is what follows the letters: "AB12" gives 12. Empty
// cells with a look count as well.
int XlsxReader::lastRow() const
{
    int last = 0;
    for (auto it = m_cells.cbegin(); it != m_cells.cend(); ++it) {
        const qsizetype digits = it.key().indexOf(QRegularExpression(u"[0-9]"_s));
        last = std::max(last, it.key().mid(digits).toInt());
    }
    return last;
}
