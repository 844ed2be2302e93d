#include "RawConnection.h"
#include "ServerFixture.h"
#include "appserver/wire/RequestJson.h"

#include <chrono>
#include <limits>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

const std::string countPath = "/datasnap/rest/TdsnProjectPlaces/%22getRecordCount%22/";
const std::string countBody = R"({"_parameters":["DEFAULT"]})";

// A body in one chunk and the last chunk.
std::string chunked(const std::string& body)
{
    char size[32];
    std::snprintf(size, sizeof size, "%zx", body.size());
    return size + ("\r\n" + body + "\r\n0\r\n\r\n");
}

// The Authorization header's value for an account of the demo.
std::string basicAuthorization(const std::string& login, const std::string& password)
{
    return "Basic "
        + QByteArray::fromStdString("1.0.0.1@kormid@" + login + ":" + password).toBase64().toStdString();
}

// The statuses of the answers in what a connection received, in order (an interim 100 among them).
std::vector<int> statuses(const std::string& received)
{
    std::vector<int> out;
    for (size_t at = received.find("HTTP/1.1 "); at != std::string::npos;
         at = received.find("HTTP/1.1 ", at + 1))
        out.push_back(std::atoi(received.c_str() + at + 9));
    return out;
}

// How many whole answers the text holds, each with its header and the body its length declares.
size_t wholeAnswers(const std::string& received)
{
    size_t count = 0;
    size_t at = 0;
    for (;;) {
        const size_t blank = received.find("\r\n\r\n", at);
        if (blank == std::string::npos)
            return count;
        const std::string head = received.substr(at, blank - at);
        const size_t length = head.find("Content-Length: ");
        const size_t end
            = blank + 4 + (length == std::string::npos ? 0 : std::stoul(head.substr(length + 16)));
        if (end > received.size())
            return count;
        ++count;
        at = end;
    }
}

// What arrives until it holds `answers` whole answers and, where `untilClosed`, the server has
// closed; only a hang ends the wait otherwise.
std::string receiveAnswers(RawConnection& conn, size_t answers, bool untilClosed, bool* closed)
{
    std::string out;
    const auto end = std::chrono::steady_clock::now() + HangGuard;
    *closed = false;
    while (std::chrono::steady_clock::now() < end && !*closed && (wholeAnswers(out) < answers || untilClosed))
        out += conn.receive(20, closed);
    return out;
}

// The body of the last answer in what a connection received, read as JSON (its length as declared).
Json lastBody(const std::string& received)
{
    const size_t blank = received.rfind("\r\n\r\n");
    return blank == std::string::npos ? Json() : Json::parse(received.substr(blank + 4), nullptr, false);
}

} // namespace

class HttpFramingTest : public ServerFixture {
protected:
    std::string request(
        const std::string& target, const std::string& fields, const std::string& version = "1.1")
    {
        return "POST " + target + " HTTP/" + version + "\r\nHost: 127.0.0.1\r\nContent-Type: text/plain\r\n"
            + fields + "\r\n";
    }
};

// The body's end must be told from the header alone: by its length, or by chunked as its one and
// last transfer coding. Any other coding, a coding after chunked, or a length beside a coding gets
// 400 and a close, and the bytes after the header never run as a request of their own.
TEST_F(HttpFramingTest, TransferCodingsOtherThanChunkedAloneAreRefused)
{
    const std::string sid = session("admin");
    const std::string pragma = "Pragma: dssession=" + sid + "\r\n";
    // Read as an empty body, this would be the next request, answered 200.
    const std::string smuggled
        = request(countPath, pragma + "Content-Length: " + std::to_string(countBody.size()) + "\r\n")
        + countBody;
    struct Case {
        const char* fields;
        int status;
    };
    const Case cases[] = {
        { "Transfer-Encoding: xchunked\r\n", 400 },
        { "Transfer-Encoding: gzip\r\n", 400 },
        { "Transfer-Encoding: identity\r\n", 400 },
        { "Transfer-Encoding: chunked, identity\r\n", 400 },
        { "Transfer-Encoding: gzip, chunked\r\n", 400 },
        { "Transfer-Encoding: chunked, chunked\r\n", 400 },
        { "Transfer-Encoding: chunked;q=1\r\n", 400 },
        { "Transfer-Encoding: \r\n", 400 },
        { "Transfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n", 400 },
        { "Transfer-Encoding: chunked\r\nTransfer-Encoding: gzip\r\n", 400 },
        { "Transfer-Encoding: chunked\r\nContent-Length: 4\r\n", 400 },
        { "Content-Length: 4\r\nTransfer-Encoding: chunked\r\n", 400 },
        { "Content-Length: 4\r\nTransfer-Encoding: gzip\r\n", 400 },
        { "Transfer-Encoding: gzip\r\nContent-Length: 4\r\n", 400 },
        // Coding names are case-insensitive, and blanks around them are no part of them.
        { "Transfer-Encoding: chunked\r\n", 200 },
        { "Transfer-Encoding: CHUNKED\r\n", 200 },
        { "Transfer-Encoding:  Chunked \r\n", 200 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields);
        RawConnection conn(m_port);
        ASSERT_TRUE(conn.connected());
        ASSERT_TRUE(conn.send(request(countPath, pragma + c.fields) + chunked(countBody) + smuggled));
        bool closed = false;
        const std::string received = receiveAnswers(conn, c.status == 400 ? 1 : 2, c.status == 400, &closed);
        if (c.status == 400) {
            EXPECT_EQ(statuses(received), std::vector<int> { 400 }) << received.substr(0, 400);
            EXPECT_NE(received.find("Chybný požadavek"), std::string::npos) << received.substr(0, 400);
            EXPECT_TRUE(closed);
        } else {
            // The chunked body is read as such, and what follows is the next request.
            EXPECT_EQ(statuses(received), (std::vector<int> { 200, 200 })) << received.substr(0, 400);
            EXPECT_EQ(lastBody(received)["result"][0], 7) << received.substr(0, 400);
            EXPECT_FALSE(closed);
        }
    }
}

// A client that asks for it gets "100 Continue" once its header is accepted, before it sends the
// body; a request refused from its header gets its final answer and no 100.
TEST_F(HttpFramingTest, AnAcceptedHeaderIsAnsweredWithContinue)
{
    restart([](appserver::ServerConfig& c) { c.maxBodyBytes = 4096; });
    const std::string sid = session("admin");
    const std::string expect = "Expect: 100-continue\r\n";
    const std::string length = "Content-Length: " + std::to_string(countBody.size()) + "\r\n";
    struct Case {
        const char* what;
        std::string header;
        int status; // the final answer's; 100 first where it is 200
        bool interim;
    };
    const Case cases[] = {
        { "a session's call", request(countPath, "Pragma: dssession=" + sid + "\r\n" + expect + length), 200,
            true },
        { "a call that brings its password, once logged in",
            request(countPath,
                "Authorization: " + basicAuthorization("novak", novakPassword) + "\r\n" + expect + length),
            200, true },
        { "the expectation in other letters",
            request(countPath, "Pragma: dssession=" + sid + "\r\nExpect: 100-Continue\r\n" + length), 200,
            true },
        { "a chunked body",
            request(
                countPath, "Pragma: dssession=" + sid + "\r\n" + expect + "Transfer-Encoding: chunked\r\n"),
            200, true },
        { "no expectation", request(countPath, "Pragma: dssession=" + sid + "\r\n" + length), 200, false },
        { "an HTTP/1.0 client, which expects nothing",
            request(countPath, "Pragma: dssession=" + sid + "\r\n" + expect + length, "1.0"), 200, false },
        { "a wrong password",
            request(countPath,
                "Authorization: " + basicAuthorization("novak", "wrong") + "\r\n" + expect + length),
            403, false },
        { "no credentials", request(countPath, expect + length), 401, false },
        { "an unknown session",
            request(countPath, "Pragma: dssession=" + std::string(32, '0') + "\r\n" + expect + length), 403,
            false },
        { "a body over the limit",
            request(countPath, "Pragma: dssession=" + sid + "\r\n" + expect + "Content-Length: 4097\r\n"),
            413, false },
        { "an unknown address",
            request("/datasnap/rest/nic", "Pragma: dssession=" + sid + "\r\n" + expect + length), 404,
            false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RawConnection conn(m_port);
        ASSERT_TRUE(conn.connected());
        ASSERT_TRUE(conn.send(c.header));
        // The answer to the header alone: the interim one, a refusal, or nothing while the body is awaited.
        bool closed = false;
        const std::string early
            = c.interim || c.status != 200 ? receiveAnswers(conn, 1, false, &closed) : conn.receive(300);
        if (c.interim) {
            EXPECT_EQ(early, "HTTP/1.1 100 Continue\r\n\r\n");
        } else if (c.status != 200) {
            EXPECT_EQ(statuses(early), std::vector<int> { c.status }) << early.substr(0, 300);
            continue;
        } else {
            EXPECT_EQ(early, "");
        }
        const bool chunkedBody = c.header.find("chunked") != std::string::npos;
        ASSERT_TRUE(conn.send(chunkedBody ? chunked(countBody) : countBody));
        const std::string answer = receiveAnswers(conn, 1, false, &closed);
        EXPECT_EQ(statuses(answer), std::vector<int> { 200 }) << answer.substr(0, 300);
        EXPECT_EQ(lastBody(answer)["result"][0], 7) << answer.substr(0, 300);
    }
}

// A target in absolute form names the resource of its path (RFC 7230 5.3.2), whatever its host.
TEST_F(HttpFramingTest, AbsoluteFormTargetsAreRoutedByTheirPath)
{
    const std::string sid = session("admin");
    const std::string port = std::to_string(m_port);
    struct Case {
        std::string target;
        int status;
    };
    const Case cases[] = {
        { "http://127.0.0.1:" + port + countPath, 200 },
        { "HTTP://kormidov.example" + countPath, 200 },
        { "https://kormidov.example:443" + countPath + "?x=1", 200 },
        { "http://kormidov.example", 404 },
        { "http://kormidov.example?" + countPath, 404 },
        { "http://kormidov.example#" + countPath, 404 },
        { "ftp://kormidov.example" + countPath, 404 },
        { "kormidov.example" + countPath, 404 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        const Reply r = post(c.target, countBody, { { "Pragma", "dssession=" + sid } });
        EXPECT_EQ(r.status, c.status) << r.raw;
        if (c.status == 200)
            EXPECT_EQ(r.body["result"][0], 7) << r.raw;
    }
    // The opening too, and its session serves the next call.
    RawConnection conn(m_port);
    ASSERT_TRUE(conn.connected());
    const std::string opening = R"({"_parameters":[]})";
    conn.send(request("http://127.0.0.1:" + port + "/datasnap/rest/DSAdmin/%22GetPlatformName%22/",
                  "Authorization: " + basicAuthorization("admin", adminPassword)
                      + "\r\nContent-Length: " + std::to_string(opening.size()) + "\r\n")
        + opening);
    bool closed = false;
    const std::string answer = receiveAnswers(conn, 1, false, &closed);
    EXPECT_EQ(statuses(answer), std::vector<int> { 200 }) << answer.substr(0, 300);
    const size_t at = answer.find("dssession=");
    ASSERT_NE(at, std::string::npos) << answer.substr(0, 300);
    EXPECT_EQ(result(answer.substr(at + 10, 32), "TdsnProjectPlaces", "getRecordCount", { "DEFAULT" }), 7);
}

// Too long an address is 414, too long a header with a short address 431; an address of a few
// kilobytes is served. Each refusal closes the connection.
TEST_F(HttpFramingTest, TooLongAnAddressIsToldFromTooLongAHeader)
{
    const std::string sid = session("admin");
    const std::string pragma = "Pragma: dssession=" + sid + "\r\n";
    const std::string length = "Content-Length: " + std::to_string(countBody.size()) + "\r\n";
    struct Case {
        const char* what;
        std::string header;
        int status;
        const char* message;
    };
    const Case cases[] = {
        { "a 1 MB address", request(countPath + "?" + std::string(1 << 20, 'x'), pragma + length), 414,
            "adresa požadavku je příliš dlouhá" },
        { "a 12 kB address", request(countPath + "?" + std::string(12 * 1024, 'x'), pragma + length), 414,
            "adresa požadavku je příliš dlouhá" },
        { "a 20 kB header",
            request(countPath, pragma + "X-Padding: " + std::string(20 * 1024, 'x') + "\r\n" + length), 431,
            "hlavička požadavku je příliš dlouhá" },
        { "an address of 6 kB and a header of 12 kB",
            request(countPath + "?" + std::string(6 * 1024, 'x'),
                pragma + "X-Padding: " + std::string(12 * 1024, 'x') + "\r\n" + length),
            431, "hlavička požadavku je příliš dlouhá" },
        { "an address of 6 kB", request(countPath + "?" + std::string(6 * 1024, 'x'), pragma + length), 200,
            "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RawConnection conn(m_port);
        ASSERT_TRUE(conn.connected());
        conn.send(c.header + countBody);
        bool closed = false;
        const std::string answer = receiveAnswers(conn, 1, c.status != 200, &closed);
        EXPECT_EQ(statuses(answer), std::vector<int> { c.status }) << answer.substr(0, 300);
        const Json body = lastBody(answer);
        if (c.status == 200) {
            EXPECT_EQ(body["result"][0], 7) << answer.substr(0, 300);
            continue;
        }
        ASSERT_TRUE(body.is_object() && body.contains("error")) << answer.substr(0, 300);
        EXPECT_NE(body["error"].get<std::string>().find(c.message), std::string::npos) << body.dump();
        EXPECT_TRUE(closed);
    }
}

// What a text weighs in the count of its values: 1, and each array and object 1, each further item
// 1, each member 8 with its comma; nothing inside a string.
TEST(RequestJson, ValuesAreWeighedByWhatTheyCost)
{
    struct Case {
        std::string_view text;
        qint64 weight;
    };
    const Case cases[] = {
        { "0", 1 },
        { "[]", 2 },
        { "[1,2,3]", 4 },
        { "{}", 2 },
        { R"({"a":1})", 9 },
        { R"({"a":1,"b":2})", 17 },
        { R"([{"a":1},{"b":2}])", 19 },
        { R"({"a":{"b":[1,2]}})", 19 },
        { R"(["a:b,c[{"])", 2 },
        { R"(["\":[,{"])", 2 },
        { R"({"k\\":[1]})", 10 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        EXPECT_TRUE(appserver::jsonValuesWithin(c.text, c.weight));
        EXPECT_FALSE(appserver::jsonValuesWithin(c.text, c.weight - 1));
    }
}

// The request's tree is what the text says; an object naming a member twice, at any depth, is
// refused, while siblings may name the same members; a text that is not JSON reads as discarded.
TEST(RequestJson, TreesAreReadAndDuplicateMembersRefused)
{
    struct Case {
        std::string_view text;
        enum { Read, Duplicate, NotJson } outcome;
    };
    const Case cases[] = {
        { R"({"_parameters":[1,"x",null,true,1.5,-3,18446744073709551615,{"k":[]},"\u010d"]})", Case::Read },
        { R"([{"a":1},{"a":2},[{"a":{"a":3}}]])", Case::Read },
        { R"({"a":[],"b":{},"c":[[],{}]})", Case::Read },
        { "7", Case::Read },
        { R"({"a":1,"a":1})", Case::Duplicate },
        { R"({"a":1,"b":{"c":2,"d":3,"c":4}})", Case::Duplicate },
        { R"([1,{"x":[{"y":1,"y":2}]}])", Case::Duplicate },
        { R"({"a":1)", Case::NotJson },
        { "[1,2] 3", Case::NotJson },
        { "", Case::NotJson },
        { R"({"a" 1})", Case::NotJson },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        std::optional<Json> read;
        try {
            read = appserver::parseRequestJson(c.text);
        } catch (const appserver::ServerError& e) {
            EXPECT_EQ(c.outcome, Case::Duplicate) << e.what();
            EXPECT_NE(std::string(e.what()).find("dvakrát"), std::string::npos) << e.what();
            continue;
        }
        EXPECT_NE(c.outcome, Case::Duplicate);
        if (c.outcome == Case::NotJson) {
            EXPECT_TRUE(read->is_discarded());
            continue;
        }
        EXPECT_EQ(*read, Json::parse(c.text)); // the library's own reader, unchecked
    }
}

// A body of many distinct members is refused by its weight before a tree is built for it, while
// the largest legitimate body, a budget table save of the most rows at its longest, passes.
TEST_F(HttpFramingTest, MembersWeighInTheCountOfValues)
{
    const std::string sid = session("admin");
    const httplib::Headers headers = { { "Pragma", "dssession=" + sid } };
    // Distinct members, each about 100 bytes of tree: within the bound of a million values as long
    // as they weigh at most 8 each, as many as 8 MB holds (about 770,000, a 70 MB tree) far past it.
    auto members = [&](int count) {
        std::string body = R"({"_parameters":["DEFAULT",{"0":0)";
        for (int i = 1; i < count; ++i) {
            const std::string member = ",\"" + std::to_string(i) + "\":0";
            if (qint64(body.size() + member.size() + 3) > m_config.maxBodyBytes)
                break;
            body += member;
        }
        return body + "}]}";
    };
    ASSERT_EQ(m_config.maxJsonValues, 1'000'000);
    struct Case {
        int members;
        bool refused;
    };
    for (const Case c : { Case { 100'000, false }, Case { 130'000, true }, Case { 400'000, true },
             Case { std::numeric_limits<int>::max(), true } }) {
        SCOPED_TRACE(c.members);
        const std::string body = members(c.members);
        if (c.members == std::numeric_limits<int>::max())
            ASSERT_GT(body.size(), 8'000'000u);
        const Reply r = post(countPath, body, headers);
        if (!c.refused) {
            EXPECT_EQ(r.status, 200) << r.raw.substr(0, 300);
            continue;
        }
        EXPECT_EQ(r.status, 500);
        EXPECT_EQ(r.errorCode(), appserver::CodeBadRequest);
        EXPECT_NE(r.error().find("hodnot JSON"), std::string::npos) << r.raw.substr(0, 300);
    }

    // The budget table as the client saves it, column by column, each value at its longest: an id
    // or a number of 20 characters, every character of a text escaped.
    struct Column {
        const char* name;
        int type; // 26 text, 18 a whole number, 7 a real one
        int size;
    };
    const Column columns[] = { { "ID", 18, 0 }, { "ID_POL", 18, 0 }, { "COVER_ORJ", 26, 10 },
        { "COVER_PAR", 26, 10 }, { "COVER_POL", 26, 10 }, { "COST_REQ", 7, 0 }, { "COST_ACC", 7, 0 },
        { "COST_PUMP", 7, 0 }, { "COST_CARE", 7, 0 }, { "STATE", 26, 1 }, { "CALC_YES", 26, 1 },
        { "ID_SRC", 18, 0 }, { "STATE_POL", 26, 1 }, { "POL_YEAR", 18, 0 }, { "ID_BUDG", 18, 0 },
        { "STATE_SRC", 26, 1 }, { "ID_VER", 18, 0 }, { "STATE_BUDG", 26, 1 }, { "BUDG_CALC_YES", 26, 1 },
        { "BUDG_YEAR", 18, 0 }, { "ID_ACTION", 18, 0 }, { "ID_FS_SRC", 18, 0 }, { "ID_FS_DON", 18, 0 },
        { "EXTERNAL_SRC", 26, 1 }, { "ID_CAT", 18, 0 }, { "ID_PHASE", 18, 0 }, { "BUDG_VERSION", 18, 0 } };
    const size_t rows = size_t(m_config.maxSaveRows);
    std::string table = R"({"table":[)";
    for (size_t i = 0; i < std::size(columns); ++i) {
        const Column& c = columns[i];
        table += (i ? ",[\"" : "[\"") + std::string(c.name) + "\"," + std::to_string(c.type) + ","
            + std::to_string(i) + ",0,0," + std::to_string(c.size) + ",0,0,true,false,0,false,false]";
    }
    table += "]";
    for (const Column& c : columns) {
        std::string longest = c.type == 26 ? "\""
            : c.type == 7                  ? "-1234567890123456.78"
                                           : "-9223372036854775807";
        for (int i = 0; c.type == 26 && i < c.size; ++i)
            longest += "\\u017e";
        if (c.type == 26)
            longest += "\"";
        table += ",\"" + std::string(c.name) + "\":[";
        for (size_t r = 0; r < rows; ++r)
            table += (r ? "," : "") + longest;
        table += "]";
    }
    table += "}";
    const std::string save = R"({"_parameters":[-1,)" + table + "]}";
    ASSERT_LE(qint64(save.size()), m_config.maxBodyBytes);
    EXPECT_GT(save.size(), 5'000'000u);
    const Reply saved = post("/datasnap/rest/TdsnProjectBillEdit/%22saveFullBill%22/", save, headers);
    // Past the count and the parse, it is the budget's own rules that answer: there is no budget -1.
    EXPECT_NE(saved.status, 413);
    EXPECT_EQ(saved.error().find("hodnot JSON"), std::string::npos) << saved.raw.substr(0, 300);
    EXPECT_EQ(saved.error().find("JSON"), std::string::npos) << saved.raw.substr(0, 300);
    EXPECT_EQ(result(sid, "TdsnProjectPlaces", "getRecordCount", { "DEFAULT" }), 7);
}
