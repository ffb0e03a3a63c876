/*
 * Reads the session audit log of a secured HART-IP server and prints it as a text table or as
 * JSON. auditCommand first refuses a URL that is not secured, or a link without a pre-shared key
 * identity and file, then opens a HartIpClient over UDP or TCP as the URL says and fetches the
 * records page by page. The server status bits become phrases, and the time, client and record
 * helpers feed both outputs. addAuditCommand registers the subcommand with the shared link options
 * and makes --device required.
 */
#include "tools/ddhost/audit_command.hpp"

#include <array>
#include <chrono>
#include <ctime>
#include <nlohmann/json.hpp>
#include <ostream>

#include "connect/device_url.hpp"
#include "connect/key_file.hpp"
#include "link/hart_ip_client.hpp"
#include "refhost/bad_input.hpp"

namespace ddhost {

namespace {

using json = nlohmann::ordered_json;

// Records asked for in one message: the answer stays well under a kilobyte.
constexpr std::uint8_t recordsPerRequest = 16;

std::string timeText(std::uint64_t seconds) {
    // Zero stands for no time recorded and prints as "-"; other values are seconds since the epoch
    // shown in UTC, 86400 giving "1970-01-02T00:00:00Z".
    if (seconds == 0) {
        return "-";
    }
    const auto time = static_cast<std::time_t>(seconds);
    std::tm parts{};
    gmtime_r(&time, &parts);
    std::array<char, 32> text{};
    // The 20-character result fits the 32-byte buffer; strftime returns its length, which sizes
    // the string.
    const auto length = std::strftime(text.data(), text.size(), "%Y-%m-%dT%H:%M:%SZ", &parts);
    return {text.data(), length};
}

std::string clientText(const hart::ip::AuditRecord& record) {
    // A client IPv4 address of all zeros means the record carries the client as IPv6.
    const bool ipv4 = record.clientIpv4 != std::array<std::uint8_t, 4>{};
    const auto address = ipv4 ? asio::ip::address(asio::ip::address_v4(record.clientIpv4))
                              : asio::ip::address(asio::ip::address_v6(record.clientIpv6));
    return hart::ip::endpointText(address.to_string(), record.clientPort);
}

json recordJson(const hart::ip::AuditRecord& record) {
    return {{"client", clientText(record)},
            {"server_port", record.serverPort},
            {"connected", timeText(record.connectTime)},
            {"disconnected", record.disconnectTime == 0 ? json() : json(timeText(record.disconnectTime))},
            {"status", record.sessionStatus},
            {"status_text", hart::ip::auditSessionStatusText(record.sessionStatus)},
            {"configuration_changes_at_start", record.changesAtStart},
            {"configuration_changes_at_end", record.changesAtEnd},
            {"publish_messages", record.publishMessages},
            {"request_messages", record.requestMessages},
            {"response_messages", record.responseMessages}};
}

}  // namespace

CLI::App* addAuditCommand(CLI::App& app, AuditOptions& options) {
    auto* audit =
        app.add_subcommand("audit", "read the audit log of a secured HART-IP server (hart-ips:// or hart-ips+udp://)");
    addLinkOptions(*audit, options.link);
    // --device comes from addLinkOptions; the audit cannot run without it, so it is made required
    // here.
    audit->get_option("--device")->required()->default_str("");
    audit->add_flag("--json", options.json, "print the log as JSON (format 1)");
    return audit;
}

void auditCommand(const AuditOptions& options, std::ostream& out) {
    const auto url = devicelink::parseDeviceUrl(options.link.device);
    // The secured check comes first, so a plain URL is refused for what it is even when a key is
    // given.
    if (!url.secured) {
        throw refhost::BadInput(
            "the audit log is read over a secured session: the device is hart-ips://HOST[:PORT] or "
            "hart-ips+udp://HOST[:PORT], not " +
            url.text);
    }
    if (options.link.pskIdentity.empty() || options.link.pskFile.empty()) {
        throw refhost::BadInput("device " + url.text +
                                " is secured: give --psk-identity and --psk-file (or DDHOST_PSK_FILE)");
    }
    // Only the hartIpUdp kind uses UDP; every other secured URL goes over TCP.
    const auto protocol = url.kind == devicelink::DeviceUrl::Kind::hartIpUdp ? devicelink::HartIpClient::Protocol::udp
                                                                             : devicelink::HartIpClient::Protocol::tcp;
    devicelink::HartIpClient client(url.host, url.port, protocol, std::chrono::milliseconds(options.link.timeoutMs),
                                    url.text,
                                    devicelink::readPresharedKey(options.link.pskIdentity, options.link.pskFile));
    auto log = client.readAuditLog(0, recordsPerRequest);
    // Pages follow while the last one came back full and fewer than auditRecordsKept records are
    // held, each asked from the count held so far: with the cap above 16 and 20 records on the
    // server, the first page brings 16 and the second, asked from 16, brings 4 and ends the loop.
    for (auto page = log;
         page.records.size() == recordsPerRequest && log.records.size() < hart::ip::auditRecordsKept;) {
        // The start index is sent as a single byte.
        page = client.readAuditLog(static_cast<std::uint8_t>(log.records.size()), recordsPerRequest);
        log.records.insert(log.records.end(), page.records.begin(), page.records.end());
    }
    std::vector<std::string> serverStatus;
    // Each status bit adds its own phrase, so any combination is reported.
    if ((log.serverStatus & hart::ip::insecureServer) != 0) {
        serverStatus.emplace_back("serves sessions that are not secured");
    }
    if ((log.serverStatus & hart::ip::syslogServerNotFound) != 0) {
        serverStatus.emplace_back("syslog server not found");
    }
    if ((log.serverStatus & hart::ip::syslogConnectionFailed) != 0) {
        serverStatus.emplace_back("syslog connection failed");
    }
    if (options.json) {
        json records = json::array();
        for (const auto& record : log.records) {
            records.push_back(recordJson(record));
        }
        // ordered_json keeps the keys in the order written here.
        out << json{{"format", 1},
                    {"device", url.text},
                    {"power_up_time", timeText(log.powerUpTime)},
                    {"last_security_change", timeText(log.lastSecurityChange)},
                    {"server_status", serverStatus},
                    {"records", records}}
                   .dump(2)
            << "\n";
        return;
    }
    out << "Server " << url.text << ": up since " << timeText(log.powerUpTime) << ", security set "
        << timeText(log.lastSecurityChange);
    for (const auto& status : serverStatus) {
        out << "; " << status;
    }
    out << "\n" << log.records.size() << " sessions, oldest first:\n";
    for (const auto& record : log.records) {
        // An open session prints "(open)" where the end time would go; changes show the counter at
        // the start and at the end of the session.
        out << "  " << clientText(record) << "  " << timeText(record.connectTime) << " to "
            << (record.disconnectTime == 0 ? std::string("(open)") : timeText(record.disconnectTime)) << "  "
            << hart::ip::auditSessionStatusText(record.sessionStatus) << "  changes " << record.changesAtStart << "->"
            << record.changesAtEnd << "  requests " << record.requestMessages << ", responses "
            << record.responseMessages << "\n";
    }
}

}  // namespace ddhost
