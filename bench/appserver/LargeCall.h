#pragma once

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <string>

// A server method called by a raw POST, its answer received as a client program receives a
// large answer: into one buffer of the announced length, not grown (and copied) as the bytes
// arrive. The answer's status goes to `status` (0 without an answer).
inline std::string largeCall(httplib::Client& client, const httplib::Headers& session,
    const std::string& module, const std::string& method, const nlohmann::json& params, int* status = nullptr)
{
    httplib::Request req;
    req.method = "POST";
    req.path = "/datasnap/rest/" + module + "/%22" + method + "%22/";
    req.headers = session;
    req.set_header("Content-Type", "text/plain");
    req.body = nlohmann::json { { "_parameters", params } }.dump();
    std::string body;
    req.content_receiver = [&](const char* data, size_t length, uint64_t, uint64_t total) {
        if (body.capacity() < total)
            body.reserve(total);
        body.append(data, length);
        return true;
    };
    auto r = client.send(req);
    if (status)
        *status = r ? r->status : 0;
    return body;
}
