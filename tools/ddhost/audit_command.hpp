// `ddhost audit --device hart-ips://HOST[:PORT]`: the HART-IP server's audit
// log of sessions, read over a secured session; a table, or JSON with --json.
#pragma once

#include <CLI/CLI.hpp>
#include <iosfwd>

#include "tools/ddhost/device_commands.hpp"

namespace ddhost {

struct AuditOptions {
    LinkOptions link;
    bool json = false;
};

CLI::App* addAuditCommand(CLI::App& app, AuditOptions& options);

void auditCommand(const AuditOptions& options, std::ostream& out);

}  // namespace ddhost
