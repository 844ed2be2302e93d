#pragma once

namespace appserver {

class Storage;
struct ServerConfig;

// Fills an empty database with a small Czech city: departments, people with logins and
// rights, the code lists, projects; the configuration's accounts get their passwords. Returns
// false when the database already holds data (then only demo parts added since are filled in).
bool fillDemoData(Storage& storage, const ServerConfig& config);

} // namespace appserver
