/*
 * Collects the areas that register themselves while the program starts and builds from them, once,
 * the catalogue of modules that the rest of the server looks up by name. Registrations fill one
 * list; the first call of areas() takes a sorted copy of it, and the first call of
 * Catalogue::instance() lets each area declare its modules in that order. An area registered after
 * that first call is not seen. The free functions below are the building blocks of those
 * declarations: columns, joined names and two ready-made shapes of module.
 */
#include "appserver/store/Catalogue.h"

#include "appserver/store/PersonName.h"

#include <algorithm>
#include <string_view>

using namespace Qt::StringLiterals;

namespace appserver {

const Column* Module::column(const QString& name) const
{
    for (const Column& c : columns) {
        if (c.name.compare(name, Qt::CaseInsensitive) == 0)
            return &c;
    }
    return nullptr;
}

const Joined* Module::joinedColumn(const QString& name) const
{
    for (const Joined& j : joined) {
        if (j.name.compare(name, Qt::CaseInsensitive) == 0)
            return &j;
    }
    return nullptr;
}

bool Module::knowsStore(const QString& store) const
{
    // The cached code lists are read with no store at all.
    // A store with conditions of its own is one by that alone.
    if (store.isEmpty() || store == QLatin1String("DEFAULT") || store == QLatin1String("DICTIONARY")
        || stores.contains(store) || storeConditions.contains(store))
        return true;
    for (const QString& s : stores) {
        if (!s.endsWith(QLatin1String("_#")))
            continue;
        // The stem keeps its underscore and drops only the "#": for "GRID_#" it is 5 long, so
        // "GRID_12" leaves 2 digits and matches, while "GRID_" leaves none and does not. Nine
        // digits at most keep the number within a 32-bit int.
        const qsizetype stem = s.size() - 1;
        const qsizetype digits = store.size() - stem;
        if (digits < 1 || digits > 9 || !store.startsWith(QStringView(s).left(stem)))
            continue;
        bool allDigits = true;
        for (qsizetype i = stem; i < store.size(); ++i)
            allDigits = allDigits && store.at(i) >= u'0' && store.at(i) <= u'9';
        if (allDigits)
            return true;
    }
    return false;
}

namespace {

std::vector<Area>& registeredAreas()
{
    // Made at first use, because registrations are constructed before main() in no set order
    // between files; a plain global might not exist yet when the first one arrives.
    static std::vector<Area> list;
    return list;
}

} // namespace

AreaRegistration::AreaRegistration(Area area, const char* file)
{
    area.file = file;
    registeredAreas().push_back(area);
}

const std::vector<Area>& areas()
{
    static const std::vector<Area> sorted = [] {
        std::vector<Area> list = registeredAreas();
        // The string views compare the text of the paths, where the bare pointers would compare
        // addresses. Two registrations from one file keep the order they came in.
        std::stable_sort(list.begin(), list.end(),
            [](const Area& a, const Area& b) { return std::string_view(a.file) < std::string_view(b.file); });
        return list;
    }();
    return sorted;
}

const Catalogue& Catalogue::instance()
{
    static const Catalogue catalogue = [] {
        Catalogue c;
        for (const Area& area : areas()) {
            if (area.declare)
                area.declare(c);
        }
        return c;
    }();
    return catalogue;
}

void Catalogue::add(Module module)
{
    // Each module has its own allocation, so a pointer from find() stays good when the vector
    // grows.
    m_modules.push_back(std::make_unique<Module>(std::move(module)));
}

const Module* Catalogue::find(const QString& name) const
{
    for (const auto& m : m_modules) {
        if (m->name.compare(name, Qt::CaseInsensitive) == 0)
            return m.get();
    }
    return nullptr;
}

Column idColumn()
{
    return { u"ID"_s, ColumnType::Id, 0, ColumnSource::Record, {} };
}
Column text(const QString& name, int size)
{
    return { name, ColumnType::Text, size, ColumnSource::Record, {} };
}
Column memo(const QString& name, int size)
{
    Column c = text(name, size);
    c.memo = true;
    return c;
}
Column cleanedText(const QString& name, int size)
{
    Column c = text(name, size);
    c.cleaned = true;
    return c;
}
Column flag(const QString& name)
{
    return { name, ColumnType::Flag, 1, ColumnSource::Record, {} };
}
Column id(const QString& name)
{
    return { name, ColumnType::Id, 0, ColumnSource::Record, {} };
}
Column integer(const QString& name)
{
    return { name, ColumnType::Integer, 0, ColumnSource::Record, {} };
}
Column money(const QString& name)
{
    return { name, ColumnType::Money, 0, ColumnSource::Record, {} };
}
Column number(const QString& name)
{
    return { name, ColumnType::Number, 0, ColumnSource::Record, {} };
}
Column date(const QString& name)
{
    return { name, ColumnType::Date, 0, ColumnSource::Record, {} };
}
Column stateColumn()
{
    return { u"STATE"_s, ColumnType::Flag, 1, ColumnSource::State, {} };
}

// This and the modifiers below take a column by value and return the changed copy, so they can be
// nested around a base column, as in parentColumn(id(name)).
Column serverKept(Column c)
{
    c.source = ColumnSource::Server;
    return c;
}

Column parentColumn(Column c)
{
    c.parent = true;
    return c;
}

Column fixedOnceSet(Column c)
{
    c.fixed = true;
    return c;
}

Column keptWhenBlank(Column c)
{
    c.keptWhenBlank = true;
    return c;
}

Column fromField(Column c, const QString& field)
{
    c.field = field;
    return c;
}

std::vector<Column> auditColumns()
{
    return {
        { u"CREATE_ID_AUTH"_s, ColumnType::Id, 0, ColumnSource::Audit, {} },
        { u"CREATE_TIME"_s, ColumnType::Date, 0, ColumnSource::Audit, {} },
        { u"CHANGE_ID_AUTH"_s, ColumnType::Id, 0, ColumnSource::Audit, {} },
        { u"CHANGE_TIME"_s, ColumnType::Date, 0, ColumnSource::Audit, {} },
    };
}

std::vector<Joined> auditNames()
{
    return {
        { u"CREATE_PERSON_NAME"_s, ColumnType::Text, 200, personNameOfAuth(u"t.CREATE_ID_AUTH"_s) },
        { u"CHANGE_PERSON_NAME"_s, ColumnType::Text, 200, personNameOfAuth(u"t.CHANGE_ID_AUTH"_s) },
    };
}

Joined codeName(const char* name, const char* table, const char* idColumn)
{
    // For the table "KINDS" and the column "ID_KIND" this gives (SELECT c.NAME FROM KINDS c WHERE
    // c.ID = t.ID_KIND), which is NULL where no row has that id.
    return { QLatin1String(name), ColumnType::Text, 200,
        u"(SELECT c.NAME FROM %1 c WHERE c.ID = t.%2)"_s.arg(QLatin1String(table), QLatin1String(idColumn)) };
}

Module keptTable(const QString& table, std::vector<Column> columns)
{
    Module m;
    m.name = table;
    m.table = table;
    m.methods = false;
    // The key goes in first, as Module expects, so the caller's columns must not bring an ID of
    // their own.
    m.columns = { idColumn() };
    m.columns.insert(m.columns.end(), columns.begin(), columns.end());
    return m;
}

Module codeList(const QString& module, const QString& table, const QString& rightStem,
    std::vector<Column> extra, bool audit)
{
    Module m;
    m.name = module;
    m.table = table;
    m.columns = { idColumn(), text(u"NAME"_s, 200), stateColumn(), flag(u"DEFAULT_VALUE"_s),
        { u"ORDER_FIELD"_s, ColumnType::Number, 0, ColumnSource::Order, {} } };
    m.columns.insert(m.columns.end(), extra.begin(), extra.end());
    // The names come only together with the columns, since their expressions read t.CREATE_ID_AUTH
    // and t.CHANGE_ID_AUTH.
    if (audit) {
        const auto a = auditColumns();
        m.columns.insert(m.columns.end(), a.begin(), a.end());
        m.joined = auditNames();
    }
    m.order = u"t.ORDER_FIELD, t.NAME"_s;
    m.singleDefault = true;
    // A stem "Place" gives Role_Place_New, Role_Place_Edit and Role_Place_Delete. An empty stem
    // leaves the three lists empty, which leaves writing to Role_Admin.
    if (!rightStem.isEmpty()) {
        m.rightNew = { u"Role_%1_New"_s.arg(rightStem) };
        m.rightEdit = { u"Role_%1_Edit"_s.arg(rightStem) };
        m.rightDelete = { u"Role_%1_Delete"_s.arg(rightStem) };
    }
    return m;
}

} // namespace appserver
