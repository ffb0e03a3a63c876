/*
 * Registers the web subcommand and runs the browser configurator: webCommand checks the device URL
 * and the listen address, builds the server and device options, and blocks in WebServer::run until
 * it ends.
 */
#include "tools/ddhost/web_command.hpp"

#include <chrono>
#include <ostream>

#include "connect/device_url.hpp"
#include "sim/hart_ip_server.hpp"
#include "web/web_server.hpp"

namespace ddhost {

CLI::App* addWebCommand(CLI::App& app, WebOptions& options) {
    auto* web = app.add_subcommand("web", "the configurator in a browser: status, trend and variables, live");
    web->footer("Example: ddhost web --device hart-ip://127.0.0.1   (then open the address it prints)");
    addDeviceOptions(*web, options.link, options.address);
    addLanguageOption(*web, options.language);
    web->add_option("--listen", options.listen, "ADDRESS:PORT ([IPV6]:PORT) to serve on (port 0: any free port)")
        ->capture_default_str();
    // When --token isn't given, the token can also come from DDHOST_WEB_TOKEN.
    web->add_option("--token", options.token,
                    "what every request must carry; needed on an address other than loopback (`new`: make one)")
        ->envname("DDHOST_WEB_TOKEN");
    web->add_option("--interval", options.intervalSeconds, "seconds from one status refresh to the next")
        ->check(CLI::Range(0.1, 3600.0))
        ->capture_default_str();
    return web;
}

void webCommand(const refhost::Component& component, const WebOptions& options, std::ostream& out) {
    static_cast<void>(devicelink::parseDeviceUrl(options.link.device));  // a bad URL is refused before serving
    const auto listen = sim::parseListenAddress(options.listen);
    // A token of "new" is replaced by a freshly made one; any other value is passed on as given.
    const web::ServerOptions server{listen.host, listen.port, options.token == "new" ? web::newToken() : options.token};
    // The refresh interval becomes whole milliseconds; for example, 2.5 s gives 2500 ms.
    const web::DeviceOptions device{
        options.link, options.address, options.language,
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::duration<double>(options.intervalSeconds))};
    web::WebServer web(component, server, device);
    // The URL is parsed a second time, here only for its display text.
    out << "serving the device " << devicelink::parseDeviceUrl(options.link.device).text << " at " << web.address()
        << " (Ctrl-C ends)" << std::endl;
    // Blocks until serving ends; only then is the closing line printed.
    web.run(true);
    out << "stopped serving" << std::endl;
}

}  // namespace ddhost
