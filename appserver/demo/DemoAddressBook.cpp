/*
 * Fills the demo address book from two literal tables and from contacts already stored. One
 * function writes the external firms to RO_EXT_SUBJ and archives one of them; the other writes
 * PS_EMPLOYEE, first from the contacts of the city office and then from a list of people who have
 * no contact yet. The two do not depend on each other, but the employees need RO_SUBJ and
 * RO_PERSON filled beforehand, because their first part is copied from there.
 */
#include "appserver/demo/DemoRows.h"
#include "appserver/store/Storage.h"

using namespace Qt::StringLiterals;

namespace appserver {

namespace {

// One row of the firms table, filled by position, so a new field or another order here means
// changing every row below.
struct Firm {
    // The last digit of ico is a check digit, to be kept right in a new row. For 42601819 the
    // first seven digits times 8, 7, 6, 5, 4, 3, 2 add up to 32 + 14 + 36 + 0 + 4 + 24 + 2 = 112;
    // the remainder after 11 is 2, and 11 - 2 = 9 is the last digit.
    const char *name, *ico, *address, *phone, *email;
};

// Registration numbers carry a valid check digit.
const Firm firms[] = {
    { "Stavby Morava s.r.o.", "42601819", "Komenského 5, 674 01 Třebíč", "+420 517 619 319",
        "info@stavbymorava.cz" },
    { "Kormidovské stavební družstvo", "26613182", "Žižkova 81, 594 01 Kormidov", "+420 582 226 328",
        "info@kormidovskestavebni.cz" },
    { "Silnice Vysočina a.s.", "79099602", "Palackého 38, 594 01 Kormidov", "+420 581 979 236",
        "info@silnicevysocina.cz" },
    { "Projekce Hájek s.r.o.", "52819485", "Lidická 74, 779 00 Olomouc", "+420 533 205 695",
        "info@projekcehajek.cz" },
    { "Ateliér Novotný architekti s.r.o.", "73518191", "Havlíčkova 69, 674 01 Třebíč", "+420 536 608 796",
        "info@ateliernovotny.cz" },
    { "Zahradnictví Květinová s.r.o.", "55797547", "Palackého 32, 140 00 Praha 4", "+420 533 815 898",
        "info@zahradnictvikvetinova.cz" },
    { "Elektro Dušek s.r.o.", "29487579", "Husova 54, 674 01 Třebíč", "+420 519 220 624",
        "info@elektrodusek.cz" },
    { "Vodohospodářská společnost Kormidov a.s.", "35276011", "Zahradní 105, 674 01 Třebíč",
        "+420 583 908 996", "info@vodohospodarskaspolecnost.cz" },
    { "Geodezie Beneš s.r.o.", "45597979", "Masarykova 90, 140 00 Praha 4", "+420 521 376 585",
        "info@geodeziebenes.cz" },
    { "Ekologické služby Polák s.r.o.", "71049746", "Školní 60, 591 01 Žďár nad Sázavou", "+420 595 455 123",
        "info@ekologickesluzby.cz" },
    { "Dopravní značení Jireš s.r.o.", "42917034", "Zahradní 51, 586 01 Jihlava", "+420 526 856 353",
        "info@dopravniznaceni.cz" },
    { "Informační systémy Krejčí s.r.o.", "57127689", "Husova 36, 602 00 Brno", "+420 565 984 663",
        "info@informacnisystemy.cz" },
    { "Advokátní kancelář Šimková a partneři", "76563219", "Nádražní 2, 602 00 Brno", "+420 539 774 338",
        "info@advokatnikancelar.cz" },
    { "Auditorská společnost Moravec s.r.o.", "59244020", "Žižkova 41, 674 01 Třebíč", "+420 557 724 679",
        "info@auditorskaspolecnost.cz" },
    { "Tiskárna Kormidov s.r.o.", "38907861", "Žižkova 82, 591 01 Žďár nad Sázavou", "+420 560 206 593",
        "info@tiskarnakormidov.cz" },
    { "Úklidové služby Čistá s.r.o.", "50313720", "Masarykova 1, 586 01 Jihlava", "+420 586 153 204",
        "info@uklidovesluzby.cz" },
    { "Stavební firma Kadlec s.r.o.", "62815903", "Masarykova 20, 140 00 Praha 4", "+420 536 728 485",
        "info@stavebnifirma.cz" },
    { "Mosty a tunely Brno a.s.", "74595717", "Masarykova 62, 140 00 Praha 4", "+420 572 577 591",
        "info@mostytunely.cz" },
    { "Energetika Horák s.r.o.", "41215478", "Lidická 27, 779 00 Olomouc", "+420 530 628 123",
        "info@energetikahorak.cz" },
    { "Sportovní povrchy Bártů s.r.o.", "65280849", "Riegrova 34, 140 00 Praha 4", "+420 521 812 965",
        "info@sportovnipovrchy.cz" },
    { "Osvětlení měst s.r.o.", "65253884", "Zahradní 79, 674 01 Třebíč", "+420 552 751 328",
        "info@osvetlenimest.cz" },
    { "Klempířství Růžička", "33633878", "Komenského 36, 779 00 Olomouc", "+420 513 128 909",
        "info@klempirstviruzicka.cz" },
    { "Kanalizace Tesař s.r.o.", "54395755", "Komenského 61, 594 01 Kormidov", "+420 538 204 332",
        "info@kanalizacetesar.cz" },
    { "Dřevostavby Šťastný s.r.o.", "35379901", "Smetanova 11, 779 00 Olomouc", "+420 554 918 758",
        "info@drevostavbystastny.cz" },
    { "Rekonstrukce památek Vlček s.r.o.", "71637265", "Zahradní 93, 779 00 Olomouc", "+420 552 188 920",
        "info@rekonstrukcepamatek.cz" },
    { "Inženýrská kancelář Holub s.r.o.", "57612226", "Havlíčkova 84, 602 00 Brno", "+420 585 576 925",
        "info@inzenyrskakancelar.cz" },
    { "Poradenství pro dotace Zelenka s.r.o.", "39975282", "Tyršova 93, 602 00 Brno", "+420 512 114 918",
        "info@poradenstvipro.cz" },
    { "Lesní správa Vrchovina s.r.o.", "71826335", "Havlíčkova 31, 586 01 Jihlava", "+420 537 399 613",
        "info@lesnisprava.cz" },
    { "Autodoprava Sedláček s.r.o.", "65486200", "Sokolská 75, 779 00 Olomouc", "+420 555 569 778",
        "info@autodopravasedlacek.cz" },
    { "Počítačové sítě Urban s.r.o.", "66828287", "Tyršova 78, 594 01 Kormidov", "+420 566 895 287",
        "info@pocitacovesite.cz" },
};

// One person of the newcomers table, filled by position like a Firm. These people go to
// PS_EMPLOYEE only; no RO_PERSON row is made for them.
struct Employee {
    const char *degreeBefore, *name, *surname, *position, *email, *phone, *department;
};

// City employees the contacts do not hold yet.
const Employee newcomers[] = {
    { "Ing.", "Adam", "Kovář", "Referent investic", "adam.kovar@kormidov.cz", "+420 555 100 204",
        "Odbor investic" },
    { "", "Lenka", "Bílková", "Referentka podatelny", "lenka.bilkova@kormidov.cz", "+420 555 100 102",
        "Kancelář primátora" },
    { "Mgr.", "Ondřej", "Havel", "Metodik sociální práce", "ondrej.havel@kormidov.cz", "+420 555 100 902",
        "Odbor sociálních věcí" },
    { "Bc.", "Kristýna", "Musilová", "Referentka dopravy", "kristyna.musilova@kormidov.cz",
        "+420 555 100 402", "Odbor dopravy" },
    { "Ing.", "Vojtěch", "Šindelář", "Analytik", "vojtech.sindelar@kormidov.cz", "+420 555 100 702",
        "Odbor informatiky" },
    { "", "Dana", "Koubková", "Účetní", "dana.koubkova@kormidov.cz", "+420 555 100 303", "Odbor ekonomický" },
    { "Ing.", "Milan", "Vacek", "Referent ochrany přírody", "milan.vacek@kormidov.cz", "+420 555 100 602",
        "Odbor životního prostředí" },
    { "Mgr.", "Šárka", "Tichá", "Referentka školství", "sarka.ticha@kormidov.cz", "+420 555 100 502",
        "Odbor školství, mládeže a sportu" },
};

} // namespace

// Adds every firm as an active subject, without looking for rows already there. The tax number is
// derived from the registration number by the prefix "CZ", so 42601819 is stored as CZ42601819.
// Afterwards the firm at index 29, the last of the table, is set to state 'N'; the table must
// therefore keep at least 30 rows, and the archived firm changes when rows are put before it.
void fillDemoExternalOrganizations(QSqlDatabase& db)
{
    // The binds follow the column list, not the struct: phone and email come before the address.
    for (const Firm& f : firms)
        run(db,
            u"INSERT INTO RO_EXT_SUBJ (ID_FORM, BUSSINESS_NAME, ICO, DIC, PHONE, EMAIL, ADDRESS, STATE) "
            "VALUES (-1, ?, ?, ?, ?, ?, ?, 'A')"_s,
            { s(f.name), s(f.ico), u"CZ"_s + s(f.ico), s(f.phone), s(f.email), s(f.address) });
    // One firm has closed down and lies in the archive.
    run(db, u"UPDATE RO_EXT_SUBJ SET STATE = 'N' WHERE ICO = ?"_s, { s(firms[29].ico) });
}

// Works in three steps: the office's contacts are copied to PS_EMPLOYEE, their cards get the
// matching personnel number, and the newcomers are added. The office is found by its exact name,
// and its contacts are those placed in a subject directly under it. When no subject has that name,
// the first two steps touch no row and raise no error.
void fillDemoEmployees(QSqlDatabase& db)
{
    // Every contact of the city office is an employee; its personnel number is its card's "IDENTIFY".
    const QString office
        = u"(SELECT d.ID FROM RO_SUBJ d WHERE d.ID_PARENT = "
          "(SELECT o.ID FROM RO_SUBJ o WHERE o.BUSSINESS_NAME = 'Magistrát města Kormidova'))"_s;
    // The personnel number is 1000 plus the contact's id, so contact 7 becomes employee 1007. The
    // one PHONE of the contact fills both TEL_UTVAR and TELEFON.
    run(db,
        u"INSERT INTO PS_EMPLOYEE (OS_CIS, PRIJM, JMENO, TEL_UTVAR, MOBIL, TELEFON, TITUL, TITULZA, AL, "
        u"FMISTO) "
        "SELECT 1000 + p.ID, p.SURNAME, p.NAME, p.PHONE, p.GSM, p.PHONE, p.DEGREE_BEFORE, p.DEGREE_AFTER, "
        "p.EMAIL, p.FUNC_POSITION FROM RO_PERSON p WHERE p.ID_SUBJ_DEPT IN %1"_s.arg(office));
    // Uses the same 1000 + ID as the insert above, padded with zeros to eight places: contact 7
    // gets '00001007'. The two expressions must change together, or a card would no longer lead to
    // its employee. An IDENTIFY already on the card is overwritten.
    run(db,
        u"UPDATE RO_PERSON SET IDENTIFY = printf('%08d', 1000 + ID) WHERE ID_SUBJ_DEPT IN %1"_s.arg(office));
    // The eight newcomers take 5001 to 5008, clear of the copied contacts as long as their ids
    // stay below 4001, since contact 4001 would also get 5001.
    qint64 number = 5001;
    for (const Employee& e : newcomers)
        run(db,
            u"INSERT INTO PS_EMPLOYEE (OS_CIS, PRIJM, JMENO, TEL_UTVAR, TELEFON, TITUL, TITULZA, AL, FMISTO) "
            "VALUES (?, ?, ?, ?, ?, ?, '', ?, ?)"_s,
            { number++, s(e.surname), s(e.name), s(e.phone), s(e.phone), s(e.degreeBefore), s(e.email),
                s(e.position) });
}

} // namespace appserver
